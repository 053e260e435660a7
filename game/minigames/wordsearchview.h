// WordSearchView: the playing field of the word-search levels ("wsg_"). The
// words of up to three categories are hidden in a board of letters in
// straight lines, forwards, backwards or diagonally; the notepad lists each
// category with its number of words, and the player finds a word by dragging
// across its letters. The board follows from the level's seed alone, so a
// level shows the same board every time it is played.
//
// WordSearchCategory: one category in the notepad, its count and name over
// two columns of word buttons whose names appear one by one.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "game/minigames/minigameview.h"
#include "render/tsprite.h"

class ExtendedText;
class Feedback;
class LetterGrid;
class TTextSprite;

class WordSearchCategory : public TSprite
{
public:
    static const TClassId ClassId;
    static constexpr int kMaxWords = 6;

    // At most six of the words are kept.
    static std::shared_ptr<WordSearchCategory> Create(int layer, const TString& name, const TString* words,
                                                      int count, float width, float height);
    explicit WordSearchCategory(int layer);

    const char* GetClassName() const override { return "WordSearchCategory"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // The first word whose text matches, forwards or reversed and ignoring
    // case, shows its name on a pressed button.
    void MarkFound(const TString& text);
    // Takes the word out and closes the gap; false when it is not held.
    bool RemoveWord(const TString& word);
    // Shows the first hidden name; false when every name shows.
    bool RevealNextWord();
    void RevealAll();
    // Fades the shown names in over 500 ms of game time.
    void Step();

    const TString& GetName() const { return mName; }
    int GetWordCount() const { return mCount; }
    const TString& GetWord(int index) const { return mWords[index]; }
    std::shared_ptr<TSprite> GetButton(int index) const { return mButtons[index]; }
    std::shared_ptr<TTextSprite> GetWordText(int index) const { return mTexts[index]; }
    std::shared_ptr<TTextSprite> GetLabel() const { return mLabel; }

private:
    void Build();
    void WriteLabel();

    TString mName;
    int mCount = 0;
    TString mWords[kMaxWords];
    std::shared_ptr<TSprite> mButtons[kMaxWords];
    std::shared_ptr<TTextSprite> mTexts[kMaxWords];
    std::shared_ptr<TTextSprite> mLabel;
    float mWidth = 0;
    float mHeight = 0;
};

class WordSearchView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static constexpr int kMaxCategories = 3;
    static constexpr int kMaxWords = 20;
    static constexpr int kLayoutAttempts = 11;
    // A found word, or one given up in placing, reads this in the list.
    static constexpr const char* kFound = "_found";
    // The win banner stands above the notepad: the middle of the screen
    // holds the notepad's words with their boxes and the board, and no
    // board the view lays out reaches this high.
    static constexpr float kBannerX = 400.0f;
    static constexpr float kBannerY = 34.0f;

    static TWindow* Create();
    WordSearchView();
    ~WordSearchView() override;

    const char* GetClassName() const override { return "WordSearchView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void BuildView(const TLuaTable* level) override { Load(level); }
    void StepView() override { Step(); }
    bool IsViewFinished() override { return IsDone(); }
    // Every word found, from then through the pause before the banner.
    Outcome GetViewOutcome() const override;
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }

    void Load(const TLuaTable* level);
    void Step();
    // Re-arms the win timer to 1000 ms while playing, so the result follows
    // a second after the win.
    bool IsDone();
    void UseHint();

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseLeave() override { return false; }

    int GetState() const { return mState; }
    int GetWordCount() const { return mWordCount; }
    const TString& GetWord(int index) const { return mWords[index]; }
    int GetCategoryCount() const { return mCategoryCount; }
    std::shared_ptr<WordSearchCategory> GetCategory(int index) const { return mCategories[index]; }
    std::shared_ptr<LetterGrid> GetGrid() const { return mGrid; }
    std::shared_ptr<TSprite> GetRoot() const { return mRoot; }
    std::shared_ptr<Feedback> GetOverlay() const { return mOverlay; }
    std::shared_ptr<ExtendedText> GetBanner() const { return mBanner; }
    int GetWinTimer() const { return mWinTimer; }
    // How many layouts were tried, and whether the board shown is one on
    // which some words could not be placed.
    int GetLayoutAttempts() const { return mAttempts; }
    bool IsFallbackLayout() const { return mFallback; }

private:
    void LoadCategories(const TLuaTable* level);
    void SortWords();
    // False when some word could not be placed; the grid is then neither
    // filled nor shown.
    bool BuildGrid(const TLuaTable* level, int* givenUp);
    bool PlaceWord(const TString& word, int minStep, int maxStep, int* attempt, int* retries);
    bool Fits(const TString& word, int column, int row, int dx, int dy) const;
    void ShowGrid();
    void HandleMouseUp(const TVec2& point);
    void PlayStep();
    void Win();
    void WinStep();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<WordSearchCategory> mCategories[kMaxCategories];
    int mCategoryCount = 0;
    TString mWords[kMaxWords];
    int mWordCount = 0;
    std::shared_ptr<LetterGrid> mGrid;
    std::shared_ptr<TSprite> mNotepad;
    std::shared_ptr<TSprite> mLeftPicture;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<Feedback> mOverlay;
    int mAllFoundDelay = 1000;
    int mState = 0;
    int mWinTimer = 0;
    std::shared_ptr<ExtendedText> mBanner;
    int mAttempts = 0;
    bool mFallback = false;
};
