/*
 * Runs the title screen: a view that plays a looping movie behind a backdrop with six tilted
 * buttons, and a controller that greets the player and starts or resumes the game. The controller
 * finds the view in PostInit, builds it once and then advances its movie on each Update. A button
 * press only plays a sound; the release runs a line of window script, and the script can call back
 * through the globals both classes bind. Anything that would start a level for play first checks
 * that a player is chosen. Much of the state depends on Settings and the profile, and either may
 * be absent.
 */
#include "game/screens/mainmenu.h"

#include <algorithm>
#include <memory>

#include "base/log.h"
#include "files/assetindex.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/nametext.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

// The tick interval handed to StartAnimation: 16 ms is about 62 ticks a second.
const uint32_t kFrameMs = 16;
const char* const kSessionTimer = "MainMenuScreenTime";
const char* const kMusic = "audio/music/mainmenu_bgm.ogg";
const char* const kCrossPromotion = "xsell/xsell.xml";
const char* const kLevelSelect = "scripts/demomenu.lua";
const char* const kHoverSound = "audio/sound/mouseover.ogg";
const char* const kFont = "fonts/georgiabold.mvec";
// The developer's corner: a press beyond both opens the level select.
const int kCornerX = 760;
const int kCornerY = 560;

// One row of the button table. The label is a text key looked up through GameText, degrees tilts
// the whole button, the sound plays on the press and the command is window script run on the
// release.
struct ButtonRow
{
    const char* label;
    int fontSize;
    int x;
    int y;
    float degrees;
    const char* sound;
    const char* command;
};

// The order decides hit testing as well as the sounds and commands.
const ButtonRow kButtons[MainMenuView::kButtonCount] = {
    {"play_game", 27, 180, 349, -16.4f, "audio/sound/playbutton.ogg", "OnMainMenuPlayClick();"},
    {"change_profile", 23, 190, 375, -17.0f, "audio/sound/clickselect1.ogg", "OnProfilesClick();"},
    {"highscore", 23, 200, 401, -17.0f, "audio/sound/clickselect1.ogg", "OnAchivementsClick();"},
    {"options", 23, 210, 427, -17.6f, "audio/sound/clickselect1.ogg", "OnOptionsClick();"},
    {"help_help", 23, 220, 451, -18.1f, "audio/sound/clickselect1.ogg", "OnHelpClick();"},
    {"quit", 23, 230, 476, -18.4f, "audio/sound/quitbutton.ogg", "ConfirmQuit();"},
};

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

// Zero without Settings, so a count above zero also proves that Settings exists; SetWelcomeName
// relies on this when it uses its settings pointer untested.
int UserCount()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetNumUsers() : 0;
}

void Launch(const char* name)
{
    if (LevelManager* levels = LevelManager::Get())
        levels->Launch(name);
}

// While the saved game holds players and this copy plays none of them, no
// level is played: what it saved would be no player's. The player choice
// comes first (the menu's script opens it).
bool WaitsForAPlayer(const char* what)
{
    Settings* settings = Settings::Get();
    // Without Settings nothing is held back. A true result tells the caller to launch nothing;
    // opening the player choice is left to the caller or the script.
    if (!settings || !settings->NeedsPlayerChoice())
        return false;
    WriteLog("%s waits for a player to be chosen: the saved game holds players, and none is played", what);
    return true;
}

TText* TextWindow(TWindow* parent, const char* name)
{
    // A child that is missing or of another kind gives null, so the cast is reached only for a
    // real TText and callers must test the result.
    TWindow* child = parent->FindChild(name, -1);
    return child && child->IsKindOf(TText::ClassId) ? static_cast<TText*>(child) : nullptr;
}

void Hide(TWindow* window)
{
    // Null is accepted because callers pass the result of FindChild straight in. Only the shown
    // bit is cleared; the other flags stay as they are.
    if (window)
        window->SetFlags(window->GetFlags() & ~kWindowShown);
}

void Show(TWindow* window)
{
    if (window)
        window->SetFlags(window->GetFlags() | kWindowShown);
}

} // namespace

// ---------------------------------------------------------------------------
// MainMenuView

const TClassId MainMenuView::ClassId = reinterpret_cast<TClassId>(&MainMenuView::Create);

TWindow* MainMenuView::Create()
{
    return new MainMenuView;
}

MainMenuView::MainMenuView() : mRoot(TSprite::Create(0))
{
    mGlobals.Bind("MainMenuInitButtonStates", this, &MainMenuView::InitButtonStates);
}

MainMenuView::~MainMenuView() = default;

void MainMenuView::Build()
{
    // File names count from 1 while the indices count from 0: index 0 is mmmovie01.
    for (int i = 0; i < kSegmentCount; ++i)
        mSegments[i] = TString::Format("ui/mainmenu/mmmovie%02d", i + 1);
    // Two slots take turns: one plays while the other receives the next segment. Slot 1 is filled
    // here already, but the flag stays false, so the middle of the first segment asks for segment
    // 1 again and simply gets the kept texture if it loaded.
    mSlots[0] = Segment(0);
    mSlots[1] = Segment(1);
    mSlot = 0;
    mSegment = 0;
    mIdleSlotFilled = false;

    mMovie = TAnimatedSprite::Create(0);
    mMovie->SetTexture(mSlots[mSlot]);
    mMovie->Play("DoAnim");
    mMovie->SetPosition(450, 341);
    mRoot->AddChild(mMovie);

    // Added after the movie on the same layer, so it draws above it: the
    // movie shows through the backdrop's window.
    std::shared_ptr<TSprite> backdrop = TSprite::Create(0);
    backdrop->SetTexture(TTexture::Get("ui/mainmenu/bg_mainmenu"));
    backdrop->SetPosition(400, 300);
    mRoot->AddChild(backdrop);

    BuildButtons();
}

void MainMenuView::BuildButtons()
{
    const std::shared_ptr<TTexture> up = TTexture::Get("ui/mainmenu/mainmenu_button_up");
    const std::shared_ptr<TTexture> down = TTexture::Get("ui/mainmenu/mainmenu_button_down");
    const std::shared_ptr<TTexture> over = TTexture::Get("ui/mainmenu/mainmenu_button_over");
    for (int i = 0; i < kButtonCount; ++i)
    {
        const ButtonRow& row = kButtons[i];
        std::shared_ptr<HudButton> button = HudButton::Create(2, 0);
        // The up picture also serves as the disabled one; a disabled profile button is told apart
        // by the alpha that InitButtonStates sets.
        button->SetImages(up, down, over, up);
        TMat3& transform = button->GetSpec().mMatrix;
        // The table holds degrees and the matrix is given radians: -16.4 becomes about -0.286.
        transform.Rotate(row.degrees * 3.1415927f / 180.0f);
        button->SetPosition(static_cast<float>(row.x), static_cast<float>(row.y));
        button->SetLabel(GameText(row.label), row.fontSize, 350, 42, 5, kFont, TVec4(0, 0, 0, 1));
        // The view plays the sounds itself.
        button->SetSounds(HudButton::kMute, HudButton::kMute);
        mRoot->AddChild(button);
        mButtons[i] = button;
    }
    // Must follow the loop, since before it the profile button does not exist and the call would
    // change nothing.
    InitButtonStates();
}

// Disables and dims the profile button while there are no players, and restores it otherwise. It
// is bound as a script global too, so it may run before Build; the null test covers that.
void MainMenuView::InitButtonStates()
{
    HudButton* profile = mButtons[kProfileButton].get();
    if (!profile)
        return;
    const bool noUser = UserCount() == 0;
    profile->SetState(noUser ? HudButton::kDisabled : HudButton::kNormal);
    profile->SetAlpha(noUser ? 0.5f : 1.0f);
}

// Keeps the movie running across its segments. While segment 0 plays in slot 0, its middle frame
// puts segment 1 into slot 1; when segment 0 ends, slot 1 starts and the flag is cleared, so the
// middle of segment 1 fills slot 0 with segment 2. After the last segment the modulo leads back to
// segment 0.
void MainMenuView::UpdateMovie()
{
    if (!mMovie)
        return;
    // Integer division: with 25 frames the middle is frame 12. The flag limits this to one request
    // per segment, though the same frame may be current for several ticks.
    if (!mIdleSlotFilled && mMovie->GetCurrentFrame() == mMovie->GetFrameCount() / 2)
    {
        mSlots[1 - mSlot] = Segment((mSegment + 1) % kSegmentCount);
        mIdleSlotFilled = true;
    }
    if (!mMovie->IsPlaying(-1))
    {
        // Slot and segment must advance together, as the slot switched to holds the segment after
        // the one that just ended.
        mSlot = 1 - mSlot;
        mSegment = (mSegment + 1) % kSegmentCount;
        mIdleSlotFilled = false;
        mMovie->SetTexture(mSlots[mSlot]);
        mMovie->Play("DoAnim");
    }
}

std::shared_ptr<TAnimatedTexture> MainMenuView::Segment(int index)
{
    // A segment that failed to load (missing, damaged, refused memory) is not
    // asked for again: the movie steps over it in a frame, and with every
    // segment failing, each frame would read, decode and log them anew.
    if (!mLoaded[index] && !mRefused[index])
    {
        // The result is kept for the view's lifetime, so from the second round on the movie reuses
        // its segments without loading them again.
        mLoaded[index] = TAnimatedTexture::Get(mSegments[index], "", "");
        mRefused[index] = !mLoaded[index];
    }
    return mLoaded[index];
}

HudButton* MainMenuView::GetButton(int index) const
{
    // Null for an index out of range, and also for a valid one before Build has made the buttons.
    return index >= 0 && index < kButtonCount ? mButtons[index].get() : nullptr;
}

TAnimatedTexture* MainMenuView::GetSlot(int index) const
{
    return index == 0 || index == 1 ? mSlots[index].get() : nullptr;
}

void MainMenuView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool MainMenuView::OnMouseDown(const TWindowPoint& p)
{
    Settings* settings = Settings::Get();
    // Both comparisons are strict: a press at x 761, y 561 counts, one at x 760 does not. The
    // press is still offered to the buttons afterwards. If a player must be chosen first, the
    // profile screen's script runs instead of the launch.
    if (settings && settings->IsCheatModeOn() && p.x > kCornerX && p.y > kCornerY)
    {
        if (!WaitsForAPlayer("The level select"))
            Launch(kLevelSelect);
        else if (TWindowManager* wm = TWindowManager::Get())
            wm->RunWindowString(this, "OnProfilesClick();");
    }
    const TVec2 point = Point(p);
    // The first button in table order that accepts the press ends the search, so later buttons
    // never see it. Its command waits for the release.
    for (int i = 0; i < kButtonCount; ++i)
        if (mButtons[i] && mButtons[i]->OnMouseDown(point))
        {
            PlayWidgetSound(kButtons[i].sound);
            return true;
        }
    return false;
}

bool MainMenuView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = Point(p);
    HudButton* hovered = nullptr;
    for (const std::shared_ptr<HudButton>& button : mButtons)
    {
        if (!button)
            continue;
        // Read before the move is passed on, so that the sound and the lit state depend on how the
        // button stood beforehand. A button already lit stays silent, and a disabled or pressed
        // one is not lit.
        const int before = button->GetState();
        // The call stands first in the condition on purpose: every button gets the move, even
        // after one has been found under the mouse.
        if (button->OnMouseMove(point) && !hovered)
        {
            hovered = button.get();
            if (before == HudButton::kNormal)
            {
                button->SetState(HudButton::kHover);
                PlayWidgetSound(kHoverSound);
            }
        }
    }
    // At most one button is lit, the first under the mouse.
    for (const std::shared_ptr<HudButton>& button : mButtons)
        if (button && button.get() != hovered && button->GetState() == HudButton::kHover)
            button->SetState(HudButton::kNormal);
    return false;
}

bool MainMenuView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = Point(p);
    for (int i = 0; i < kButtonCount; ++i)
        if (mButtons[i] && mButtons[i]->OnMouseUp(point))
        {
            // The command is run as script in this window, so its functions have to be defined by
            // the menu's script.
            if (TWindowManager* wm = TWindowManager::Get())
                wm->RunWindowString(this, kButtons[i].command);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// MainMenu

const TClassId MainMenu::ClassId = reinterpret_cast<TClassId>(&MainMenu::Create);

TWindow* MainMenu::Create()
{
    return new MainMenu;
}

// Binds the functions the menu's script calls and starts the session timer, which the destructor
// stops.
MainMenu::MainMenu()
{
    mGlobals.Bind("MainMenuOnBtnAchiementMenuClick", this, &MainMenu::OnAchievementMenu);
    mGlobals.Bind("MainMenuOnBtnQuitClick", this, &MainMenu::OnQuit);
    mGlobals.Bind("MainMenuOnBtnOptionsClick", this, &MainMenu::OnOptions);
    mGlobals.Bind("MainMenuOnBtnPlaygameClick", this, &MainMenu::OnPlayGame);
    mGlobals.Bind("MainMenuOnBtnPlayDemoClick", this, &MainMenu::OnPlayDemo);
    mGlobals.Bind("MainMenuOnBtnMoreClick", this, &MainMenu::OnMore);
    mGlobals.Bind("SetWelcomeName", this, &MainMenu::SetWelcomeName);
    SetSessionTimer(kSessionTimer, true);
}

MainMenu::~MainMenu()
{
    SetSessionTimer(kSessionTimer, false);
}

void MainMenu::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

void MainMenu::PostInit(TWindowStyle& style)
{
    SetWelcomeName();
    TWindow::PostInit(style);
    if (Settings* settings = Settings::Get())
    {
        settings->StopAmbient();
        settings->StopMusic();
        settings->PlayMusic(kMusic);
    }
    TWindow* view = FindChild("view", -1);
    // The kind is checked before the cast; with no fitting child mView is null and Update leaves
    // the movie alone.
    mView = view && view->IsKindOf(MainMenuView::ClassId) ? static_cast<MainMenuView*>(view) : nullptr;
    if (mView)
        mView->Build();
    // The window for more games makes sense only if the cross-promotion file is there.
    if (!FileExists(kCrossPromotion))
        Hide(FindChild("moregames", -1));
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    // Kept apart from the list itself: without a flow table OnPlayGame accepts any saved level,
    // while an empty table accepts none.
    mHasFlow = flow != nullptr;
    const int count = ContentCount(flow.get(), kContentListLimit, "scripts/mainmenu.lua", "flow");
    // Lua arrays start at 1. An entry that is not a table is skipped, so the list may be shorter
    // than the count.
    for (int i = 1; i <= count; ++i)
        if (std::unique_ptr<TLuaTable> entry = flow->GetTableAt(i))
            mFlowLevels.push_back(entry->GetString("name"));
}

bool MainMenu::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (mView)
        mView->UpdateMovie();
    return true;
}

void MainMenu::SetWelcomeName()
{
    TText* welcome = TextWindow(this, "welcome");
    TText* label = TextWindow(this, "welcome_label");
    Settings* settings = Settings::Get();
    // Players none of whom is chosen (the one played was deleted in another
    // copy, or the saved game greets none) are greeted as no player is:
    // there is no name to welcome back, and Play asks who plays.
    if (UserCount() > 0 && settings->IsPlayerChosen())
    {
        // The name as it was typed, on the welcome's one line.
        if (welcome && welcome->GetLayout())
        {
            // Taken once, from the layout as first found: later calls start from this size again
            // and not from one set to fit an earlier long name.
            if (mWelcomeSize == 0)
                mWelcomeSize = welcome->GetLayout()->GetFontSize();
            ShowNameOnOneLine(welcome, mWelcomeSize, settings->GetCurrentUserName(),
                              [](const TString& name) { return GameText("mainmenu_welcome", name); });
        }
        // Hidden while there was no player: the first player made over the
        // menu brings them back.
        Show(welcome);
        Show(FindChild("changeplayer", -1));
        if (label)
            label->SetText(GameText("welcome_back"));
    }
    else
    {
        Hide(welcome);
        Hide(FindChild("changeplayer", -1));
        if (label)
            label->SetText(GameText("welcome"));
    }
}

void MainMenu::OnAchievementMenu()
{
    Launch("scripts/achievementmenu.lua");
}

void MainMenu::OnOptions()
{
    Launch("scripts/options.lua");
}

void MainMenu::OnPlayGame()
{
    // Comes before any use of the profile, so neither a resume nor a chapter reset happens while
    // no player is chosen.
    if (WaitsForAPlayer("Play"))
        return;
    CurProfile* profile = CurProfile::Get();
    if (profile && profile->HasSavedGame())
    {
        // A save from before the content changed may name a level the game
        // no longer has; resuming it would leave the player on the menu.
        const TString saved = profile->GetSavedGame();
        if (!mHasFlow || std::find(mFlowLevels.begin(), mFlowLevels.end(), saved) != mFlowLevels.end())
        {
            // The return matters: going on would reset the chapter and launch the intro over the
            // resumed game.
            profile->ResumeSavedGame();
            return;
        }
        WriteLog("The saved level '%s' is no level of the game; Play starts the story anew", saved.CStr());
    }
    // Reached without a saved game or with one naming an unknown level. The chapter is reset
    // before the launch, so the story begins from its start.
    if (profile)
        profile->ResetCurrentChapter();
    Launch("cut_intro01");
}

void MainMenu::OnPlayDemo()
{
    // While a player is still to be chosen this only logs; unlike the corner press in the view, it
    // does not open the profile screen itself.
    if (!WaitsForAPlayer("The level select"))
        Launch(kLevelSelect);
}
