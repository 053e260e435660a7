// The main menu: the screen between playing sessions. "scripts/mainmenu.lua"
// builds it from the controller MainMenu and its child "view", a
// MainMenuView. The controller greets the player, plays the menu music,
// keeps the menu's script globals and the session timer; the view draws the
// looping backdrop movie, the backdrop picture and the six rotated buttons
// and handles the mouse.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class HudButton;
class TAnimatedSprite;
class TAnimatedTexture;
class TSprite;

class MainMenuView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kButtonCount = 6;
    static constexpr int kSegmentCount = 13;
    // The change-profile button, disabled while no player exists.
    static constexpr int kProfileButton = 1;

    MainMenuView();
    ~MainMenuView() override;

    const char* GetClassName() const override { return "MainMenuView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    // The movie, the backdrop and the buttons; called once by the controller.
    void Build();
    // The change-profile button follows whether a player exists.
    void InitButtonStates();
    // Loads the next segment halfway through the playing one and swaps to it
    // when the playing one ends; once per tick.
    void UpdateMovie();

    HudButton* GetButton(int index) const;
    TAnimatedSprite* GetMovie() const { return mMovie.get(); }
    int GetPlayingSegment() const { return mSegment; }
    int GetCurrentSlot() const { return mSlot; }
    TAnimatedTexture* GetSlot(int index) const;

private:
    void BuildButtons();
    // The segment's texture, loaded on first use and kept while the view lives.
    std::shared_ptr<TAnimatedTexture> Segment(int index);

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TAnimatedSprite> mMovie;
    TString mSegments[kSegmentCount];
    // Every segment loaded so far. The texture registry holds its entries
    // only weakly: without these, the slot a segment leaves would drop its
    // texture and every round would decode each picture again.
    std::shared_ptr<TAnimatedTexture> mLoaded[kSegmentCount];
    // Segments that failed to load: not asked for again while the view lives.
    bool mRefused[kSegmentCount] = {};
    std::shared_ptr<TAnimatedTexture> mSlots[2];
    int mSlot = 0;
    int mSegment = 0;
    bool mIdleSlotFilled = false;
    std::shared_ptr<HudButton> mButtons[kButtonCount];
    ScreenGlobals mGlobals;
};

class MainMenu : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    MainMenu();
    ~MainMenu() override;

    const char* GetClassName() const override { return "MainMenu"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // The welcome texts for the current player, or, when no player is
    // chosen, those of a first start.
    void SetWelcomeName();

    void OnAchievementMenu();
    void OnQuit() {}
    void OnOptions();
    // Resumes the saved game, else starts the story anew. A saved level that
    // the menu's flow (its style's "flow") does not name is logged and the
    // story starts anew; without a flow every saved level is resumed. While
    // the saved game holds players and none of them is played, neither this
    // nor the level select plays anything (logged): a player is chosen
    // first.
    void OnPlayGame();
    void OnPlayDemo();
    void OnMore() {}

    MainMenuView* GetView() const { return mView; }

private:
    MainMenuView* mView = nullptr;
    ScreenGlobals mGlobals;
    // The names of the flow's levels, when the menu was given a flow.
    bool mHasFlow = false;
    std::vector<TString> mFlowLevels;
    int mWelcomeSize = 0; // the welcome's own font size, once seen
};
