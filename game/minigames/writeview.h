// WriteView: the playing field of the story-writing levels ("swg_"). A
// newspaper story is typed on the typewriter; at every blank the typewriter
// stops and the notebook slides in with the answer words in an order fixed
// by the level's name. The word picked is crossed out and typed into the
// blank. A complete story with every word right wins; a wrong word brings the
// editor, who quotes the first wrong word while the wrong words turn red, and
// the player starts over (the right words stay) or skips, which shows the
// correct story before the banner.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "game/minigames/minigameview.h"
#include "game/screens/screenglobals.h"
#include "render/tsprite.h"

class ActionSprite;
class ExtendedText;
class Feedback;
class SpeechBubble;
class TAnimatedSprite;
class WriteFiller;
class WriteStory;
struct TVec2;

class WriteView : public MiniGameView
{
public:
    static const TClassId ClassId;
    // The notebook holds this many words; further answers are left out.
    static constexpr int kMaxAnswers = 15;
    static constexpr int kCorrectStoryTime = 5000;

    enum State
    {
        kPlaying = 0,
        kEditor = 1,
        kWon = 2,
        kCorrectStory = 3
    };

    static TWindow* Create();
    WriteView();
    ~WriteView() override;

    const char* GetClassName() const override { return "WriteView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void BuildView(const TLuaTable* level) override { Load(level); }
    void StepView() override { Step(); }
    bool IsViewFinished() override { return IsDone(); }
    // The last word is right: the typewriter finishes a won story.
    Outcome GetViewOutcome() const override;
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }

    void Load(const TLuaTable* level);
    void Step();
    bool IsDone() const { return mState == kWon && mWinTime <= 0; }
    bool IsSkipped() const { return IsViewSkipped(); }
    // Starts over keeping the right words (the reset button).
    void Reset();
    // Launches the next level at once.
    void OnSkipClick();
    void UseHint();
    // The HUD's hint button: the hint while the typewriter waits at a blank,
    // else only the hint's charge back.
    void OnHintButton();

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override { return false; }

    int GetState() const { return mState; }
    int GetAnswerCount() const { return mCount; }
    const TString& GetCorrectWord(int i) const { return mCorrect[i]; }
    const TString& GetPlayerWord(int i) const { return mPlayer[i]; }
    std::shared_ptr<WriteFiller> GetEntry(int i) const { return mEntries[i]; }
    std::shared_ptr<TAnimatedSprite> GetCrossout(int i) const { return mCrossouts[i]; }
    bool IsEntryUsed(int i) const;
    std::shared_ptr<WriteStory> GetStory() const { return mStory; }
    std::shared_ptr<TSprite> GetNotebook() const { return mNotebook; }
    std::shared_ptr<ActionSprite> GetEditor() const { return mEditor; }
    std::shared_ptr<SpeechBubble> GetBubble() const { return mBubble; }
    std::shared_ptr<ExtendedText> GetBanner() const { return mBanner; }
    std::shared_ptr<Feedback> GetOverlay() const { return mOverlay; }
    int GetEditorTime() const { return mEditorTime; }
    int GetCorrectTime() const { return mCorrectTime; }
    int GetWinTime() const { return mWinTime; }
    int GetHintCount() const { return mHintCount; }

    // As at the start of the program: the notebook's slide sound plays again.
    static void ForgetSlideSound();

private:
    void LayNotebookWords();
    void StopCrossouts();
    void StepPlaying();
    void SlideNotebook();
    void PickWord(const TVec2& point);
    void HoverWords(const TVec2& point);
    void EnterEditor();
    void EnterCorrectStory();
    void Win();
    void ShowEditorBubble(const TString& text);
    bool AllRight() const;
    // Shows or hides a window below the view by name.
    void ShowWindow(const char* name, bool shown);

    ScreenGlobals mGlobals;
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<WriteStory> mStory;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<Feedback> mOverlay;
    std::shared_ptr<TSprite> mTypewriter;
    std::shared_ptr<TSprite> mNotebook;
    std::shared_ptr<ActionSprite> mEditor;
    std::shared_ptr<SpeechBubble> mBubble;
    int mCount = 0;
    TString mCorrect[kMaxAnswers];
    TString mPlayer[kMaxAnswers];
    std::shared_ptr<WriteFiller> mEntries[kMaxAnswers];
    std::shared_ptr<TAnimatedSprite> mCrossouts[kMaxAnswers];
    TString mEditorText;
    TString mComment;
    int mState = kPlaying;
    int mEditorTime = 0;
    int mCorrectTime = 0;
    int mWinTime = 0;
    int mHintCount = 0;
    std::shared_ptr<ExtendedText> mBanner;
};
