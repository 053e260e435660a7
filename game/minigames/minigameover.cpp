/*
 * Turns the strings in the game state into one screen layout, once, at the end of PostInit, and
 * reads the same strings again when a button is clicked. The keys "minigame_won" and
 * "minigame_skip" therefore decide both what the player sees and what a click does, and must not
 * change in between. A click closes the layer, records a skip in the profile where one was
 * confirmed, and then asks the LevelManager to move the flow. Update only runs the backdrop's
 * fade.
 */
#include "game/minigames/minigameover.h"

#include <cstring>

#include "app/tgamestate.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigame.h"
#include "ui/tbutton.h"
#include "ui/timage.h"
#include "ui/tmodalwindow.h"
#include "ui/ttext.h"
#include "ui/twindowmanager.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kMedals[] = {"bronze", "silver", "gold"};
// The dialogue scene's skip question: its skip is the dialogue's, not a
// puzzle's.
const char* const kStorySkipLabel = "skip_story_confirmation";
const char* const kUncountedWriteLevel = "swg_VelmorasKillerPart1";

// Without a game state the answer is an empty string, which equals neither "1" nor "0". Code that
// tests for one of these values then takes its remaining branch: LayOut shows the loss message,
// and OnContinueClick opens the recap.
TString State(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

void SetState(const char* key, int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

// Changes the shown bit alone and keeps the window's other flags. A null window is accepted, so a
// FindChild result can be passed in unchecked.
void SetShown(TWindow* window, bool shown)
{
    if (!window)
        return;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

// Answers null for a child of another kind as well as for a missing one, so a single null test in
// LayOut covers both.
TText* AsText(TWindow* window)
{
    return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window) : nullptr;
}

bool IsButton(TWindow* window)
{
    return window && window->IsKindOf(TButton::ClassId);
}

// The script's close names the layer it runs in.
void CloseLayer(TWindow* window)
{
    TWindowManager* wm = TWindowManager::Get();
    if (wm && window->GetModalParent())
        wm->RunWindowString(window->GetModalParent(), "CloseWindow(1);");
}

} // namespace

// The address of Create serves as the id: it is unique to this class, and IsKindOf only compares
// it.
const TClassId MiniGameOver::ClassId = reinterpret_cast<TClassId>(&MiniGameOver::Create);

TWindow* MiniGameOver::Create()
{
    return new MiniGameOver;
}

MiniGameOver::MiniGameOver()
{
    mGlobals.Bind("MiniGameOverOnBtnContinueClick", this, &MiniGameOver::OnContinueClick);
    mGlobals.Bind("MiniGameOverOnBtnResetClick", this, &MiniGameOver::OnResetClick);
}

MiniGameOver::~MiniGameOver() = default;

// The limits are inclusive and tested from the highest down: 40000 is gold, 39999 and 25000 are
// silver, 24999 is bronze.
const char* MiniGameOver::MedalFor(int total)
{
    if (total >= kGoldTotal)
        return "gold";
    if (total >= kSilverTotal)
        return "silver";
    return "bronze";
}

void MiniGameOver::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

void MiniGameOver::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    // All medals are hidden before LayOut runs, because ShowScores shows the one that was earned;
    // hiding them afterwards would take it away again.
    for (const char* medal : kMedals)
        SetShown(FindChild(medal, -1), false);
    LayOut();
}

bool MiniGameOver::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    // The frame time is brought up to date before the fade below reads it.
    Settings* settings = Settings::Get();
    if (settings)
        settings->UpdateFrameTime();
    TWindow* backdrop = FindChild("backgroundimage", -1);
    if (backdrop && backdrop->IsKindOf(TImage::ClassId))
    {
        auto* image = static_cast<TImage*>(backdrop);
        if (image->GetAlpha() < 1.0f)
        {
            // The step is the frame's share of the fade: 16 ms of 1500 adds about 0.011, so a full
            // fade takes about 94 such frames. The cast to float matters, as integer division
            // would give 0 for any frame shorter than the fade. Without settings the step is 0 and
            // the backdrop keeps its alpha.
            const float step = static_cast<float>(settings ? settings->GetFrameTime(false) : 0) / kFadeTime;
            const float alpha = image->GetAlpha() + step;
            image->SetAlpha(alpha > 1.0f ? 1.0f : alpha);
        }
    }
    return true;
}

void MiniGameOver::LayOut()
{
    TText* body = AsText(FindChild("bodytext", -1));
    TWindow* left = FindChild("buttonleft", -1);
    TWindow* right = FindChild("buttonright", -1);
    TText* captions[] = {AsText(FindChild("timelabel", -1)), AsText(FindChild("hintlabel", -1)),
                         AsText(FindChild("totallabel", -1))};
    TText* header = AsText(FindChild("header", -1));
    // The script's layout stands when a part of it is missing.
    if (!body || !IsButton(left) || !IsButton(right) || !captions[0] || !captions[1] || !captions[2] ||
        !header)
        return;
    auto hideCaptions = [&captions]()
    {
        for (TText* caption : captions)
            caption->SetAlpha(0.0f);
    };
    // The divider under the heading goes with it: no rule under an empty
    // heading.
    auto hideHeader = [this, header]()
    {
        header->SetAlpha(0.0f);
        SetShown(FindChild("headerrule", -1), false);
    };

    // The win is tested before the skip flag, so a won puzzle gets its win layout even if
    // "minigame_skip" is still 1.
    if (State("minigame_won") == "1")
    {
        CurProfile* profile = CurProfile::Get();
        // Kinds 1 and 2 get a congratulation text in place of the scores, and their buttons keep
        // the labels the script gave them. Without a profile the kind is -1, which leads to the
        // ordinary score layout.
        const int photoKind = profile ? profile->GetInt("minigame_pd_type") : -1;
        if (photoKind == 1 || photoKind == 2)
        {
            hideHeader();
            body->SetText(GameText(photoKind == 1 ? "minigame_over_pd1_congratulations"
                                                  : "minigame_over_pd2_congratulations"));
            hideCaptions();
            return;
        }
        body->SetAlpha(0.0f);
        ShowScores();
        SetWindowLabel(left, "CONTINUE");
        SetWindowLabel(right, "REPLAY");
        return;
    }

    hideHeader();
    if (State("minigame_skip") == "1")
    {
        // The state holds the name of a text, not the text itself; GameText looks it up.
        // OnContinueClick compares that same name to recognise the dialogue's skip question.
        body->SetText(GameText(State("minigame_skip_bodytext")));
        SetWindowLabel(left, GameText("minigame_skip_yes"));
        SetWindowLabel(right, GameText("minigame_skip_no"));
    }
    else
    {
        body->SetText(GameText(State("minigame_lose_bodytext")));
        SetWindowLabel(left, GameText("minigame_lose_ok"));
        SetWindowLabel(right, "MAYBE LATER");
        SetShown(right, false);
    }
    hideCaptions();
}

// The figures are copied from the state as they stand, with nothing computed here, so they must
// have been written before this screen is built. A missing text child is passed over and the
// others are still filled in.
void MiniGameOver::ShowScores()
{
    const struct
    {
        const char* child;
        const char* key;
    } scores[] = {{"timeinfo", "MinigameTime"},
                  {"timescore", "MinigameTimeScore"},
                  {"hintinfo", "MinigameHintUsed"},
                  {"hintscore", "MinigameHintBonus"},
                  {"totalscore", "MinigameTotal"}};
    for (const auto& score : scores)
        if (TText* text = AsText(FindChild(score.child, -1)))
            text->SetText(State(score.key));
    SetShown(FindChild(MedalFor(State("MinigameTotal").ToInt()), -1), true);
}

void MiniGameOver::OnContinueClick()
{
    // The skip flag is tested first, since a puzzle being skipped is normally not won either and
    // would otherwise be replayed as a loss.
    LevelManager* levels = LevelManager::Get();
    if (State("minigame_skip") == "1")
    {
        CloseLayer(this);
        if (State("minigame_skip_bodytext") == kStorySkipLabel)
        {
            if (CurProfile* profile = CurProfile::Get())
            {
                PrefsSaveAsOne saveAsOne;
                // The dialogue flag and the level's own mark, stored under the level's name, are
                // saved together, so the file never holds one without the other.
                profile->SetInt("dialog_skipped", 1, true);
                if (levels)
                    profile->SetInt(levels->GetCurrentLevel(), 1, true);
                saveAsOne.Commit();
            }
            // The flow's next level is launched once: a second request
            // would find no next level and fall back to the main menu.
            if (levels)
                levels->SkipToNext();
            SetState("minigame_skip", 0);
            return;
        }
        // The skip is recorded before the flow moves on, because RecordSkip asks the LevelManager
        // for the current level; after LaunchNext that could name the following one.
        RecordSkip();
        // The views of these levels show the solution and finish the level
        // themselves; they still need to see the skip.
        if (levels && !levels->SolvesOnSkip())
        {
            levels->LaunchNext();
            SetState("minigame_skip", 0);
        }
        return;
    }
    if (State("minigame_won") == "0")
    {
        CloseLayer(this);
        if (levels)
            levels->LaunchAgain();
        return;
    }
    if (TWindowManager* wm = TWindowManager::Get())
    {
        auto* layer = new TModalWindow;
        wm->RunWindowScript(layer, "scripts/recap.lua");
        wm->PushModal(layer);
    }
}

void MiniGameOver::OnResetClick()
{
    // Refusing a skip just clears the flag: nothing is recorded and no level is launched.
    if (State("minigame_skip") == "1")
    {
        SetState("minigame_skip", 0);
        return;
    }
    LevelManager* levels = LevelManager::Get();
    if (!levels)
        return;
    if (State("minigame_won") == "0")
        levels->Launch("scripts/mainmenu.lua");
    else
        levels->LaunchAgain();
}

void MiniGameOver::RecordSkip()
{
    CurProfile* profile = CurProfile::Get();
    LevelManager* levels = LevelManager::Get();
    if (profile && levels)
    {
        // The skip counted, the activity and the done mark go to the file
        // together: cut before the mark, the puzzle skipped again would count
        // them a second time. A skip has no time: the chapter's stays.
        PrefsSaveAsOne saveAsOne;
        const int chapter = profile->GetCurrentChapter();
        const TString level = levels->GetCurrentLevel();
        // Asked before RecordLevelResult below puts the level on record, so a first skip still
        // counts. A level completed earlier adds neither to the chapter's skips nor to the
        // activities, though CountSkippedPuzzle runs for it too.
        if (!profile->IsLevelCompleted(level))
        {
            profile->AddChapterSkipped(chapter, 1);
            // Levels whose names begin with "pd1", and the one uncounted write level, add to the
            // chapter's skips but not to the completed activities.
            if (std::strncmp(level.CStr(), "pd1", 3) != 0 && !(level == kUncountedWriteLevel))
                profile->CountActivityCompleted(level);
        }
        profile->CountSkippedPuzzle(level);
        profile->RecordLevelResult(level, -1, -1, -1, -1);
        saveAsOne.Commit();
    }
    // These two steps run even without a profile or level manager, so the live controller still
    // learns of the skip.
    MiniGame::NoteSkipRecorded();
    SetState("EndState", 3);
}
