// MiniGameView: the view window of a mini-game, named "view" among its
// controller's children. It holds the puzzle, the HUD and the tutorial
// overlay; the controller (MiniGame) owns no puzzle logic and reaches the view
// only through these operations. Each game's view maps them onto its own:
// building from the level table, the per-frame step, the outcome, the
// finished and skipped tests, and the HUD whose battery count and power
// reserve the controller records when the level ends.
#pragma once

#include <memory>

#include "base/tvec.h"
#include "ui/twindow.h"

class GameHud;
class TLuaTable;

class MiniGameView : public TWindow
{
public:
    // The kind id of every view; each view class adds its own.
    static const TClassId ClassId;

    ~MiniGameView() override = default;
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    // Builds the puzzle, its HUD and its tutorial overlay from the level's
    // table (null when the level has none); called once by the controller's
    // post-initialisation.
    virtual void BuildView(const TLuaTable* level) = 0;
    // One frame of the puzzle; called by the controller every 16 ms while its
    // layer's clock runs.
    virtual void StepView() = 0;
    // True once the view has entered its end state and its own end timer has
    // run out. Asked once per frame, so a view may re-arm its timer here.
    virtual bool IsViewFinished() = 0;
    // What the player's play has settled of the puzzle, from the action that
    // settles it (the last piece placed, the pour that balances the tank,
    // the hint that sets the last block), not from the end of the animation
    // that follows: nothing the player does afterwards changes it.
    enum class Outcome
    {
        // Still to be played.
        kOpen,
        // Solved, by the player's hand or by a hint.
        kWon,
        // Lost, as the timed puzzle is when its time runs out: its end shows
        // the result screen's lose layout and records nothing.
        kLost,
        // Lost in a way that deals the puzzle afresh (a wrong argument to the
        // persuaded character): no end, nothing of one is recorded.
        kStartsOver,
    };
    virtual Outcome GetViewOutcome() const = 0;
    // True from the moment the outcome is settled until the view goes: from
    // then on the controller neither shows nor takes a skip, which would
    // record a skip of a puzzle already played out, or strand a view that no
    // longer waits for one.
    bool IsViewDecided() const { return GetViewOutcome() != Outcome::kOpen; }
    // True while the player's skip is pending or confirmed: the game state's
    // "minigame_skip" reads "1".
    virtual bool IsViewSkipped() const;
    // The HUD the view shows (null before it is built).
    virtual std::shared_ptr<GameHud> GetViewHud() const = 0;
    // A screen opened over the level (the pause screen, the case file, a
    // dialog) is worked with the game's pointer: the puzzle's own cursor,
    // the hand of a carried piece, gives way to the generic one here. A view
    // whose hold lasts only while the button is down lets go as well, for
    // the release goes to the screen on top.
    virtual void OnViewCovered();
    // The level is on top again with the mouse at `point` (the view's
    // coordinates), where it moved unseen by the view: what follows the
    // mouse comes back under it, with the puzzle's cursor.
    virtual void OnViewUncovered(const TVec2& /*point*/) {}

protected:
    MiniGameView() = default;
};
