// GameHud: the bar along the bottom of the screen in every playing view: the
// heroine's portrait with its eye animation, an instruction line, a timer,
// seven buttons (menu, map, case file and two pairs of tabs), the hint button
// with its power-reserve gauge, the battery button, the bell counter, a score
// bar and a top bar of progress figures. It is a sprite, not a window: its
// view adds it to its sprite tree, calls Update once per frame and forwards
// mouse events, and the HUD answers with codes naming the control used:
// 0 to 6 the buttons, 9 the portrait, 10 the hint, 11 the battery, -1 none.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class Battery;
class BellBar;
class HintButton;
class HudButton;
class ProgressBar;
class ScoreBar;
class TAnimatedSprite;
class TClock;
class TTextSprite;

class GameHud : public TSprite
{
public:
    static const TClassId ClassId;

    enum
    {
        kButtonMenu = 0,
        kButtonMap = 1,
        kButtonList = 2,
        kButtonInventory = 3,
        kButtonRecap = 4,
        kButtonChapter = 5,
        kButtonGame = 6,
        kButtonCount = 7,
        kCodePortrait = 9,
        kCodeHint = 10,
        kCodeBattery = 11,
        kCodeNone = -1
    };
    static constexpr int kReserveCells = 5;
    static constexpr float kMaxReserve = 5.0f;

    // The HUD's animations run on the clock.
    static std::shared_ptr<GameHud> Create(int layer, TClock* clock);

    explicit GameHud(int layer);
    ~GameHud() override;

    const char* GetClassName() const override { return "GameHud"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    // A hit on the bell bar, hint, background, portrait, eyes or a button.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    // Once per frame, by game frame time.
    void Update();

    // Points in the HUD's parent's coordinates; the answers are the codes
    // above (a move answers whether the mouse is over the HUD).
    int OnMouseDown(const TVec2& point);
    bool OnMouseMove(const TVec2& point);
    int OnMouseUp(const TVec2& point);

    // Fills the hint from a battery, or plays the error sound when the hint
    // is full or no battery is left.
    void UseBattery();
    void EnableHint(bool enable);
    void EnableBattery(bool enable);
    // Below 1 the hint goes to its disabled state, which empties it and
    // starts its recharge from 0.
    void SetHintCharge(float charge);
    float GetHintCharge() const;
    void SetHintMeter(float level);
    // -1 turns the recharge off.
    void SetHintRechargeTime(int ms);
    void SetBatteryCount(int count);
    int GetBatteryCount() const;
    void CollectBattery(int index, const TString& scene);
    // In full hints, clamped to 0 to 5; the gauge follows in Update.
    void SetPowerReserve(float reserve);
    float GetPowerReserve() const { return mReserveTarget; }
    float GetReserveShown() const { return mReserveShown; }

    void CollectBell(int index, const TString& scene);
    void RestoreBell(int index, const TString& scene);
    void SetBellsComplete();
    void ResetBells();
    void MarkAllBellsFound();
    void CommitBells() {}

    // The text for the label, or the key itself when the table has none.
    void SetInstruction(const TString& key);
    // Relabels the list tab: "<list text> (n)".
    void SetListCount(int n);
    void SetTime(int ms);
    // Needs the score bar (ShowScoreBar).
    void SetScore(int score);
    // Makes the score bar on first use and shows or hides it. It is kept
    // and updated but not drawn with the HUD.
    void ShowScoreBar(bool show);
    void SetButtonState(int index, int state);
    void SetButtonSticky(int index, int sticky);
    // Freezing shows the eyes' first frame and pauses them.
    void AnimateEyes(bool freeze);
    void SetPortraitVisible(bool visible);
    void SetTimerVisible(bool visible);
    void SetBellBarVisible(bool visible);
    // The hint button together with its reserve gauge.
    void SetHintVisible(bool visible);
    void SetTopBarVisible(bool visible);
    // The top bar's figures read again from the profile (activities, chapters
    // done, bells), for a screen that changed them after the HUD was built.
    void RefreshTopBar();
    void NoOpSetter(bool) {}

    // "MM : SS", minutes capped at 99; "NEGATIVE" below 0.
    static TString FormatTime(int ms);

    std::shared_ptr<HudButton> GetButton(int index) const;
    std::shared_ptr<HintButton> GetHint() const { return mHint; }
    std::shared_ptr<Battery> GetBattery() const { return mBattery; }
    std::shared_ptr<BellBar> GetBellBar() const { return mBellBar; }
    std::shared_ptr<ScoreBar> GetScoreBar() const { return mScoreBar; }
    std::shared_ptr<ProgressBar> GetReserveCell(int index) const;
    std::shared_ptr<TTextSprite> GetInstruction() const { return mInstruction; }
    std::shared_ptr<TTextSprite> GetTimerText() const { return mTimerText; }
    std::shared_ptr<TSprite> GetTimerPlate() const { return mTimerPlate; }
    std::shared_ptr<TSprite> GetTopBar() const { return mTopBar; }
    std::shared_ptr<TTextSprite> GetTopBarText(int index) const;
    std::shared_ptr<TSprite> GetPortrait() const { return mPortrait; }
    std::shared_ptr<TSprite> GetBackground() const { return mBackground; }
    std::shared_ptr<TAnimatedSprite> GetEyes() const { return mEyes; }

private:
    void Build();
    void BuildButtons();
    void BuildReserve();
    void BuildTopBar();
    // Moves the gauge towards the target by rate per ms and fills the cells.
    void AnimateReserve(float rate);
    void DrainReserve();
    void SlideTopBar();

    std::shared_ptr<TSprite> mBackground;
    std::shared_ptr<TTextSprite> mInstruction;
    std::shared_ptr<TTextSprite> mTimerText;
    std::shared_ptr<TSprite> mTimerPlate;
    std::shared_ptr<TAnimatedSprite> mEyes;
    std::shared_ptr<TSprite> mPortrait;
    std::shared_ptr<HudButton> mButtons[kButtonCount];
    TClock* mClock = nullptr;
    std::shared_ptr<HintButton> mHint;
    std::shared_ptr<BellBar> mBellBar;
    std::shared_ptr<ScoreBar> mScoreBar;
    std::shared_ptr<ProgressBar> mCells[kReserveCells];
    float mReserveShown = 0.0f;
    float mReserveTarget = 0.0f;
    std::shared_ptr<Battery> mBattery;
    std::shared_ptr<TSprite> mTopBar;
    std::shared_ptr<TTextSprite> mTopBarTexts[3];
    float mTopBarHeight = 0.0f;
};
