// What the assembly, persuasion and torn-picture views share: their HUD set
// up and its button dispatch, the win banner that zooms in over the puzzle,
// the game-state counters they write, the game's uniform random numbers and
// the two mouse cursors of the carrying puzzles.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"

class ExtendedText;
class Feedback;
class GameHud;
class HudPopup;
class TClock;
class TLuaTable;
class TSprite;
class TWindow;

namespace PuzzleSupport
{
// The clock of the view's layer (null outside a layer).
TClock* LayerClock(TWindow* view);
// The level's "bgimage" centred on the screen at layer 0, added to the root.
void AddBackground(TSprite& root, const TLuaTable* level);
// The tutorial overlay on the clock, started with the level's "tutorialid"
// and its level thought, added to the root.
void StartOverlay(TSprite& root, const std::shared_ptr<Feedback>& overlay, TClock* clock, const TLuaTable* level);

// The end of a solved puzzle: the win banner zooms in while a countdown of
// real time runs out.
class WinEnding
{
public:
    // The banner of the layer into the root, the skip button hidden; unless
    // quiet (a skipped puzzle) the banner is baked and the win sound plays.
    void Start(TSprite& root, int layer, int countdown, bool quiet, TWindow* view);
    // One frame of real time.
    void Step();
    void Arm(int countdown) { mCountdown = countdown; }
    bool IsOver() const { return mCountdown <= 0; }
    int GetCountdown() const { return mCountdown; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mBanner; }

private:
    std::shared_ptr<ExtendedText> mBanner;
    int mCountdown = 0;
};

// A button of a story popup: its four pictures and its place.
struct PopupButton
{
    TString images[4]; // normal, pressed, hover, disabled
    float x = 0.0f;
    float y = 0.0f;
};

// One entry of a level's "triggers": a story popup with its picture,
// caption, the speech the overlay says, its close button and more buttons.
struct PopupTrigger
{
    TString type, object, bg, speech, subtitle;
    float x = 0.0f;
    float y = 0.0f;
    PopupButton close;
    std::vector<PopupButton> buttons;
};

// The level's "triggers" in order (none without the key).
std::vector<PopupTrigger> ReadPopupTriggers(const TLuaTable* level);
// The trigger's popup over the "ui/hiddenobject/popup/border" frame, at its
// place, with its close button first and then its other buttons.
std::shared_ptr<HudPopup> MakeTriggerPopup(const PopupTrigger& trigger, int layer);

// The win banner's full size is reached after this many ms of zooming.
constexpr float kBannerZoomMs = 1500.0f;

// A HUD of the layer on the clock: the list and inventory tabs hidden, the
// menu button shown, the map button shown only when the level has a parent,
// and the level's instruction.
std::shared_ptr<GameHud> MakeHud(int layer, TClock* clock, const TString& instruction);

// For a puzzle whose pieces reach down into the band of the HUD's bar: the
// bar is drawn by the root instead, at layer 0 after what the root holds so
// far, and the HUD's own bar is hidden. What the root draws after it stands
// over the bar, and the HUD draws only its controls over the puzzle.
// Returns the bar the root draws (null when the HUD has none).
std::shared_ptr<TSprite> PutHudBarUnder(TSprite& root, GameHud& hud);

// What a released HUD control does in a puzzle view: pause screen, parent
// level, case file, the overlay's previous message, the puzzle's own hint,
// a battery. Other codes do nothing.
void RunHudCode(TWindow* view, GameHud& hud, Feedback* feedback, int code, const std::function<void()>& hint);

// The yellow "win_game_congratulations" banner of the layer at (400, 300),
// at scale 0.
std::shared_ptr<ExtendedText> MakeWinBanner(int layer);
// Grows the banner's scale by ms / 1500, up to 1.
void ZoomBanner(ExtendedText& banner, int ms);
float BannerScale(const ExtendedText& banner);

// Game-state access that does nothing without a game state.
TString GetKey(const char* key);
void SetKey(const char* key, int value);
// "++name": one more on the counter.
void CountKey(const char* counter);
// "minigame_idletime" grown by the game frame time.
void AddIdleTime();

// The game's generator, reseeded, as a uniform number in [0, 1).
double Uniform();
// floor(n x Uniform()).
int RandomBelow(int n);

// Hides the controller's skip button: the window "skip" inside the view, or
// beside it, where the shared screen script puts it. Every mini-game view
// hides the button through this one search.
void HideSkip(TWindow* view);

void SetGenericCursor();
void SetHandCursor();
// After a screen on top closed: the carried piece (null when none is
// carried) comes back under the mouse at the point, and with it the hand
// cursor when the puzzle shows the hand while carrying.
void BringBackCarried(TSprite* piece, const TVec2& point, bool hand);
} // namespace PuzzleSupport
