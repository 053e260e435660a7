/*
 * Runs a fill-in-the-blanks story round. Load builds the sprites, the shuffled word list and the
 * story; Step then moves the round from typing, through the editor's complaint or the corrected
 * story, to the win banner. Clicks and hints both go through PickWord, which records the word for
 * the current blank and hands it to the story. mCorrect and mPlayer are indexed by blank, mEntries
 * and mCrossouts by notebook row, so an index of one pair means nothing in the other. Load has to
 * come before Step, which uses the story and sprites unchecked.
 */
#include "game/minigames/writeview.h"

#include "app/tgamestate.h"
#include "base/trandom.h"
#include "game/framework/actionsprite.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/writestory.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

namespace
{
const float kTypewriterX = 296;
const float kTypewriterY = 333;
const float kNotebookStartX = 1100;
const float kNotebookY = 255;
const float kEditorX = 645;
const float kEditorY = 335;
const float kStoryX = 85;
const float kStoryY = 53;
const unsigned kStoryWidth = 370;
const unsigned kStoryHeight = 400;
const int kTopLayer = 1000;
const float kEntryX = -80;
const int kEntrySpacing = 25;
const int kEntryFontSize = 20;
const int kEntryHeight = 30;
// Pixels per millisecond of game time.
const float kSlideSpeed = 0.6f;
const int kEditorClickDelay = 3000;

const char kDefaultEditor[] = "characters/cut_outs/editor_cut";
const char kDefaultEditorText[] = "writegame_wrong_feedback_editor";
const char kBubbleFont[] = "fonts/dialogfont.mvec";

// The notebook's slide sound plays the first time it slides in a run.
bool sSlideSoundPlayed = false;

TGameState* GameState()
{
    return TGameState::Get();
}

} // namespace

// The address of Create serves as the class id: no other function shares it, so IsKindOf can tell
// classes apart without a central list.
const TClassId WriteView::ClassId = reinterpret_cast<TClassId>(&WriteView::Create);

TWindow* WriteView::Create()
{
    return new WriteView;
}

// The root sprite exists from construction on because Draw dereferences it, even if Load has not
// run yet.
WriteView::WriteView() : mRoot(TSprite::Create(0))
{
    mGlobals.Bind("WriteViewOnBtnResetClick", this, &WriteView::Reset);
    mGlobals.Bind("WriteViewOnBtnSkipClick", this, &WriteView::OnSkipClick);
}

WriteView::~WriteView() = default;

void WriteView::ForgetSlideSound()
{
    sSlideSoundPlayed = false;
}

void WriteView::Load(const TLuaTable* level)
{
    // Without a modal parent there is no clock, and the strokes, the HUD and the overlay are given
    // null.
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;

    mTypewriter = TSprite::Create(0, TTexture::Get("minigames/write/writestorytypewriter", 0));
    mTypewriter->SetPosition(kTypewriterX, kTypewriterY);
    mRoot->AddChild(mTypewriter);
    mNotebook = TSprite::Create(0, TTexture::Get("minigames/write/writestorynotebook", 0));
    mNotebook->SetPosition(kNotebookStartX, kNotebookY);
    mRoot->AddChild(mNotebook);

    TString editorImage = level ? level->GetString("editor_image") : TString();
    if (editorImage.Length() == 0)
        editorImage = kDefaultEditor;
    mEditor = ActionSprite::Create(kTopLayer, TTexture::Get(editorImage, 0));
    mEditor->PlaceAt(static_cast<int>(kEditorX), static_cast<int>(kEditorY));
    mEditor->GetSpec().mFlags |= TDrawSpec::kFlipX;
    mRoot->AddChild(mEditor);
    mEditor->SetVisible(false);
    mEditorText = level ? level->GetString("editor_string") : TString();
    if (mEditorText.Length() == 0)
        mEditorText = kDefaultEditorText;

    std::unique_ptr<TLuaTable> answers = level ? level->GetTable("answers") : nullptr;
    // The count is capped at kMaxAnswers, the length of the per-word arrays. Loops over them run
    // to mCount, so it has to keep that bound.
    mCount = MiniGameListCount(answers.get(), kMaxAnswers, "answers");
    // Centres the column on the notebook's origin, since the rows are its children. With 5 words
    // this is 5 * 0.5 * -25 = -62.5, cut to -62, and the rows sit at -62, -37, -12, 13 and 38.
    const int top = static_cast<int>(mCount * 0.5 * -kEntrySpacing);
    const std::shared_ptr<TAnimatedTexture> stroke = TAnimatedTexture::Get("ui/anim/crossout/crossout");
    for (int i = 0; i < mCount; ++i)
    {
        // Lua lists start at 1, the arrays at 0.
        mCorrect[i] = GameText(answers->GetStringAt(i + 1));
        mPlayer[i] = TString();
        const float y = static_cast<float>(top + kEntrySpacing * i);
        mEntries[i] = WriteFiller::Create(1, kEntryFontSize, kEntryHeight, TString());
        mEntries[i]->SetPosition(kEntryX, y);
        mEntries[i]->SetVisible(true);
        mNotebook->AddChild(mEntries[i]);
        mCrossouts[i] = TAnimatedSprite::Create(0);
        mCrossouts[i]->SetTexture(stroke);
        mCrossouts[i]->SetClock(clock);
        mCrossouts[i]->SetPosition(kEntryX, y);
        mNotebook->AddChild(mCrossouts[i]);
        mCrossouts[i]->SetVisible(false);
    }

    // Has to follow the loop above, which creates the rows and fills mCorrect.
    LayNotebookWords();

    mStory = WriteStory::Create(1, kStoryWidth, kStoryHeight, level ? level->GetString("paragraph") : TString(),
                                mCount);
    mStory->SetPosition(kStoryX, kStoryY);
    mRoot->AddChild(mStory);

    mHud = GameHud::Create(1, clock);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    LevelManager* levels = LevelManager::Get();
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);

    mOverlay = WriteFeedback::Create(MiniGameFeedbackLayer::kWrite);
    mOverlay->SetClock(clock);
    mOverlay->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mOverlay);

    mComment = level ? level->GetString("comment") : TString();
    mState = kPlaying;
    mEditor->SetVisible(false);
    if (mBubble)
        mBubble->SetVisible(false);
}

// Deals the correct words onto the rows in a shuffled but repeatable order, then frees the rows of
// words still to be placed. The order must repeat because strokes belong to rows: after a reset a
// kept word has to land under its own stroke again.
void WriteView::LayNotebookWords()
{
    for (int i = 0; i < mCount; ++i)
        mEntries[i]->SetText(TString());
    // The order follows from the level's name alone.
    LevelManager* levels = LevelManager::Get();
    // Only the length of the name feeds the seed: a 12-character name gives 12, and without a
    // level manager the seed is 0.
    const int seed = levels ? levels->GetCurrentLevel().Length() : 0;
    if (Settings* settings = Settings::Get())
        settings->GetRandom(false).Seed(static_cast<uint32_t>(seed));
    for (int i = 0; i < mCount; ++i)
    {
        // Scales the draw to a row: with 5 words, 0.5 gives row 2. The check below covers a draw
        // of 1, which would give 5, one past the last row.
        int r = static_cast<int>(MiniGameUniform(false) * mCount);
        if (r >= mCount)
            r = mCount - 1;
        // A row with text is taken, so the search moves on and wraps from the last row to the
        // first. It ends because fewer than mCount words have been laid so far, which holds only
        // since the texts were cleared above.
        while (mEntries[r]->GetText().Length() > 0)
            r = (r + 1) % mCount;
        mEntries[r]->SetText(mCorrect[i]);
    }
    // The right words of the wrong blanks can be picked again.
    for (int blank = 0; blank < mCount; ++blank)
    {
        if (mPlayer[blank] == mCorrect[blank])
            continue;
        for (int i = 0; i < mCount; ++i)
        {
            if (mEntries[i]->GetText() == mCorrect[blank])
            {
                mCrossouts[i]->SetVisible(false);
                // Hiding the stroke would not free the row; the rewind does.
                mCrossouts[i]->SetCurrentFrame(0);
                break;
            }
        }
    }
}

// A row counts as used once its stroke has moved past frame 0. There is no separate flag, so
// rewinding a stroke gives the word back.
bool WriteView::IsEntryUsed(int i) const
{
    return mCrossouts[i] && mCrossouts[i]->GetCurrentFrame() > 0;
}

// Compares blank by blank, so a right word in the wrong blank fails. With no answers the result is
// true.
bool WriteView::AllRight() const
{
    for (int i = 0; i < mCount; ++i)
        if (mPlayer[i] != mCorrect[i])
            return false;
    return true;
}

void WriteView::StopCrossouts()
{
    // The stroke is as long as its word.
    for (int i = 0; i < mCount; ++i)
    {
        TAnimatedSprite& stroke = *mCrossouts[i];
        if (!stroke.IsPlaying(0))
            continue;
        const int frame = stroke.GetCurrentFrame();
        // One frame per character: a 6-letter word stops at frame 6. The second test ends the
        // stroke at the animation's last frame when the word is longer than that.
        if (frame >= mEntries[i]->GetText().Length() || frame >= stroke.GetFrameCount() - 1)
            stroke.Stop();
    }
}

void WriteView::Step()
{
    StopCrossouts();
    switch (mState)
    {
    case kPlaying:
        StepPlaying();
        break;
    case kEditor:
        // Only a skip or a call of Reset leaves this state. The time counted here is what
        // OnMouseDown compares with the click delay.
        if (IsSkipped())
            EnterCorrectStory();
        else
            mEditorTime += static_cast<int>(GameFrameTime());
        break;
    case kWon:
    {
        // The banner runs on real time, the other states on game time. The countdown stops at 0,
        // the value IsDone waits for.
        const int real = static_cast<int>(RealFrameTime());
        mWinTime = mWinTime - real < 0 ? 0 : mWinTime - real;
        if (mBanner)
            ZoomWinBanner(*mBanner, static_cast<unsigned>(real));
        break;
    }
    case kCorrectStory:
        if (mCorrectTime > 0)
            mCorrectTime -= static_cast<int>(GameFrameTime());
        if (mCorrectTime <= 0)
        {
            // The state is set here because Win leaves it alone. A skipped story thus ends in kWon
            // too, but without the minigame_won state that StepPlaying sets.
            mState = kWon;
            Win();
        }
        break;
    default:
        break;
    }
}

// Reports a win early: it asks for filled blanks and right words but not for the story's IsDone.
// The corrected story stays open until Step moves it to kWon.
MiniGameView::Outcome WriteView::GetViewOutcome() const
{
    if (mState == kWon)
        return Outcome::kWon;
    const bool lastWordRight = mState == kPlaying && mStory && mStory->FilledCount() == mCount && AllRight();
    return lastWordRight ? Outcome::kWon : Outcome::kOpen;
}

void WriteView::StepPlaying()
{
    // Tested before the skip, so a finished wrong story goes to the editor first; a skip still
    // pending is taken there on the next step.
    const bool complete = mStory->FilledCount() == mCount && mStory->IsDone();
    if (complete && !AllRight())
    {
        EnterEditor();
        return;
    }
    if (IsSkipped())
    {
        EnterCorrectStory();
        return;
    }
    const uint32_t frame = GameFrameTime();
    if (TGameState* state = GameState())
        state->SetState("minigame_idletime", state->GetState("minigame_idletime").ToInt() + static_cast<int>(frame));
    mStory->Step();
    SlideNotebook();
    mOverlay->Update();
    if (!mOverlay->IsPopupShown())
        mHud->Update();
    // Asked again because the story's step above may just have finished the typing.
    if (mStory->FilledCount() == mCount && mStory->IsDone() && AllRight())
    {
        if (TGameState* state = GameState())
            state->SetState("minigame_won", 1);
        mState = kWon;
        Win();
    }
}

// Moves the notebook left while the story waits at a blank. Nothing but Reset moves it back out,
// so at later blanks it is already in place.
void WriteView::SlideNotebook()
{
    if (!mStory->IsWaiting())
        return;
    const std::shared_ptr<TTexture> picture = mNotebook->GetTexture();
    // A 300 pixel wide notebook stops at 650. From 1100 that is 450 pixels, or 750 ms at 0.6
    // pixels per ms. Without a texture the width counts as 0 and the target is 800.
    const float target = 800.0f - static_cast<float>(picture ? picture->GetWidth() : 0) / 2.0f;
    TVec3& position = mNotebook->GetSpec().mMatrix[2];
    if (position.x <= target)
        return;
    if (!sSlideSoundPlayed)
    {
        sSlideSoundPlayed = true;
        PlayWidgetSound("audio/sound/notebook_slide_in.ogg");
    }
    const float x = position.x - kSlideSpeed * static_cast<float>(GameFrameTime());
    // A long frame could overshoot, so the position is held at the target.
    mNotebook->SetPosition(x < target ? target : x, position.y);
}

// Puts the first free word under the point into the first free blank. It does nothing unless the
// story waits at a blank, so a word cannot be chosen ahead of time.
void WriteView::PickWord(const TVec2& point)
{
    if (!mStory->IsWaiting())
        return;
    int picked = -1;
    for (int i = 0; i < mCount && picked < 0; ++i)
        if (!IsEntryUsed(i) &&
            mEntries[i]->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mEntries[i]), -1,
                                 0))
            picked = i;
    if (picked < 0)
        return;
    // Read before FillBlank, so it is the blank this word goes into. mPlayer has to be written now
    // because AllRight reads it just below.
    const int blank = mStory->FirstFreeSlot();
    if (blank >= 0 && blank < mCount)
        mPlayer[blank] = mEntries[picked]->GetText();
    // The + 1 counts the word that FillBlank receives only afterwards. Once the story is sure to
    // be right, skipping and resetting are no longer offered.
    if (mStory->FilledCount() + 1 == mCount && AllRight())
    {
        ShowWindow("skip", false);
        ShowWindow("reset", false);
    }
    mStory->FillBlank(mEntries[picked]);
    mCrossouts[picked]->Play("DoAnim");
    mCrossouts[picked]->SetVisible(true);
    PlayWidgetSound("audio/sound/pencilcrossoff.ogg");
}

// Keeps the shadow on at most one row, the first free one under the pointer. The sound plays only
// when the shadow is newly set, so moving within one word stays silent.
void WriteView::HoverWords(const TVec2& point)
{
    int hovered = -1;
    for (int i = 0; i < mCount; ++i)
    {
        if (IsEntryUsed(i))
        {
            mEntries[i]->SetShadow(false);
            continue;
        }
        if (hovered < 0 &&
            mEntries[i]->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mEntries[i]), -1,
                                 0))
            hovered = i;
    }
    for (int i = 0; i < mCount; ++i)
        if (i != hovered)
            mEntries[i]->SetShadow(false);
    if (hovered >= 0 && mStory->IsWaiting() && !mEntries[hovered]->HasShadow())
    {
        mEntries[hovered]->SetShadow(true);
        PlayWidgetSound("audio/sound/mouseover2.ogg");
    }
}

// Builds a new bubble for each text, because the measured columns and rows are passed in at
// creation.
void WriteView::ShowEditorBubble(const TString& text)
{
    if (mBubble)
        mRoot->RemoveChild(mBubble);
    int columns = 0;
    int rows = 0;
    SpeechBubble::MeasureText(text, kBubbleFont, 16, 32, 10, &columns, &rows);
    mBubble = SpeechBubble::Create(kTopLayer, columns, rows, TString(), TString(), TString(), false);
    mBubble->SetText(text);
    mBubble->CompleteText();
    mBubble->SetPosition(400, 450);
    mBubble->Show(true);
    mBubble->SetVisible(true);
    mRoot->AddChild(mBubble);
}

// Called with a complete story that has at least one wrong word, so there is a word to quote. If
// blanks 2 and 4 are wrong, only the word in 2 is quoted, yet both are marked red.
void WriteView::EnterEditor()
{
    mState = kEditor;
    mEditor->SetVisible(true);
    ShowWindow("skip", true);
    mEditorTime = 0;

    TString quote;
    for (int i = 0; i < mCount; ++i)
    {
        if (mPlayer[i] != mCorrect[i])
        {
            quote = TString("'") + mPlayer[i] + "'";
            break;
        }
    }
    ShowEditorBubble(GameText(mEditorText, quote));
    PlayWidgetSound("audio/sound/typewriter_done.ogg");

    for (int i = 0; i < mCount; ++i)
    {
        if (mPlayer[i] == mCorrect[i])
            mStory->AddMarkedAnswer(mPlayer[i]);
        else
            mStory->AddMarkedAnswer(TString("<u><font color='ff0000'>") + mPlayer[i] + "</font></u>");
    }
    mStory->ShowMarkedText();
}

// Reached by a skip, from play or from the editor. In the second case the red answers have already
// been added, so the story is reset before the right words go in.
void WriteView::EnterCorrectStory()
{
    mState = kCorrectStory;
    mEditor->SetVisible(false);
    ShowWindow("skip", false);
    mCorrectTime = kCorrectStoryTime;
    mStory->Reset();
    for (int i = 0; i < mCount; ++i)
        mStory->AddMarkedAnswer(TString("<u><font color='007f00'>") + mCorrect[i] + "</font></u>");
    mStory->ShowMarkedText();
    ShowWindow("reset", false);
}

// Shows the banner and sets how long it stays: 500 ms after a skip, 1000 ms otherwise, and 3500 ms
// whenever the level has a comment to read. Later assignments overrule earlier ones, so their
// order matters.
void WriteView::Win()
{
    mBanner = MakeWinBanner();
    mRoot->AddChild(mBanner);
    ShowWindow("skip", false);
    ShowWindow("reset", false);
    mWinTime = 500;
    TGameState* state = GameState();
    if (!state || state->GetState("minigame_skip").ToInt() == 0)
    {
        mBanner->BakeToTexture(true);
        mWinTime = 1000;
        PlayWidgetSound("audio/sound/congratulation2.ogg");
    }
    if (mComment.Length() > 0)
    {
        mEditor->SetVisible(true);
        mWinTime = 3500;
        ShowEditorBubble(GameText(mComment));
    }
    PlayWidgetSound("audio/sound/typewriter_done.ogg");
}

void WriteView::Reset()
{
    // The script global is bound in the constructor, so this can be called before Load has made a
    // story.
    if (!mStory)
        return;
    mStory->ResetKeepingCorrect(mCorrect, mCount);
    LayNotebookWords();
    const std::shared_ptr<TTexture> picture = mNotebook->GetTexture();
    // Places the notebook to the right again, at 950 for a 300 pixel wide picture, so that it
    // slides in at the next blank.
    mNotebook->SetPosition(800.0f + static_cast<float>(picture ? picture->GetWidth() : 0) / 2.0f,
                           mNotebook->GetSpec().mMatrix[2].y);
    mState = kPlaying;
    mEditor->SetVisible(false);
    if (mBubble)
        mBubble->SetVisible(false);
    mStory->TypeAll();
    if (TGameState* state = GameState())
        state->SetState("++NumResets", 0);
}

void WriteView::OnSkipClick()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}

// Gives the hint by clicking for the player: it finds the row with the right word and sends that
// row's position through PickWord, so stroke, record and typing happen as with a real click.
void WriteView::UseHint()
{
    const int blank = mStory->FirstFreeSlot();
    if (blank < 0 || blank >= mCount)
        return;
    for (int i = 0; i < mCount; ++i)
    {
        if (mCrossouts[i]->IsPlaying(0) || mEntries[i]->GetText() != mCorrect[blank])
            continue;
        // Row positions are relative to the notebook, so its position is added: a row at (-80,
        // -37) in a notebook at (650, 255) gives (570, 218).
        const TVec3& entry = mEntries[i]->GetSpec().mMatrix[2];
        const TVec3& book = mNotebook->GetSpec().mMatrix[2];
        PickWord(TVec2(static_cast<float>(static_cast<int>(entry.x + book.x)),
                       static_cast<float>(static_cast<int>(entry.y + book.y))));
        PlayWidgetSound("audio/sound/click_hint.ogg");
        ++mHintCount;
        if (TGameState* state = GameState())
            state->SetState("HintsUsed", mHintCount);
        return;
    }
}

void WriteView::OnHintButton()
{
    if (mStory && mStory->IsWaiting())
        UseHint();
    else if (mHud)
        mHud->SetHintCharge(1);
}

void WriteView::ShowWindow(const char* name, bool shown)
{
    TWindow* window = FindChild(name, -1);
    // If the search returns the view itself it is left alone, since clearing its shown flag would
    // hide the whole playing field.
    if (!window || window == this)
        return;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(shown ? (flags | kWindowShown) : (flags & ~static_cast<uint32_t>(kWindowShown)));
}

void WriteView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// Offers the click to the overlay first. An open popup swallows it; otherwise both the HUD and the
// words see it.
bool WriteView::OnMouseDown(const TWindowPoint& p)
{
    // The click has no other effect in this state, and at exactly 3000 ms it still returns false.
    if (mState == kEditor)
        return mEditorTime > kEditorClickDelay;
    if (TGameState* state = GameState())
        state->SetState("minigame_idletime", 0);
    const TVec2 point = MiniGamePoint(p);
    if (mOverlay && mOverlay->OnMouseDown(point))
        return true;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    if (mHud)
        mHud->OnMouseDown(point);
    if (mStory)
        PickWord(point);
    return false;
}

bool WriteView::OnMouseUp(const TWindowPoint& p)
{
    if (mState == kEditor)
        return false;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    const int code = mHud ? mHud->OnMouseUp(MiniGamePoint(p)) : GameHud::kCodeNone;
    // The HUD turns the release into a code and the shared dispatcher acts on it. The hint goes in
    // as a callback because it depends on this view's story.
    DispatchMiniGameHudCode(this, code, mHud.get(), mOverlay.get(), [this] { OnHintButton(); });
    return false;
}

bool WriteView::OnMouseMove(const TWindowPoint& p)
{
    if (mState == kEditor)
        return false;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    const TVec2 point = MiniGamePoint(p);
    if (mHud)
        mHud->OnMouseMove(point);
    if (mStory)
        HoverWords(point);
    return false;
}
