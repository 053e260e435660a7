/*
 * Builds a letter board from the level's word lists and lets the player find the words by dragging
 * over it. Load tries layouts in a loop: LoadCategories reads the words afresh, SortWords puts the
 * longest first and BuildGrid places them, until a layout holds them all or the best incomplete
 * one is kept. The array mWords is the shared record of progress: an entry set to kFound is done,
 * whether it was found or given up. HandleMouseUp marks entries, PlayStep notices when none is
 * left and after a delay calls Win, and from then on WinStep and IsDone run out the end timer.
 */
#include "game/minigames/wordsearchview.h"

#include <algorithm>
#include <cmath>

#include "app/tgamestate.h"
#include "base/log.h"
#include "base/trandom.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/lettergrid.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/puzzlesupport.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"

namespace
{
const char kFont[] = "fonts/dialogfont.mvec";
const float kCategoryWidth = 220;
const float kCategoryHeight = 70;
// The board is centred on an area of 10 x 18 cells whose first cell is here.
const int kAreaColumns = 10;
const int kAreaRows = 18;
const float kAreaLeft = 520;
const float kAreaTop = 130;
// Cells are square, in pixels; BuildGrid centres the board with half of this, 10.5.
const int kCellSize = 21;
const int kMinSide = 7;
// A word that does not fit is tried again this many times before it is given
// up.
const int kRetries = 100;

TString Lower(const TString& text)
{
    TString out = text;
    out.ToLower();
    return out;
}

TString Reversed(const TString& text)
{
    TString out;
    for (int i = text.Length() - 1; i >= 0; --i)
        out += text.At(i);
    return out;
}

// Whether the selected text spells the word, either way, ignoring case.
bool Spells(const TString& text, const TString& word)
{
    // Both sides are lowered first, so a stroke drawn backwards over "Cat" gives "tac" and still
    // matches.
    const TString lower = Lower(text);
    const TString target = Lower(word);
    return lower == target || Reversed(lower) == target;
}

TGameState* State()
{
    return TGameState::Get();
}

void Count(const char* key)
{
    // Without a game state the event is simply not counted.
    if (TGameState* state = State())
        state->SetState(TString("++") + key, TString());
}
} // namespace

// Each id is the address of its own static member, which no other object shares.
const TClassId WordSearchCategory::ClassId = &WordSearchCategory::ClassId;
const TClassId WordSearchView::ClassId = &WordSearchView::ClassId;

// ---------------------------------------------------------------------------
// WordSearchCategory

std::shared_ptr<WordSearchCategory> WordSearchCategory::Create(int layer, const TString& name,
                                                               const TString* words, int count, float width,
                                                               float height)
{
    auto category = std::make_shared<WordSearchCategory>(layer);
    category->mName = name;
    // The word arrays have room for kMaxWords, so a longer list is cut and logged; a negative
    // count becomes 0.
    if (count > kMaxWords)
    {
        WriteLog("WordSearchCategory: \"%s\" keeps %d of its %d words", name.CStr(), kMaxWords, count);
        count = kMaxWords;
    }
    category->mCount = count < 0 ? 0 : count;
    for (int i = 0; i < category->mCount; ++i)
        category->mWords[i] = words[i];
    category->mWidth = width;
    category->mHeight = height;
    // Build reads the words, the count and the size, so it must run after they are set.
    category->Build();
    return category;
}

WordSearchCategory::WordSearchCategory(int layer) : TSprite(layer) {}

void WordSearchCategory::Build()
{
    // With the view's height of 70 a quarter is 17 px: the label is 34 px high and the rows are 19
    // px apart, at y = 20, 39 and 58.
    const int quarter = static_cast<int>(std::floor(mHeight * 0.25f));
    // Rounded up, so an odd word goes to the left column: 5 words make 3 rows on the left and 2 on
    // the right.
    const int rows = (mCount + 1) / 2;
    mLabel = TTextSprite::Create(static_cast<unsigned>(mWidth), static_cast<unsigned>(2 * quarter), 4, kFont,
                                 quarter - 1, TVec4(0, 0, 0, 1), 0);
    mLabel->SetPosition(-20, -5);
    AddChild(mLabel);
    WriteLabel();
    std::shared_ptr<TTexture> up = TTexture::Get("ui/common/buttons/ws_up", 0);
    for (int i = 0; i < mCount; ++i)
    {
        const float x = i < rows ? 0.0f : mWidth * 0.5f + 8;
        const float y = static_cast<float>((i % rows) * (quarter + 2) + 20);
        mButtons[i] = TSprite::Create(0, up);
        mButtons[i]->SetAlpha(1.0f);
        mButtons[i]->GetSpec().mMatrix.ScaleUniform(0.5f);
        mButtons[i]->SetPosition(x, y);
        AddChild(mButtons[i]);
        mTexts[i] =
            TTextSprite::Create(110, static_cast<unsigned>(quarter), 4, kFont, quarter, TVec4(0, 0, 0, 1), 0);
        mTexts[i]->SetText(mWords[i]);
        // A word starts hidden and at alpha 0. Revealing it only sets it visible; Step then fades
        // it in.
        mTexts[i]->SetAlpha(0.0f);
        mTexts[i]->SetVisible(false);
        mTexts[i]->SetPosition(x + 10, y);
        AddChild(mTexts[i]);
    }
}

void WordSearchCategory::WriteLabel()
{
    // The count goes through the game state, which formats the number.
    TString count = TString::Format("%d", mCount);
    if (TGameState* state = State())
    {
        state->SetState("wordsearch_num_word", mCount);
        count = state->GetState("wordsearch_num_word");
    }
    mLabel->SetText(count + " " + mName);
}

// Takes the text as it was selected, in either direction and any case. The first word that matches
// gets the pressed button picture and its text is shown; a category without the word is left
// unchanged.
void WordSearchCategory::MarkFound(const TString& text)
{
    for (int i = 0; i < mCount; ++i)
    {
        if (!Spells(text, mWords[i]))
            continue;
        mButtons[i]->SetTexture(TTexture::Get("ui/common/buttons/ws_down", 0));
        mTexts[i]->SetVisible(true);
        return;
    }
}

// Takes out a word that found no room on the board, so the player is not asked for it. The
// comparison is exact, because the word comes from this same list. Returns false when the word is
// not here, which sends BuildGrid on to the next category.
bool WordSearchCategory::RemoveWord(const TString& word)
{
    int index = -1;
    for (int i = 0; i < mCount && index < 0; ++i)
        if (mWords[i] == word)
            index = i;
    if (index < 0)
        return false;
    // Later words move up one row, but visibility stays with the row: when the first word goes,
    // the second one takes over the row already shown.
    for (int i = index; i + 1 < mCount; ++i)
    {
        mWords[i] = mWords[i + 1];
        mTexts[i]->SetText(mWords[i]);
    }
    --mCount;
    mWords[mCount] = TString();
    // The last row has become empty and is hidden; the rows left keep their positions.
    mButtons[mCount]->SetVisible(false);
    mTexts[mCount]->SetVisible(false);
    if (mCount == 0)
        SetVisible(false);
    WriteLabel();
    return true;
}

// Shows the first word that is still hidden and returns false when none is. LoadCategories calls
// it once per category, so each list starts with one word readable.
bool WordSearchCategory::RevealNextWord()
{
    for (int i = 0; i < mCount; ++i)
    {
        if (!mTexts[i]->IsVisible())
        {
            mTexts[i]->SetVisible(true);
            return true;
        }
    }
    return false;
}

void WordSearchCategory::RevealAll()
{
    for (int i = 0; i < mCount; ++i)
        mTexts[i]->SetVisible(true);
}

void WordSearchCategory::Step()
{
    // 0.002 per millisecond takes a word from alpha 0 to 1 in 500 ms; a frame of 20 ms adds 0.04.
    const float gain = static_cast<float>(GameFrameTime()) * 0.002f;
    for (int i = 0; i < mCount; ++i)
    {
        TTextSprite& text = *mTexts[i];
        if (!text.IsVisible() || text.GetSpec().mAlpha >= 1.0f)
            continue;
        const float alpha = text.GetSpec().mAlpha + gain;
        text.SetAlpha(alpha > 1.0f ? 1.0f : alpha);
    }
}

// ---------------------------------------------------------------------------
// WordSearchView

TWindow* WordSearchView::Create()
{
    return new WordSearchView;
}

WordSearchView::WordSearchView() : mRoot(TSprite::Create(0)) {}

WordSearchView::~WordSearchView() = default;

void WordSearchView::Load(const TLuaTable* level)
{
    TModalWindow* layer = GetModalParent();
    // Without a modal parent the HUD and the overlay get a null clock.
    TClock* clock = layer ? &layer->GetClock() : nullptr;

    mNotepad = TSprite::Create(0, TTexture::Get("ui/wordsearch/notepad", 0));
    mNotepad->SetPosition(474, 300);
    mRoot->AddChild(mNotepad);
    const TString left = level ? level->GetString("leftimage") : TString();
    mLeftPicture = TSprite::Create(0, left.Length() > 0 ? TTexture::Get(left, 0) : nullptr);
    mLeftPicture->SetPosition(75, 326);
    mRoot->AddChild(mLeftPicture);

    mHud = GameHud::Create(3, clock);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    // The map button appears only for a level that has a parent.
    LevelManager* levels = LevelManager::Get();
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    mHud->SetPortraitVisible(true);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);

    // The whole board, its random letters included, follows from the seed.
    const TString seedLabel = level ? level->GetString("randseed") : TString();
    const int seed = GameText(seedLabel).ToInt();
    if (Settings* settings = Settings::Get())
        settings->GetRandom(true).Seed(static_cast<uint32_t>(seed));

    // A layout on which some word could not be placed is only kept to be
    // shown when no layout places them all: the one that lost the fewest.
    std::shared_ptr<LetterGrid> bestGrid;
    std::shared_ptr<WordSearchCategory> bestCategories[kMaxCategories];
    TString bestWords[kMaxWords];
    int bestGivenUp = -1;
    bool placed = false;
    for (mAttempts = 1; mAttempts <= kLayoutAttempts; ++mAttempts)
    {
        // A failed attempt has removed words from the categories and marked them in mWords, so
        // both are rebuilt from the level before the next try.
        LoadCategories(level);
        SortWords();
        int givenUp = 0;
        if (BuildGrid(level, &givenUp))
        {
            placed = true;
            break;
        }
        // The strict comparison keeps the earlier of two layouts that lost equally many words.
        if (bestGivenUp < 0 || givenUp < bestGivenUp)
        {
            bestGivenUp = givenUp;
            bestGrid = mGrid;
            // Holding the pointers is enough to keep this layout: LoadCategories and BuildGrid
            // make new sprites for the next attempt and do not change these. The words are copied
            // by value, because mWords itself is overwritten.
            for (int i = 0; i < kMaxCategories; ++i)
                bestCategories[i] = mCategories[i];
            for (int i = 0; i < kMaxWords; ++i)
                bestWords[i] = mWords[i];
        }
    }
    if (!placed)
    {
        // The loop left the counter one past the limit.
        mAttempts = kLayoutAttempts;
        mFallback = true;
        WriteLog("WordSearchView: no layout placed every word; the board that lost %d keeps the rest",
                 bestGivenUp);
        // The sprites of the last attempt are still in the tree and are exchanged for the saved
        // ones. If the last attempt was also the best, the same sprites are taken out and put
        // back.
        for (int i = 0; i < kMaxCategories; ++i)
        {
            if (mCategories[i])
                mRoot->RemoveChild(mCategories[i]);
            mCategories[i] = bestCategories[i];
            if (mCategories[i])
                mRoot->AddChild(mCategories[i]);
        }
        for (int i = 0; i < kMaxWords; ++i)
            mWords[i] = bestWords[i];
        mGrid = bestGrid;
        // BuildGrid shows only a complete board, so the fallback board is filled with letters and
        // added here.
        ShowGrid();
    }

    mOverlay = WordSearchFeedback::Create(MiniGameFeedbackLayer::kWordSearch);
    mOverlay->SetClock(clock);
    mOverlay->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mOverlay);
    mState = 0;
}

// Reads the categories and makes their sprites, replacing those of an earlier attempt. The words
// go both into the category and into the flat list mWords, which have to stay in step for
// RemoveWord to find a word again.
void WordSearchView::LoadCategories(const TLuaTable* level)
{
    std::unique_ptr<TLuaTable> categories = level ? level->GetTable("categories") : nullptr;
    const int count = MiniGameListCount(categories.get(), kMaxCategories, "categories");
    mCategoryCount = count;
    mWordCount = 0;
    for (int c = 0; c < count; ++c)
    {
        // Lua lists count from 1, the arrays here from 0.
        std::unique_ptr<TLuaTable> category = categories->GetTableAt(c + 1);
        const TString name = GameText(category ? category->GetString("name") : TString());
        std::unique_ptr<TLuaTable> words = category ? category->GetTable("words") : nullptr;
        if (mCategories[c])
        {
            mRoot->RemoveChild(mCategories[c]);
            mCategories[c].reset();
        }
        // A category without its word list gets no sprite.
        if (!words)
            continue;
        const int n = MiniGameListCount(words.get(), WordSearchCategory::kMaxWords, "words");
        // The list may be shorter than the category's limit allows, since all categories share the
        // kMaxWords places of mWords.
        int keep = n;
        if (keep > kMaxWords - mWordCount)
            keep = kMaxWords - mWordCount;
        if (keep < n)
            WriteLog("WordSearchView: category %d keeps %d of its %d words", c + 1, keep, n);
        TString texts[WordSearchCategory::kMaxWords];
        for (int i = 0; i < keep; ++i)
        {
            texts[i] = GameText(words->GetStringAt(i + 1));
            mWords[mWordCount++] = texts[i];
        }
        mCategories[c] = WordSearchCategory::Create(1, name, texts, keep, kCategoryWidth, kCategoryHeight);
        // Categories stand 90 px apart: the third one, c = 2, is at y = 340.
        mCategories[c]->SetPosition(250, 160 + c * (kCategoryHeight + 20));
        mCategories[c]->RevealNextWord();
        mRoot->AddChild(mCategories[c]);
    }
}

// Rebuilds mWords from the categories, longest word first, so that the words hardest to fit are
// placed while the board is still empty.
void WordSearchView::SortWords()
{
    TString sorted[kMaxWords];
    int held = 0;
    for (int c = 0; c < mCategoryCount; ++c)
    {
        if (!mCategories[c])
            continue;
        for (int w = 0; w < mCategories[c]->GetWordCount(); ++w)
        {
            if (held == kMaxWords)
                break;
            const TString& word = mCategories[c]->GetWord(w);
            int at = 0;
            // An insertion sort. Passing words of equal length keeps them in list order: lengths
            // 4, 7, 4 become 7, 4, 4 with the two fours unswapped.
            while (at < held && sorted[at].Length() >= word.Length())
                ++at;
            for (int i = held; i > at; --i)
                sorted[i] = sorted[i - 1];
            sorted[at] = word;
            ++held;
        }
    }
    // Places past the last word are cleared, so nothing from an earlier attempt remains.
    for (int i = 0; i < kMaxWords; ++i)
        mWords[i] = i < held ? sorted[i] : TString();
    mWordCount = held;
}

// Makes a board and places the words in the order of mWords. A word without room is given up, but
// the rest are still placed, because Load may keep this board as the best one. Returns true, with
// the board shown, only when each word found its place; givenUp is raised by one for each that did
// not.
bool WordSearchView::BuildGrid(const TLuaTable* level, int* givenUp)
{
    int columns = level ? ContentInt(*level, "numCol") : 0;
    int rows = level ? ContentInt(*level, "numRow") : 0;
    // A level without a usable size gets one from its words. It starts as a square with the
    // longest word as its side, then grows in columns up to 10 and after that in rows up to 18,
    // until it has a cell for each letter. With a longest word of 8 and 110 letters it goes from 8
    // x 8 through 10 x 8 to 10 x 11.
    if (columns < 1 || rows < 1)
    {
        int letters = 0;
        int longest = 0;
        for (int i = 0; i < mWordCount; ++i)
        {
            letters += mWords[i].Length();
            if (mWords[i].Length() > longest)
                longest = mWords[i].Length();
        }
        columns = rows = longest;
        // Growth stops at 10 x 18; the board cannot hold more in any case.
        while (columns * rows < letters)
        {
            if (columns < kAreaColumns)
                ++columns;
            else if (rows < kAreaRows)
                ++rows;
            else
                break;
        }
        if (columns < kMinSide)
            columns = kMinSide;
        if (rows < kMinSide)
            rows = kMinSide;
    }
    if (columns > LetterGrid::kMaxColumns || rows > LetterGrid::kMaxRows)
        WriteLog("WordSearchView: a board of %d x %d is cut to at most %d x %d", columns, rows,
                 LetterGrid::kMaxColumns, LetterGrid::kMaxRows);
    if (mGrid)
        mRoot->RemoveChild(mGrid);
    mGrid = LetterGrid::Create(1, columns, rows, kCellSize, kCellSize);
    // The sizes are read back because the grid may have cut them; the centring below needs the
    // real ones.
    columns = mGrid->GetColumns();
    rows = mGrid->GetRows();
    // Half a cell for each column or row short of the area: a board of 8 x 10 moves right by 21
    // and down by 84, to 541, 214.
    mGrid->SetPosition(kAreaLeft + (kAreaColumns - columns) * 10.5f, kAreaTop + (kAreaRows - rows) * 10.5f);

    // The default range of -1 to 1 on both axes allows all eight directions, backwards included.
    // The level's "dir_x" replaces the range for both axes, not just for x.
    int minStep = -1;
    int maxStep = 1;
    if (std::unique_ptr<TLuaTable> range = level ? level->GetTable("dir_x") : nullptr)
    {
        // A step beyond the board's largest side only ever leaves it.
        const int longest = std::max(LetterGrid::kMaxColumns, LetterGrid::kMaxRows);
        minStep = std::clamp(ContentIntAt(*range, 1), -longest, longest);
        maxStep = std::clamp(ContentIntAt(*range, 2), -longest, longest);
    }
    // Both counters run on from word to word: attempt moves the start through the quarters of the
    // board, retries limits the failures in a row.
    int attempt = 0;
    int retries = 0;
    bool all = true;
    for (int i = 0; i < mWordCount; ++i)
    {
        if (PlaceWord(mWords[i], minStep, maxStep, &attempt, &retries))
            continue;
        // The first category that holds the word gives it up, and only that one.
        for (int c = 0; c < mCategoryCount; ++c)
            if (mCategories[c] && mCategories[c]->RemoveWord(mWords[i]))
                break;
        // Marked as found, a given-up word cannot block the win or be matched by a stroke.
        mWords[i] = kFound;
        ++*givenUp;
        all = false;
    }
    if (!all)
        return false;
    ShowGrid();
    return true;
}

void WordSearchView::ShowGrid()
{
    if (!mGrid)
        return;
    // The free cells get their letters only after the last word is placed; filled earlier, they
    // would leave the words no room.
    mGrid->FillEmpty();
    mGrid->SetWords(mWords, mWordCount);
    mRoot->AddChild(mGrid);
}

// Draws a direction and a start until the word fits or the retries are used up. A start that does
// not fit is first moved back along the direction, which saves many draws near the edges. Returns
// false with the board unchanged, since letters are written only after the whole word has been
// tested.
bool WordSearchView::PlaceWord(const TString& word, int minStep, int maxStep, int* attempt, int* retries)
{
    const int halfColumns = mGrid->GetColumns() / 2;
    const int halfRows = mGrid->GetRows() / 2;
    const double span = static_cast<double>(maxStep) - minStep + 1;
    for (;;)
    {
        // With a range of -1 to 1 the span is 3, and a draw of 0.7 gives floor(2.1) = 2, so the
        // step is 1.
        int dx = minStep + static_cast<int>(std::floor(MiniGameUniform(false) * span));
        int dy = minStep + static_cast<int>(std::floor(MiniGameUniform(false) * span));
        // A step of 0 on both axes would put all letters on one cell and keep the loop below from
        // ever leaving the board, so it becomes a diagonal.
        if (dx == 0 && dy == 0)
            dx = dy = 1;
        const int quarter = *attempt % 4;
        // Bit 1 of the quarter picks the right half, bit 2 the lower half, so successive tries go
        // round the four quarters. On 10 columns, quarter 1 starts from column 5 on.
        int column = (quarter & 1 ? halfColumns : 0) + static_cast<int>(MiniGameUniform(false) * halfColumns);
        int row = (quarter & 2 ? halfRows : 0) + static_cast<int>(MiniGameUniform(false) * halfRows);
        ++*attempt;
        bool fits = Fits(word, column, row, dx, dy);
        while (!fits)
        {
            // Moves the start against the direction. On 10 columns a 6-letter word going right
            // from column 8 comes back to column 4 and then covers 4 to 9.
            column -= dx;
            row -= dy;
            // Only the start is tested here; Fits checks the cells of the other letters.
            if (!mGrid->InRange(column, row))
                break;
            fits = Fits(word, column, row, dx, dy);
        }
        if (fits)
        {
            for (int i = 0; i < word.Length(); ++i)
                mGrid->SetCell(column + i * dx, row + i * dy, TString() + word.At(i));
            *retries = 0;
            return true;
        }
        if (*retries >= kRetries)
            return false;
        ++*retries;
    }
}

// Tells whether each letter lands on the board, on a cell that is empty or already holds the same
// letter. The second case is what lets words cross. Nothing is written.
bool WordSearchView::Fits(const TString& word, int column, int row, int dx, int dy) const
{
    for (int i = 0; i < word.Length(); ++i)
    {
        const int c = column + i * dx;
        const int r = row + i * dy;
        if (!mGrid->InRange(c, r))
            return false;
        if (!mGrid->IsCellEmpty(c, r) && mGrid->GetCell(c, r) != TString() + word.At(i))
            return false;
    }
    return true;
}

void WordSearchView::Step()
{
    if (mState == 1)
        WinStep();
    else
        PlayStep();
}

// Tells whether the end timer has run out. During play each call sets the timer to 1000 ms, so it
// has to be called before the win for the banner to get its full second.
bool WordSearchView::IsDone()
{
    if (mState == 1)
        return mWinTimer <= 0;
    mWinTimer = 1000;
    return false;
}

// Reports the win as soon as the last word is done, without waiting for the delay that PlayStep
// puts before the banner.
MiniGameView::Outcome WordSearchView::GetViewOutcome() const
{
    if (mState == 1)
        return Outcome::kWon;
    for (int i = 0; i < mWordCount; ++i)
        if (mWords[i] != kFound)
            return Outcome::kOpen;
    return Outcome::kWon;
}

void WordSearchView::PlayStep()
{
    const int frame = static_cast<int>(GameFrameTime());
    if (TGameState* state = State())
        state->SetState("minigame_idletime", state->GetState("minigame_idletime").ToInt() + frame);
    for (int c = 0; c < mCategoryCount; ++c)
        if (mCategories[c])
            mCategories[c]->Step();
    if (mOverlay)
        mOverlay->Update();
    // The HUD stands still while the overlay has a popup up.
    if (mHud && !(mOverlay && mOverlay->IsPopupShown()))
        mHud->Update();
    // The first word still open is published as "UnfoundWord"; as mWords is sorted, it is the
    // longest one left. Any open word also ends the step before the win delay.
    for (int i = 0; i < mWordCount; ++i)
    {
        if (mWords[i] != kFound)
        {
            if (TGameState* state = State())
                state->SetState("UnfoundWord", mWords[i]);
            return;
        }
    }
    // Reached only when no word is open, so the delay counts from the last find. Mouse input still
    // works until it has run out.
    mAllFoundDelay -= frame;
    if (mAllFoundDelay < 0)
    {
        mState = 1;
        Win();
    }
}

void WordSearchView::Win()
{
    mBanner = MakeWinBanner(TVec2(kBannerX, kBannerY));
    mRoot->AddChild(mBanner);
    mBanner->BakeToTexture(true);
    PlayWidgetSound("audio/sound/congratulation2.ogg");
    PuzzleSupport::HideSkip(this);
}

void WordSearchView::WinStep()
{
    const int real = static_cast<int>(RealFrameTime());
    // Held at 0, which is the value IsDone waits for.
    mWinTimer = mWinTimer - real < 0 ? 0 : mWinTimer - real;
    if (mBanner)
        ZoomWinBanner(*mBanner, static_cast<unsigned>(real));
}

// Shows the words of all categories in the lists, not their places on the board. The texts then
// fade in through Step.
void WordSearchView::UseHint()
{
    Count("wordsearch_hintused");
    for (int c = 0; c < mCategoryCount; ++c)
        if (mCategories[c])
            mCategories[c]->RevealAll();
    PlayWidgetSound("audio/sound/click_hint.ogg");
}

void WordSearchView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool WordSearchView::OnMouseDown(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    const TVec2 point = MiniGamePoint(p);
    // Each press during play, even one that the overlay takes, ends the idle time that PlayStep
    // adds up.
    if (TGameState* state = State())
        state->SetState("minigame_idletime", 0);
    // The overlay has the first claim on a press, and its popup blocks the rest.
    if (mOverlay && mOverlay->OnMouseDown(point))
        return true;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    // HUD and board both get the press; neither result is looked at, and the view reports it as
    // not taken.
    if (mHud)
        mHud->OnMouseDown(point);
    if (mGrid)
        mGrid->DragToPoint(point);
    return false;
}

bool WordSearchView::OnMouseMove(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    const TVec2 point = MiniGamePoint(p);
    if (mHud)
        mHud->OnMouseMove(point);
    // A move never ends the stroke nor presses a HUD button: off the board
    // the grid ignores the cell, and only the release decides both.
    if (mGrid)
        mGrid->ContinueDrag(point);
    return false;
}

bool WordSearchView::OnMouseUp(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    // With a popup up the release reaches neither the board nor the HUD.
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    HandleMouseUp(MiniGamePoint(p));
    return false;
}

// Ends the stroke and checks its text against the open words, then passes the release to the HUD.
// The stroke is ended first and in any case, so a release over a button does not leave it open.
void WordSearchView::HandleMouseUp(const TVec2& point)
{
    const TString text = mGrid ? mGrid->EndDrag() : TString();
    // An empty text skips the search. Otherwise the first open word that matches is marked and the
    // search stops, so one stroke finds at most one word.
    for (int i = 0; i < mWordCount && text.Length() > 0; ++i)
    {
        if (mWords[i] == kFound || !Spells(text, mWords[i]))
            continue;
        mWords[i] = kFound;
        Count("wordsearch_found");
        PlayWidgetSound("audio/sound/circleword.ogg");
        // The flat list does not say which category a word came from, so each one is asked to mark
        // it.
        for (int c = 0; c < mCategoryCount; ++c)
            if (mCategories[c])
                mCategories[c]->MarkFound(text);
        Count("NumWords");
        break;
    }
    // Without a HUD the code is kCodeNone; the hint button comes back to UseHint through the
    // function passed along.
    const int code = mHud ? mHud->OnMouseUp(point) : GameHud::kCodeNone;
    DispatchMiniGameHudCode(this, code, mHud.get(), mOverlay.get(), [this] { UseHint(); });
}
