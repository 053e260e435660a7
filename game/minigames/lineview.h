// LineView: the persuasion puzzle of the "plg_" levels, the view of LineGame.
// Up to nine arguments stand in speech bubbles at the start points of lines
// drawn across the picture; each line leads to the character's reply. The
// arguments are dealt to the lines at random each time the level starts.
// Pressing an argument commits the choice: the character answers, and 2.5 s
// later the puzzle is won, or, after a wrong argument, starts again with a
// new deal.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"

class ExtendedText;
class GameHud;
class LineFeedback;
class SpeechBubble;
class TSprite;

class LineView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxPairs = 9;
    static constexpr int kHudLayer = 99;
    static constexpr int kSpeechLayer = 100;
    static constexpr int kBannerLayer = 1000;
    // How long the character's answer shows before the puzzle moves on.
    static constexpr int kSpeechDelay = 2500;
    static constexpr int kFinishDelay = 1000;
    static constexpr int kUnbakedFinishDelay = 500;

    enum State
    {
        kPlaying = 0,
        kFinished = 1,
        kAnswered = 2
    };

    struct Pair
    {
        TVec2 end;
        TVec2 start;
        std::shared_ptr<TSprite> path;
    };
    // An argument or a reply: the pair it stands at and its bubble.
    struct Bubble
    {
        int pair = 0;
        std::shared_ptr<SpeechBubble> bubble;
    };

    LineView();
    ~LineView() override;
    const char* GetClassName() const override { return "LineView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override { return false; }

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Update(); }
    bool IsViewFinished() override { return IsFinished(); }
    // The argument chosen decides it: the answer wins, any other deals the
    // arguments afresh once the character has spoken.
    Outcome GetViewOutcome() const override
    {
        if (mState == kPlaying)
            return Outcome::kOpen;
        return mChosen == mAnswer ? Outcome::kWon : Outcome::kStartsOver;
    }
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }

    void Build(const TLuaTable* level);
    void BuildPairs(const TLuaTable* level);
    bool Update() override;
    bool IsFinished() const { return mState == kFinished && mFinishCountdown <= 0; }
    void UseHint();
    // A random order of 0 .. count - 1.
    static std::vector<int> Shuffle(int count);

    int GetState() const { return mState; }
    int GetPairCount() const { return static_cast<int>(mPairs.size()); }
    const Pair& GetPair(int index) const { return mPairs[index]; }
    const Bubble& GetArgument(int index) const { return mArguments[index]; }
    const Bubble& GetReply(int index) const { return mReplies[index]; }
    int GetAnswer() const { return mAnswer; }
    int GetChosen() const { return mChosen; }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetSpeechDelay() const { return mSpeechDelay; }
    int GetFinishCountdown() const { return mFinishCountdown; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TSprite>& GetCharacter() const { return mCharacter; }
    const std::shared_ptr<SpeechBubble>& GetSpeech() const { return mSpeech; }
    const std::shared_ptr<LineFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mBanner; }

private:
    // The character answers the chosen argument.
    void Speak();
    void HideArgument(int index);
    void AnnounceWin();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<LineFeedback> mFeedback;
    std::shared_ptr<TSprite> mBackground;
    std::shared_ptr<TSprite> mCharacter;
    std::shared_ptr<TSprite> mPuzzleImage;
    TVec2 mImagePosition;
    std::vector<Pair> mPairs;
    std::vector<Bubble> mArguments;
    std::vector<Bubble> mReplies;
    int mAnswer = 0;
    int mChosen = -1;
    int mHintsUsed = 0;
    int mState = kPlaying;
    int mSpeechDelay = 0;
    // The relaunch after a wrong argument is asked for once.
    bool mRelaunched = false;
    int mFinishCountdown = 0;
    std::shared_ptr<ExtendedText> mBanner;
    std::shared_ptr<SpeechBubble> mSpeech;
    TString mWinSpeech;
    TString mLoseSpeech;
};
