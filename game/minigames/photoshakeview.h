// PhotoShakeView: the darkroom's agitation puzzle of the "pd2_" levels, the
// view of PhotoShakeGame. A pattern picture shows the path along which the
// developing bottle must be agitated. Pressing the bottle starts an
// agitation: the pointer jumps to the path's start, the bottle follows it at
// half opacity while the button is held, and every pointer position samples
// a hidden colour-coded mask of the same pattern. Blue starts recording,
// green, yellow, magenta, cyan and black are checkpoints, white is off the
// path; red judges the attempt, which succeeds when at least 90 % of the
// samples lay on the path and every checkpoint was touched. Each success
// loads the next pattern; "minshake" successes win (none needed wins at
// once), and the clock ("shaketime", started by the first recorded attempt)
// running out ends the puzzle unsolved, without the win banner. The
// controller tells the two apart by "minigame_won".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"
#include "game/minigames/puzzlesupport.h"

class ExtendedText;
class GameHud;
class PhotoShakeFeedback;
class TSprite;
class TTextSprite;
class TTexture;

class PhotoShakeView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxPatterns = 20;
    static constexpr int kRingSize = 3660;
    static constexpr int kCheckpoints = 5;
    static constexpr int kPassPercent = 90;
    static constexpr int kHudLayer = 99;
    static constexpr int kBannerLayer = 1000;
    static constexpr int kFadeDelay = 500;
    static constexpr float kFadePerMs = 0.0015f;
    static constexpr int kFinishDelay = 1000;
    // Where an agitation puts the pointer: the start of every path.
    static constexpr float kStartX = 407.0f;
    static constexpr float kStartY = 391.0f;
    static constexpr float kBottleX = 400.0f;
    static constexpr float kBottleY = 450.0f;
    static constexpr float kShakingAlpha = 0.5f;

    // Mask colours, ARGB, compared exactly.
    static constexpr uint32_t kStart = 0xFF0000FFu;
    static constexpr uint32_t kEnd = 0xFFFF0000u;
    static constexpr uint32_t kOffPath = 0xFFFFFFFFu;
    static constexpr uint32_t kCheckpointColours[kCheckpoints] = {0xFF00FF00u, 0xFFFFFF00u, 0xFFFF00FFu,
                                                                  0xFF00FFFFu, 0xFF000000u};

    struct PatternEntry
    {
        TString map;
        TString ui;
        TString over;
        std::shared_ptr<TTexture> mask;
        // The mask's colours as ARGB, row by row, read once when the pattern
        // loads: locking a surface kept in another format converts the whole
        // picture and writes it back, far too slow for every pointer move.
        std::vector<uint32_t> maskColours;
        int maskWidth = 0;
        int maskHeight = 0;
        std::shared_ptr<TSprite> uiSprite;
        std::shared_ptr<TSprite> overSprite;
    };

    PhotoShakeView();
    ~PhotoShakeView() override;
    const char* GetClassName() const override { return "PhotoShakeView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Advance(); }
    bool IsViewFinished() override { return IsFinished(); }
    // Won from the agitation (or the hint) that completes the last pattern
    // needed, before the next frame announces it; lost once out of time.
    Outcome GetViewOutcome() const override;
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }
    // An agitation lasts while the button is held; the release goes to the
    // screen on top, so the agitation ends as when the mouse leaves.
    void OnViewCovered() override;

    void Build(const TLuaTable* level);
    void Advance();
    // In play it re-arms the finishing countdown and answers false.
    bool IsFinished();

    void LoadPattern(int index);
    void UnloadPattern(int index);
    void StartShaking();
    void StopShaking();
    void ResetSamples();
    // One pointer position during an agitation.
    void Sample(const TVec2& point);
    // The mask's colour under the point; white (off the path) outside it.
    uint32_t GetMaskPixel(const TVec2& point) const;
    // Of the samples recorded, the share on the path, in per cent; 0 when
    // there is nothing to divide by.
    int PercentOnPath() const;
    void CompletePattern();
    void UseHint();
    static bool IsPathColour(uint32_t colour);

    int GetState() const { return mState; }
    int GetMinShake() const { return mMinShake; }
    int GetProgress() const { return mProgress; }
    int GetTimeLeft() const { return mTimeLeft; }
    int GetPatternCount() const { return static_cast<int>(mPatterns.size()); }
    const PatternEntry& GetPattern(int index) const { return mPatterns[index]; }
    int GetCurrentPattern() const { return mCurrent; }
    int GetSampleCount() const { return mSampleCount; }
    uint32_t GetSample(int index) const { return mRing[index]; }
    uint32_t GetStartColour() const { return mStartColour; }
    bool GetCheckpoint(int index) const { return mCheckpoints[index]; }
    bool IsShaking() const { return mShaking; }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetFinishCountdown() const { return mEnding.GetCountdown(); }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TSprite>& GetBottle() const { return mBottle; }
    const std::shared_ptr<TTextSprite>& GetTimeText() const { return mTimeText; }
    const std::shared_ptr<TTextSprite>& GetProgressText() const { return mProgressText; }
    const std::shared_ptr<PhotoShakeFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mEnding.GetBanner(); }

    // For tests: the ring as if that many samples had been recorded.
    void SetSampleCount(int count) { mSampleCount = count; }

private:
    void BuildHud(const TLuaTable* level);
    void ReadPatterns(const TLuaTable* level);
    void UpdateFrame();
    void UpdateTimer(int ms);
    void UpdateTimeText();
    void UpdateProgressText();
    void FadeInPattern(int ms);
    void UpdateFinishing();
    // The end of play: a win shows the banner and plays the win sound; a
    // time-out ends quietly, and the controller shows the loss.
    void Finish(bool won);
    // The mask's pixels into the pattern, from its "?slow" surface.
    static void ReadMask(PatternEntry& pattern);
    // The current pattern's path picture shown or its plain one.
    void ShowOnPath(bool on);
    PatternEntry* Current();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<PhotoShakeFeedback> mFeedback;
    std::shared_ptr<TTextSprite> mTimeText;
    std::shared_ptr<TTextSprite> mProgressText;
    std::shared_ptr<TSprite> mBottle;
    int mState = 0;
    int mMinShake = 0;
    int mProgress = 0;
    int mTimeLeft = 0;
    int mShakeTime = 0;
    std::vector<PatternEntry> mPatterns;
    int mCurrent = 0;
    int mFadeDelay = 0;
    std::vector<uint32_t> mRing;
    int mSampleCount = 0;
    uint32_t mStartColour = kOffPath;
    bool mCheckpoints[kCheckpoints] = {};
    bool mShaking = false;
    TVec2 mLast{-1.0f, -1.0f};
    int mHintsUsed = 0;
    PuzzleSupport::WinEnding mEnding;
};
