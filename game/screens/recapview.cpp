/*
 * Draws the case file and answers its mouse input from one sprite tree under mRoot. Build makes
 * the HUD, the statistics layer and the portrait, and ShowChapter refills the lists of scenes,
 * evidence and characters from the case file tables and the user's progress; the layout methods
 * then place the buttons and switch the paging arrows. An open popup takes the mouse before
 * anything else. Step, run once per update of the controller, drives the popup's timer, the
 * overlay and the HUD. In each list the entries below its count hold a button, and the mouse code
 * uses them without a null test.
 */
#include "game/screens/recapview.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

#include "app/tgamestate.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/levelmanager.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/casefiletables.h"
#include "game/screens/hubsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"

namespace
{

// What GameText returns for a label it has no text for; TextOrLabel compares against it.
const char* const kMissingText = "#####";
const char* const kFont = "fonts/gilsans.mvec";
const TVec4 kBlack(0, 0, 0, 1);
const TVec4 kStatsColor(0, 0, 0, 0.7f);
// Centred both ways; 4 alone centres only up and down (left-aligned).
const int kCentred = 5;
const int kLeftAligned = 4;
const int kStatsFontSize = 23;
// Build applies this twice, so the portrait ends at 0.89 * 0.89, about 0.79 of its full size.
const float kPortraitScale = 0.89f;
const char* const kPopupBorder = "ui/hiddenobject/popup/border";
const int kPopupLayer = 3;

// The text of a label, or the label itself when the table has none.
TString TextOrLabel(const TString& label)
{
    const TString text = GameText(label);
    return text == kMissingText ? label : text;
}

// Picture names are built from level names in lower case. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char may hold.
TString Lower(const TString& text)
{
    std::string out = text.CStr();
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return TString(out.c_str());
}

// rfind with position 0 can match only at the very start, so the rest of the text isn't searched.
bool StartsWith(const TString& text, const char* prefix)
{
    return std::string(text.CStr()).rfind(prefix, 0) == 0;
}

// Gives 0 without a current user, which AddEvidence reads as "not found yet".
int ProfileInt(const TString& key)
{
    CurProfile* profile = CurProfile::Get();
    return profile ? profile->GetInt(key) : 0;
}

// The -1 given without a user is a page outside the story: ShowChapterLabel leaves its title empty
// and FillChapter adds no scenes or evidence to it.
int CurrentChapter()
{
    CurProfile* profile = CurProfile::Get();
    return profile ? profile->GetCurrentChapter() : -1;
}

// A sprite button of the entries: frame images up, over, over, up.
std::shared_ptr<HudButton> MakeEntryButton(const TString& up, const TString& over)
{
    std::shared_ptr<HudButton> button = HudButton::Create(0, 0);
    const std::shared_ptr<TTexture> normal = TTexture::Get(up);
    const std::shared_ptr<TTexture> hover = TTexture::Get(over);
    button->SetImages(normal, hover, hover, normal);
    return button;
}

// The icon is a child of the button, so it moves with the button and leaves the tree with it.
void AddIcon(HudButton& button, const TString& name)
{
    button.AddChild(TSprite::Create(0, TTexture::Get(name)));
}

std::shared_ptr<TTextSprite> MakeText(int width, int height, int alignment, const TString& font, int size,
                                      const TVec4& color, int layer, const TString& text)
{
    std::shared_ptr<TTextSprite> sprite =
        TTextSprite::Create(static_cast<unsigned>(width), static_cast<unsigned>(height), alignment, font, size, color,
                            layer);
    sprite->SetText(text);
    return sprite;
}

// A button without a texture counts as 0 high, and its hover text then sits at the button's own
// position.
int ButtonHeight(const HudButton& button)
{
    const std::shared_ptr<TTexture> texture = button.GetTexture();
    return texture ? texture->GetHeight() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// RecapFeedback

namespace
{
// Only the address of this constant matters: it is the class id, and its value is not read.
const char kRecapFeedbackClass = 0;
}

const TClassId RecapFeedback::ClassId = &kRecapFeedbackClass;

std::shared_ptr<RecapFeedback> RecapFeedback::Create(int layer)
{
    return std::make_shared<RecapFeedback>(layer);
}

void RecapFeedback::AdvancePlayTime()
{
    // On top of the base's count, which stops at a day; this one stops only
    // where the count would overflow.
    const int frame = static_cast<int>(GameFrameTime());
    // The room left is compared before adding, because a signed overflow would be undefined. With
    // a 16 ms frame, a count above 2147483631 goes straight to 2147483647. This relies on the
    // frame time not being negative.
    mPlayTime = mPlayTime > std::numeric_limits<int>::max() - frame ? std::numeric_limits<int>::max()
                                                                      : mPlayTime + frame;
}

// ---------------------------------------------------------------------------

TString RoomIconName(const TString& name)
{
    std::string text = name.CStr();
    const bool digit = !text.empty() && std::isdigit(static_cast<unsigned char>(text.back()));
    // A name ending in a digit loses its two-digit number, any other loses the number and one
    // trailing letter, so the variants of a room share one icon: both "hog_attic03" and
    // "hog_attic03b" give "hog_attic01". A name no longer than the cut gives just "01".
    const size_t cut = digit ? 2 : 3;
    text.resize(text.size() > cut ? text.size() - cut : 0);
    return TString((text + "01").c_str());
}

// ---------------------------------------------------------------------------
// RecapView

const TClassId RecapView::ClassId = reinterpret_cast<TClassId>(&RecapView::Create);

TWindow* RecapView::Create()
{
    return new RecapView;
}

// The section headers are the same for each chapter. They go on the root here, and ClearLists
// leaves them there when the page changes.
RecapView::RecapView() : mRoot(TSprite::Create(0))
{
    mGlobals.Bind("RecapViewOnBtnChapterNext", this, &RecapView::NextChapter);
    mGlobals.Bind("RecapViewOnBtnChapterPrev", this, &RecapView::PreviousChapter);
    mGlobals.Bind("RecapViewOnBtnEvidencesNext", this, &RecapView::NextEvidence);
    mGlobals.Bind("RecapViewOnBtnEvidencesPrev", this, &RecapView::PreviousEvidence);
    mGlobals.Bind("RecapViewOnBtnProfilesNext", this, &RecapView::NextProfiles);
    mGlobals.Bind("RecapViewOnBtnProfilesPrev", this, &RecapView::PreviousProfiles);
    AddSectionHeader("recap_hidden_object_scenes", 56, 75, 258, 93, kCentred, 14);
    AddSectionHeader("recap_mini_games", 321, 75, 451, 93, kCentred, 14);
    AddSectionHeader("recap_profiles", 522, 75, 739, 93, kCentred, 14);
    AddSectionHeader("recap_evidence", 521, 420, 676, 437, kCentred, 14);
}

// Takes the entry buttons and the popup off the tree while mRoot still exists; members are
// destroyed only after this body has run.
RecapView::~RecapView()
{
    ClearLists();
    ClosePopup();
}

void RecapView::AddSectionHeader(const TString& label, int left, int top, int right, int bottom, int alignment,
                                 int size)
{
    std::shared_ptr<TTextSprite> title = MakeText(right - left, bottom - top, alignment, kFont, size, kBlack, 0,
                                                  TString("<b>") + GameText(label) + "</b>");
    // The alignment is tested as bits: 1 centres across, 2 aligns right, neither aligns left.
    // kCentred is 5 and has bit 1, so the box from 56 to 258 gets x = 157. The y is the middle of
    // the box in each case.
    int x = left;
    if (alignment & 1)
        x = (left + right) / 2;
    else if (alignment & 2)
        x = right;
    title->SetPositionInt(x, (top + bottom) / 2);
    mRoot->AddChild(title);
}

// The clock belongs to the modal layer around the view. Outside a layer this is null, and the null
// is handed on to the HUD, the eyes and the overlay.
TClock* RecapView::Clock()
{
    TModalWindow* layer = GetModalParent();
    return layer ? &layer->GetClock() : nullptr;
}

// Needs the view in its place in the window tree, since the clock comes from the layer and the
// paging arrows from the parent. The HUD and the statistics layer must exist before ShowChapter,
// or the first page would come up without figures.
void RecapView::Build()
{
    TClock* clock = Clock();
    mHud = GameHud::Create(1, clock);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonRecap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    // Hint and battery are for show here. They start switched off and the hint empty; SetHudState
    // fills in the values when the case file is opened from a scene.
    mHud->EnableHint(false);
    mHud->EnableBattery(false);
    mHud->SetHintRechargeTime(-1);
    mHud->SetHintCharge(0.0f);
    // The chapter tab has to leave the normal state before the first ShowChapter, because
    // ShowChapterStats draws nothing while that tab is normal.
    mHud->GetButton(GameHud::kButtonChapter)->SetState(HudButton::kPressed);
    mHud->GetButton(GameHud::kButtonGame)->SetState(HudButton::kNormal);
    mRoot->AddChild(mHud);

    CreateStatsLayer();

    mChapter = CurrentChapter();
    ShowChapter(mChapter);

    mPortrait = TSprite::Create(0, TTexture::Get("ui/hiddenobject/char_tav"));
    mPortrait->SetPosition(764, 534);
    mPortrait->GetSpec().mMatrix.ScaleUniform(kPortraitScale);
    mRoot->AddChild(mPortrait);

    mEyes = TAnimatedSprite::Create(0);
    mEyes->SetTexture(TAnimatedTexture::Get("ui/hiddenobject/taveyesanim/taveyes", TString(), TString()));
    // Relative to the portrait, whose child the eyes become below.
    mEyes->SetPosition(6, -32);
    mEyes->SetClock(clock);
    // The portrait shrinks once more with its eyes on it.
    mPortrait->GetSpec().mMatrix.ScaleUniform(kPortraitScale);
    mEyes->Play("DoAnim");
    mPortrait->AddChild(mEyes);
}

void RecapView::StartTutorial(int)
{
    // A new overlay clears the game state's tutorial flags. Those belong to
    // the screen under the case file, whose lessons must go on where they
    // stood once it closes; the case file's own overlay reads none of them.
    TGameState* state = TGameState::Get();
    // Copies of the flags, taken before the overlay is created and written back straight after,
    // before it starts. Without a game state both loops are skipped.
    TString kept[std::size(Feedback::kTutorialFlags)];
    for (size_t i = 0; state && i < std::size(kept); ++i)
        kept[i] = state->GetState(Feedback::kTutorialFlags[i]);
    mOverlay = RecapFeedback::Create(2);
    for (size_t i = 0; state && i < std::size(kept); ++i)
        state->SetState(Feedback::kTutorialFlags[i], kept[i]);
    mOverlay->SetClock(Clock());
    mOverlay->Start(0, false);
    mRoot->AddChild(mOverlay);
}

// Has no effect before Build has made the HUD, so the layer must be up first. The battery is
// switched off again after the count is set, so it stays disabled whatever the count.
void RecapView::SetHudState(float hintCharge, int batteries)
{
    if (!mHud)
        return;
    mHud->SetHintMeter(hintCharge);
    mHud->SetBatteryCount(batteries);
    mHud->EnableBattery(false);
}

// Counts in the game's frame time, so the controller must update that time before calling this. A
// popup stays open without limit until a release arms it; from then on each frame shortens the
// countdown, and the popup closes on the frame that brings it to 0 or below.
void RecapView::Step()
{
    if (mPopupShown)
    {
        const int frame = static_cast<int>(GameFrameTime());
        mPopupTime += frame;
        if (mPopupArmed)
        {
            mPopupCountdown -= frame;
            if (mPopupCountdown < 1)
            {
                mPopupArmed = false;
                mPopupTime = 0;
                ClosePopup();
            }
        }
    }
    if (mOverlay)
        mOverlay->Update();
    if (mHud)
        mHud->Update();
}

void RecapView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// ---------------------------------------------------------------------------
// Chapter pages

void RecapView::ClearLists()
{
    // The root holds each button too, so a button must be taken off the tree before its entry is
    // emptied. Resetting the entry alone would leave the old button drawn on the next page.
    for (EvidenceEntry& entry : mEvidence)
    {
        if (entry.button)
            mRoot->RemoveChild(entry.button);
        entry = EvidenceEntry();
    }
    mEvidenceCount = 0;
    mEvidenceStart = 0;
    for (PastSceneEntry& entry : mPastScenes)
    {
        if (entry.button)
            mRoot->RemoveChild(entry.button);
        entry = PastSceneEntry();
    }
    mPastSceneCount = 0;
    for (ProfileEntry& entry : mProfiles)
    {
        if (entry.button)
            mRoot->RemoveChild(entry.button);
        entry = ProfileEntry();
    }
    // mProfileStart is left alone: the characters depend on the chapters finished, not on the page
    // shown, so their row keeps its place when the page is turned.
    mProfileCount = 0;
}

void RecapView::ShowChapter(int chapter)
{
    // The order matters. The lists are emptied before they are refilled, the figures are counted
    // from the refilled scenes, and the figures, title and arrows all read mChapter, which is set
    // just before them.
    ClearLists();
    FillChapter(chapter);
    // The hovered entries belong to the page that went.
    mHoveredPastScene = mHoveredEvidence = mHoveredProfile = -1;
    mChapter = chapter;
    // While the game tab is the chosen one this returns at once, and the figures for the whole
    // game stay up as the pages turn.
    ShowChapterStats();
    LayoutEvidence();
    LayoutPastScenes();
    LayoutProfiles();
    ShowChapterLabel();
    ShowChapterArrows();
}

void RecapView::ShowChapterLabel()
{
    // The title is a new sprite for each page, so the previous one has to go or both would be
    // drawn over each other.
    if (mChapterTitle)
        mRoot->RemoveChild(mChapterTitle);
    TString label;
    if (mChapter >= 0 && mChapter <= kLastChapter)
    {
        char text[32];
        // Two digits with a leading zero: chapter 3 gives "recap_chapter_03".
        std::snprintf(text, sizeof text, "recap_chapter_%02d", mChapter);
        label = text;
    }
    // A page outside the story (no chapter reached yet) has no title rather
    // than the missing-label mark.
    const TString title = label.Length() > 0 ? GameText(label) : TString();
    mChapterTitle = MakeText(352, 24, kCentred, kFont, 18, kBlack, 0, title);
    mChapterTitle->SetPosition(407, 36);
    mRoot->AddChild(mChapterTitle);
}

// The arrows are not children of this view but sit beside it under the same parent. A layout that
// lacks one is accepted, and only the shown bit of the flags changes.
void RecapView::ShowArrow(const char* name, bool shown)
{
    TWindow* parent = GetParent();
    TWindow* arrow = parent ? parent->FindChild(name, -1) : nullptr;
    if (!arrow)
        return;
    const uint32_t flags = arrow->GetFlags();
    arrow->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

void RecapView::ShowChapterArrows()
{
    // On page 0 the back arrow is hidden. On page -1, shown when there is no user, only the
    // forward arrow is up and leads to page 0.
    ShowArrow("chapter_prev", mChapter > 0);
    ShowArrow("chapter_next", mChapter < kLastChapter);
}

// The limit is the last chapter, not the user's progress: later pages can be opened, but scenes
// not completed stay unseen on them.
void RecapView::NextChapter()
{
    if (mChapter < kLastChapter)
        ShowChapter(mChapter + 1);
}

void RecapView::PreviousChapter()
{
    if (mChapter > 0)
        ShowChapter(mChapter - 1);
}

void RecapView::LayoutPastScenes()
{
    // Three separate counters, because each kind of scene fills its own grid of two columns.
    // Scenes not completed yet take their slot as well, so nothing moves when one becomes visible
    // later.
    int photos = 0;
    int rooms = 0;
    int games = 0;
    for (int i = 0; i < mPastSceneCount; ++i)
    {
        PastSceneEntry& entry = mPastScenes[i];
        const TString prefix = LevelPrefix(entry.level);
        int x = 0;
        int y = 0;
        if (prefix == "tpg_" || prefix == "pd3_")
        {
            // The third of these has photos = 2 and lands at x = 350, y = 85 + 310 = 395, at the
            // start of the second row.
            x = (photos % 2) * 75 + 350;
            y = (photos / 2) * 85 + 310;
            ++photos;
        }
        else if (prefix == "hlg_")
        {
            x = 385;
            y = 404;
        }
        else if (StartsWith(entry.level, "hog_subwaycar"))
        {
            // This test must come before the general "hog_" one, which would match too. The subway
            // car has a fixed place and doesn't advance the room counter.
            x = 100;
            y = 414;
        }
        else if (prefix == "hog_")
        {
            // The seventh room has rooms = 6 and would fall in the left column at 100, 414, which
            // is the subway car's place, so it goes to 215, 414 instead.
            x = rooms == 6 ? 215 : (rooms % 2) * 115 + 100;
            y = (rooms / 2) * 88 + 150;
            ++rooms;
        }
        else
        {
            x = (games % 2) * 75 + 350;
            y = (games / 2) * 85 + 150;
            ++games;
        }
        entry.button->SetPositionInt(x, y);
    }
}

void RecapView::LayoutEvidence()
{
    for (int i = 0; i < mEvidenceCount; ++i)
    {
        HudButton& button = *mEvidence[i].button;
        button.SetVisible(i >= mEvidenceStart && i < mEvidenceStart + kEvidenceShown);
        // The slot counted from the first visible item. Slots run down a column of two before
        // moving right: with mEvidenceStart 2, item 5 has k = 3 and lands at x = 81 + 552 = 633, y
        // = 62 + 316 = 378. Items before the start get a negative k, but they are hidden.
        const int k = i - mEvidenceStart;
        button.SetPositionInt((k / 2) * 81 + 552, (k % 2) * 62 + 316);
    }
    ShowArrow("evidences_next", mEvidenceCount > kEvidenceShown && mEvidenceStart + kEvidenceShown < mEvidenceCount);
    ShowArrow("evidences_prev", mEvidenceStart >= 2);
}

void RecapView::NextEvidence()
{
    if (mEvidenceStart + kEvidenceShown < mEvidenceCount)
    {
        // Moves by two, one whole column, so the items still visible keep their row. The start
        // therefore stays even, and PreviousEvidence can take two off whenever it is above 1.
        mEvidenceStart += 2;
        LayoutEvidence();
    }
}

void RecapView::PreviousEvidence()
{
    if (mEvidenceStart > 1)
    {
        mEvidenceStart -= 2;
        LayoutEvidence();
    }
}

void RecapView::LayoutProfiles()
{
    for (int i = 0; i < mProfileCount; ++i)
    {
        HudButton& button = *mProfiles[i].button;
        button.SetVisible(i >= mProfileStart && i < mProfileStart + kProfilesShown);
        // A single row, 125 apart: the first visible character is at 570, the next at 695. Paging
        // therefore moves by one, not by two as for the evidence.
        button.SetPositionInt((i - mProfileStart) * 125 + 570, 172);
    }
    ShowArrow("profiles_next", mProfileCount > kProfilesShown && mProfileStart + kProfilesShown < mProfileCount);
    ShowArrow("profiles_prev", mProfileStart >= 1);
}

void RecapView::NextProfiles()
{
    if (mProfileStart + kProfilesShown < mProfileCount)
    {
        ++mProfileStart;
        LayoutProfiles();
    }
}

void RecapView::PreviousProfiles()
{
    if (mProfileStart > 0)
    {
        --mProfileStart;
        LayoutProfiles();
    }
}

// ---------------------------------------------------------------------------
// The chapter content

int RecapView::AddPastScene(const TString& level, const TString& descriptionLabel, const TString& picture,
                            const TString& captionLabel)
{
    // A full page refuses the scene, and the -1 tells FillChapter to add no newspaper lines for
    // it.
    if (mPastSceneCount >= kMaxPastScenes)
        return -1;
    const int index = mPastSceneCount++;
    PastSceneEntry& entry = mPastScenes[index];
    entry.level = level;
    entry.caption = captionLabel;

    const TString prefix = LevelPrefix(level);
    const TString lower = Lower(level);
    TString up;
    TString over;
    TString icon;
    // The frame follows the kind of level. The subway car is tested before "hog_" because its name
    // starts with that as well, and the "tpg_" and "pd3_" scenes end up in the last branch. The
    // room branches use the icon shared by a room's variants, the others an icon named after the
    // level itself.
    if (StartsWith(level, "hog_subwaycar"))
    {
        up = "ui/recapscreen/hog/subway_frame_up";
        over = "ui/recapscreen/hog/subway_frame_over";
        icon = TString("ui/recapscreen/hog/") + RoomIconName(lower);
    }
    else if (prefix == "hog_")
    {
        up = "ui/recapscreen/hog/frame_up";
        over = "ui/recapscreen/hog/frame_over";
        icon = TString("ui/recapscreen/hog/") + RoomIconName(lower);
    }
    else if (prefix == "mag_" || prefix == "plg_" || prefix == "swg_" || prefix == "wsg_")
    {
        up = "ui/recapscreen/minigames/frame_minigame_up";
        over = "ui/recapscreen/minigames/frame_minigame_over";
        icon = TString("ui/recapscreen/minigames/") + lower;
    }
    else if (prefix == "hlg_")
    {
        up = "ui/recapscreen/newspaper/frame_snc_up";
        over = "ui/recapscreen/newspaper/frame_snc_over";
        icon = TString("ui/recapscreen/newspaper/") + lower;
    }
    else
    {
        up = "ui/recapscreen/minigames/frame_pd_up";
        over = "ui/recapscreen/minigames/frame_pd_over";
        icon = TString("ui/recapscreen/minigames/") + lower;
    }
    entry.button = MakeEntryButton(up, over);
    mRoot->AddChild(entry.button);
    entry.icon = TSprite::Create(0, TTexture::Get(icon));
    entry.button->AddChild(entry.icon);
    entry.button->SetVisible(true);

    CurProfile* profile = CurProfile::Get();
    // Also read by ShowChapterStats for the number of completed activities. Without a user no
    // scene is completed.
    entry.completed = profile && profile->IsLevelCompleted(level);
    // A level still to play keeps its place on the page and in the count,
    // unseen and not clickable.
    if (!entry.completed)
        entry.button->SetVisible(false);

    entry.picture = picture;
    // The description is looked up now, ready for the hover text, while the caption is kept as a
    // label until ShowPopup looks it up.
    entry.description = TextOrLabel(descriptionLabel);
    return index;
}

void RecapView::AddEvidence(const TString& key, const TString& captionLabel, const TString& descriptionLabel)
{
    // Evidence not found yet gets no entry at all, unlike a scene still to play: it leaves no gap
    // in the grid. Only a stored value of exactly 1 counts as found.
    if (mEvidenceCount >= kMaxEvidence || ProfileInt(TString("found_") + key) != 1)
        return;
    EvidenceEntry& entry = mEvidence[mEvidenceCount++];
    entry.picture = TString("ui/hiddenobject/popup/") + key;
    // An empty description label means the default one made from the key.
    const TString label = descriptionLabel.Length() > 0 ? descriptionLabel : TString("evidence_desc_") + key;
    entry.description = TextOrLabel(label);
    entry.caption = captionLabel;
    entry.button = MakeEntryButton("ui/recapscreen/evidence/frame_up", "ui/recapscreen/evidence/frame_over");
    mRoot->AddChild(entry.button);
    AddIcon(*entry.button, TString("ui/recapscreen/evidence/") + key);
}

void RecapView::AddProfile(const TString& metKey, const TString& icon, const TString& character)
{
    if (mProfileCount >= kMaxProfiles)
        return;
    // Keeps each character once in the list. With A, B, C and A met again, B and C move down one
    // place, the freed last slot is emptied, and A is appended with its newer icon and
    // description.
    for (int i = 0; i < mProfileCount; ++i)
    {
        if (mProfiles[i].character != character)
            continue;
        // Met again: the character moves to the end of the list.
        mRoot->RemoveChild(mProfiles[i].button);
        for (int j = i; j + 1 < mProfileCount; ++j)
            mProfiles[j] = mProfiles[j + 1];
        mProfiles[--mProfileCount] = ProfileEntry();
        break;
    }
    ProfileEntry& entry = mProfiles[mProfileCount++];
    entry.icon = icon;
    entry.character = character;
    entry.description = TextOrLabel(TString("profile_desc_") + metKey);
    entry.button = MakeEntryButton("ui/recapscreen/profile/frame_up", "ui/recapscreen/profile/frame_over");
    mRoot->AddChild(entry.button);
    AddIcon(*entry.button, icon);
}

void RecapView::AddMetProfiles()
{
    CurProfile* profile = CurProfile::Get();
    const int reached = profile ? profile->GetChaptersDone() : 0;
    for (const casefile::MetCharacterSpec& met : casefile::MetCharacters())
    {
        if (reached < met.from)
            continue;
        const TString character = met.character;
        // A character can be met before being identified: with from 2 and knownFrom 5, three
        // finished chapters show unknownIcon and five show the character's own picture. Without an
        // unknownIcon the own picture is used from the start.
        const TString icon = met.unknownIcon && reached < met.knownFrom
                                 ? TString(met.unknownIcon)
                                 : TString("ui/recapscreen/profile/") + character + "_up";
        AddProfile(TString("met_") + character, icon, character);
    }
}

void RecapView::AddNewspaperText(int index, int left, int top, int right, int bottom, int alignment,
                                 const TString& font, int size, const TVec4& color, int layer, const TString& label)
{
    // The -1 of a refused scene is caught here too, as are lines beyond the room in the entry.
    if (index < 0 || index >= mPastSceneCount)
        return;
    PastSceneEntry& entry = mPastScenes[index];
    if (entry.lineCount >= kMaxTextLines)
        return;
    // Left-aligned text is placed by its left edge, anything else by the middle of its box: a
    // centred line from 100 to 300 gets x = 200.
    const int x = alignment == kLeftAligned ? left : (left + right) / 2;
    const int y = (top + bottom) / 2;
    std::shared_ptr<TTextSprite> line =
        MakeText(right - left, bottom - top, alignment, font, size, color, layer, GameText(label));
    line->SetPositionInt(x, y);
    // The line is only stored here, not drawn. ShowPopup makes it a child of the popup when the
    // scene is clicked.
    entry.lines[entry.lineCount++] = line;
}

void RecapView::FillChapter(int chapter)
{
    // The characters come before the range check because they belong to no single page: a chapter
    // without a table entry still shows them, with no scenes or evidence.
    AddMetProfiles();
    const std::span<const casefile::ChapterSpec> chapters = casefile::Chapters();
    if (chapter < 0 || chapter >= static_cast<int>(chapters.size()))
        return;
    const casefile::ChapterSpec& page = chapters[chapter];
    for (const casefile::EvidenceSpec& item : page.evidence)
    {
        const TString key = item.key;
        // A table entry without its own caption uses the label derived from the key.
        const TString caption = item.caption ? TString(item.caption) : TString("evidence_sub_") + key;
        AddEvidence(key, caption, item.description);
    }
    for (const casefile::PastSceneSpec& scene : page.scenes)
    {
        const TString level = scene.level;
        const TString description =
            scene.description ? TString(scene.description) : TString("recap_desc_") + level;
        const int index = AddPastScene(level, description, scene.picture, scene.caption);
        // Only the "hlg_" scenes carry text over their picture, and the lines come from the page,
        // not from the scene.
        if (index < 0 || LevelPrefix(level) != "hlg_")
            continue;
        for (const casefile::NewspaperLineSpec& line : page.newspaper)
            AddNewspaperText(index, line.left, line.top, line.right, line.bottom, line.alignment,
                             casefile::kNewspaperFont, line.size, TVec4(0, 0, 0, casefile::kNewspaperAlpha),
                             casefile::kNewspaperLayer, line.label);
    }
}

// ---------------------------------------------------------------------------
// Statistics

void RecapView::CreateStatsLayer()
{
    // The figures have a parent of their own, so RemoveAllChildren can clear them without touching
    // the rest of the tree.
    mStats = TSprite::Create(1);
    mRoot->AddChild(mStats);
}

void RecapView::AddStat(int width, int height, int x, int y, const TString& title, const TString& value)
{
    std::shared_ptr<TTextSprite> heading =
        MakeText(width, height, kCentred, kFont, kStatsFontSize, kStatsColor, 0, title);
    heading->SetPositionInt(x, y);
    mStats->AddChild(heading);
    std::shared_ptr<TTextSprite> figure =
        MakeText(width, height, kCentred, kFont, kStatsFontSize, kStatsColor, 0, value);
    // The figure is set below the title by the title sprite's own height, so a taller title pushes
    // it down.
    figure->SetPositionInt(x, y + static_cast<int>(heading->GetHeight()));
    mStats->AddChild(figure);
}

// Draws only while the chapter tab is chosen, so ShowChapter can call it for each page without
// overwriting the game figures. The old figures are removed first, since AddStat only adds.
void RecapView::ShowChapterStats()
{
    if (!mHud || !mStats || mHud->GetButton(GameHud::kButtonChapter)->GetState() == HudButton::kNormal)
        return;
    mStats->RemoveAllChildren();
    CurProfile* profile = CurProfile::Get();
    // A damaged store's negative time shows as none played.
    const int time = std::max(profile ? profile->GetChapterTime(mChapter) : 0, 0);
    AddStat(180, 30, 520, 550, GameText("recap_chapter_total"), FormatTimeHMS(static_cast<unsigned>(time)));
    // The total includes the scenes still hidden: 3 completed among 8 on the page reads as 3 of 8.
    int completed = 0;
    for (int i = 0; i < mPastSceneCount; ++i)
        if (mPastScenes[i].completed)
            ++completed;
    AddStat(193, 25, 330, 550, GameText("recap_activities_completed"),
            IntToString(completed) + " " + GameText("recap_of") + " " + IntToString(mPastSceneCount));
}

// The counterpart for the game tab, with the same guard: a caller has to set that tab pressed
// first. The figures don't depend on the page shown.
void RecapView::ShowGameStats()
{
    if (!mHud || !mStats || mHud->GetButton(GameHud::kButtonGame)->GetState() == HudButton::kNormal)
        return;
    mStats->RemoveAllChildren();
    CurProfile* profile = CurProfile::Get();
    const int current = CurrentChapter();
    const int time = profile ? profile->GetTotalTime(current) : 0;
    AddStat(180, 30, 520, 550, GameText("recap_game_total"), FormatTimeHMS(static_cast<unsigned>(time)));
    const int chapters = profile ? profile->GetChaptersDone() : 0;
    AddStat(193, 25, 330, 550, GameText("recap_chapter_completed"),
            IntToString(chapters) + " " + GameText("recap_of") + " " + IntToString(12));
}

bool RecapView::PressStatsTab(const TVec2& point)
{
    if (!mHud)
        return false;
    // The game tab is asked only when the chapter tab has refused the press.
    return mHud->GetButton(GameHud::kButtonChapter)->OnMouseDown(point) ||
           mHud->GetButton(GameHud::kButtonGame)->OnMouseDown(point);
}

bool RecapView::HoverStatsTab(const TVec2& point)
{
    if (!mHud)
        return false;
    return mHud->GetButton(GameHud::kButtonChapter)->OnMouseMove(point) ||
           mHud->GetButton(GameHud::kButtonGame)->OnMouseMove(point);
}

bool RecapView::ReleaseStatsTab(const TVec2& point)
{
    if (!mHud)
        return false;
    const std::shared_ptr<HudButton> chapter = mHud->GetButton(GameHud::kButtonChapter);
    const std::shared_ptr<HudButton> game = mHud->GetButton(GameHud::kButtonGame);
    if (chapter->OnMouseUp(point))
    {
        // Both tabs get their state before the figures are drawn, because each drawing method
        // gives up while its own tab is normal. Setting the other tab to normal keeps one of the
        // two chosen.
        chapter->SetState(HudButton::kPressed);
        game->SetState(HudButton::kNormal);
        ShowChapterStats();
        return true;
    }
    if (game->OnMouseUp(point))
    {
        chapter->SetState(HudButton::kNormal);
        game->SetState(HudButton::kPressed);
        ShowGameStats();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Mouse

bool RecapView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mPopupShown)
    {
        // mPopup is not tested because mPopupShown is true only while a popup exists: ShowPopup
        // sets both and ClosePopup clears both. The press counts as taken even when it misses the
        // popup, so nothing beneath reacts.
        mPopup->OnMouseDown(point);
        return true;
    }
    // While the overlay shows a popup the press ends here, even if the overlay itself didn't want
    // it.
    if (mOverlay && (mOverlay->OnMouseDown(point) || mOverlay->IsPopupShown()))
        return true;
    for (int i = 0; i < mPastSceneCount; ++i)
        if (mPastScenes[i].button->OnMouseDown(point))
            return true;
    for (int i = 0; i < mEvidenceCount; ++i)
        if (mEvidence[i].button->OnMouseDown(point))
            return true;
    for (int i = 0; i < mProfileCount; ++i)
        if (mProfiles[i].button->OnMouseDown(point))
            return true;
    if (PressStatsTab(point))
        return true;
    // Reached only when no entry or tab took the press. The HUD sees it, but the view still
    // reports the press as not taken.
    if (mHud)
        mHud->OnMouseDown(point);
    return false;
}

bool RecapView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mPopupShown)
    {
        mPopup->OnMouseMove(point);
        return true;
    }
    // The overlay's popup holds back the hover texts and the hover looks of the buttons beneath
    // it.
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    if (HoverEntry(point))
        return true;
    if (HoverStatsTab(point))
        return true;
    return mHud && mHud->OnMouseMove(point);
}

bool RecapView::HoverEntry(const TVec2& point)
{
    // Every button of a list sees the move (its hover look follows); the
    // first that answers gets the hover text.
    int hit = -1;
    for (int i = 0; i < mPastSceneCount; ++i)
        if (mPastScenes[i].button->OnMouseMove(point) && hit < 0)
            hit = i;
    if (hit >= 0)
    {
        // The text is placed by the button's position, not the mouse, so it stays still while the
        // mouse moves about on the button.
        int x = 0, y = 0;
        mPastScenes[hit].button->GetPositionInt(&x, &y);
        HoverPastScene(hit, x, y);
        return true;
    }
    for (int i = 0; i < mEvidenceCount; ++i)
        if (mEvidence[i].button->OnMouseMove(point) && hit < 0)
            hit = i;
    if (hit >= 0)
    {
        int x = 0, y = 0;
        mEvidence[hit].button->GetPositionInt(&x, &y);
        HoverEvidence(hit, x, y);
        return true;
    }
    for (int i = 0; i < mProfileCount; ++i)
        if (mProfiles[i].button->OnMouseMove(point) && hit < 0)
            hit = i;
    if (hit >= 0)
    {
        int x = 0, y = 0;
        mProfiles[hit].button->GetPositionInt(&x, &y);
        HoverProfile(hit, x, y);
        return true;
    }
    // With the mouse on no entry the remembered ones are dropped, so coming back to the same
    // button shows its text again.
    mHoveredPastScene = mHoveredEvidence = mHoveredProfile = -1;
    return false;
}

// Moves come in a stream while the mouse is over a button. The first one shows the text and
// remembers the index in the list's own field; the following ones find the same index and only
// restart the timer that ends the text.
void RecapView::ShowHover(int* hovered, int index, const TString& text, int x, int y)
{
    if (!mOverlay)
        return;
    if (*hovered == index)
    {
        mOverlay->RestartThoughtTimer();
        return;
    }
    mOverlay->ShowThought(TVec2(static_cast<float>(x), static_cast<float>(y)), text, TString());
    *hovered = index;
}

void RecapView::HoverPastScene(int index, int x, int y)
{
    // The test is against the size of the array, not the count, so a caller must pass the index of
    // a filled entry: its button is used without a null test.
    if (index < 0 || index >= kMaxPastScenes)
        return;
    const PastSceneEntry& entry = mPastScenes[index];
    // Raised by the button's height, so the text starts above the button rather than on it.
    ShowHover(&mHoveredPastScene, index, entry.description, x, y - ButtonHeight(*entry.button));
}

void RecapView::HoverEvidence(int index, int x, int y)
{
    if (index < 0 || index >= kMaxEvidence)
        return;
    const EvidenceEntry& entry = mEvidence[index];
    ShowHover(&mHoveredEvidence, index, entry.description, x, y - ButtonHeight(*entry.button));
}

void RecapView::HoverProfile(int index, int x, int y)
{
    if (index < 0 || index >= kMaxProfiles)
        return;
    const ProfileEntry& entry = mProfiles[index];
    // Characters' texts are raised by three quarters of the height only. Multiplying first keeps
    // the integer division exact enough: a height of 90 gives 270 / 4 = 67.
    ShowHover(&mHoveredProfile, index, entry.description, x, y - ButtonHeight(*entry.button) * 3 / 4);
}

bool RecapView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mPopupShown)
    {
        // The popup was opened by a release, so the first one seen here belongs to the next click.
        // That one starts the countdown; later ones go to the popup itself.
        if (!mPopupArmed)
        {
            // Guarantees the shortest showing time: released 300 ms after opening, the popup stays
            // for kPopupShortestMs - 300 more. Once that time has passed, it stays
            // kPopupAfterReleaseMs longer.
            mPopupCountdown = mPopupTime < kPopupShortestMs ? kPopupShortestMs - mPopupTime : kPopupAfterReleaseMs;
            mPopupArmed = true;
        }
        else
            mPopup->OnMouseUp(point);
        return true;
    }
    // The HUD hears of the release before the entries do. Its answer is a code naming what was
    // clicked, and codes without a case below are ignored.
    const int code = mHud ? mHud->OnMouseUp(point) : GameHud::kCodeNone;
    switch (code)
    {
    case GameHud::kButtonMenu:
        if (TWindowManager* wm = TWindowManager::Get())
            wm->RunWindowString(this, "DoModal('scripts/pause.lua')");
        break;
    case GameHud::kButtonMap:
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchPrevious();
        break;
    case GameHud::kCodePortrait:
        if (mOverlay)
            mOverlay->ShowPreviousMessage();
        break;
    default:
        break;
    }
    // Tested after the HUD's answer, because a click on the portrait may just have brought up the
    // overlay's message, and the same release must not open an entry as well.
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    if (OnEntryClick(point))
        return true;
    return ReleaseStatsTab(point);
}

// The first button that takes the release ends the search. Scenes and evidence open a popup over
// the page, characters a screen of their own.
bool RecapView::OnEntryClick(const TVec2& point)
{
    for (int i = 0; i < mPastSceneCount; ++i)
    {
        const PastSceneEntry& entry = mPastScenes[i];
        if (entry.button->OnMouseUp(point))
        {
            ShowPopup(entry.picture, entry.lines, entry.lineCount, entry.caption);
            return true;
        }
    }
    for (int i = 0; i < mEvidenceCount; ++i)
    {
        const EvidenceEntry& entry = mEvidence[i];
        if (entry.button->OnMouseUp(point))
        {
            ShowPopup(entry.picture, nullptr, 0, entry.caption);
            return true;
        }
    }
    for (int i = 0; i < mProfileCount; ++i)
    {
        if (mProfiles[i].button->OnMouseUp(point))
        {
            OpenDossier(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Popup and dossier

void RecapView::ShowPopup(const TString& picture, const std::shared_ptr<TTextSprite>* lines, int lineCount,
                          const TString& captionLabel)
{
    // An entry without a picture, or whose picture can't be found, opens nothing and leaves the
    // present state as it is.
    if (picture.Length() == 0 || !TTexture::Get(picture))
        return;
    if (mPopup)
        mRoot->RemoveChild(mPopup);
    mPopup = HudPopup::Create(picture, kPopupBorder, GameText(captionLabel));
    mPopup->SetLayer(kPopupLayer);
    mRoot->AddChild(mPopup);
    mPopup->SetPosition(400, 250);
    mPopupShown = true;
    mPopupTime = 0;
    // A fresh popup starts unarmed with its time at 0, so a countdown left from an earlier one
    // can't close it.
    mPopupArmed = false;
    if (lineCount > 0)
    {
        // The text sprites are shared with the scene's entry rather than copied, so the entry can
        // show them again the next time it is clicked.
        mPopup->SetOverlayVisible(false);
        for (int i = 0; i < lineCount; ++i)
            mPopup->AddChild(lines[i]);
    }
}

// Also called when no popup is open, as by the destructor; then it just clears the flag. The
// children are detached because the newspaper lines live on in their entry and must be free for
// another popup.
void RecapView::ClosePopup()
{
    if (mPopup)
    {
        mRoot->RemoveChild(mPopup);
        mPopup->RemoveAllChildren();
        mPopup.reset();
    }
    mPopupShown = false;
}

void RecapView::OpenDossier(int index)
{
    if (index < 0 || index >= mProfileCount)
        return;
    // Has to be set before the script runs, since the dossier screen reads it while it is being
    // built to choose its first tab.
    if (TGameState* state = TGameState::Get())
        state->SetState("recapprofile_id", mProfiles[index].character);
    TWindowManager* manager = TWindowManager::Get();
    if (!manager)
        return;
    auto* layer = new TModalWindow;
    manager->RunWindowScript(layer, "scripts/profile.lua");
    manager->PushModal(layer);
}
