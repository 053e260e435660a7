// The word-search board: its size limits, the straight and 45-degree drags,
// the words a drag finds, the twentieth selection and the random letters.
#include <gtest/gtest.h>

#include "game/minigames/lettergrid.h"
#include "tests/minigames/minigamefixture.h"

namespace
{

class LetterGridTest : public MiniGameTest
{
protected:
    void ReleaseSprites() override { mGrid.reset(); }

    // A grid of 21-pixel cells whose first cell is centred at (100, 100),
    // filled column by column from the letters.
    void MakeGrid(int columns, int rows, const std::string& letters)
    {
        mGrid = LetterGrid::Create(1, columns, rows, 21, 21);
        mGrid->SetPosition(100, 100);
        size_t i = 0;
        for (int c = 0; c < mGrid->GetColumns(); ++c)
            for (int r = 0; r < mGrid->GetRows() && i < letters.size(); ++r)
                mGrid->SetCell(c, r, TString() + letters[i++]);
    }
    TVec2 Centre(int c, int r) const { return TVec2(100.0f + 21 * c, 100.0f + 21 * r); }
    TString Select(int c0, int r0, int c1, int r1)
    {
        mGrid->DragToPoint(Centre(c0, r0));
        mGrid->ContinueDrag(Centre(c1, r1));
        return mGrid->EndDrag();
    }

    std::shared_ptr<LetterGrid> mGrid;
};

TEST_F(LetterGridTest, SizeIsCappedAtFifteenColumnsAndTwentyRowsAndStartsEmpty)
{
    const struct
    {
        int columns, rows, wantColumns, wantRows;
    } cases[] = {{16, 20, 15, 20}, {15, 21, 15, 20}, {40, 40, 15, 20}, {7, 7, 7, 7}, {1, 1, 1, 1}};
    for (const auto& c : cases)
    {
        mGrid = LetterGrid::Create(1, c.columns, c.rows, 21, 21);
        EXPECT_EQ(mGrid->GetColumns(), c.wantColumns) << c.columns;
        EXPECT_EQ(mGrid->GetRows(), c.wantRows) << c.rows;
        EXPECT_TRUE(mGrid->IsCellEmpty(c.wantColumns - 1, c.wantRows - 1));
        EXPECT_EQ(mGrid->GetCell(c.wantColumns, 0), TString());
        EXPECT_FALSE(mGrid->IsCellEmpty(c.wantColumns, 0));
    }
}

TEST_F(LetterGridTest, PointsMapToCellsByTruncationTowardZero)
{
    MakeGrid(5, 5, "");
    // Cell 0 spans 89.5 .. 110.5; less than a cell to the left still maps to 0.
    const struct
    {
        float x;
        int column;
    } cases[] = {{100, 0}, {89.5f, 0}, {80, 0}, {110.4f, 0}, {110.6f, 1}, {68, -1}, {194, 4}, {195, 5}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(mGrid->ColumnAt(c.x), c.column) << c.x;
        EXPECT_EQ(mGrid->RowAt(c.x), c.column) << c.x;
    }
}

TEST_F(LetterGridTest, StraightAndDiagonalSelectionsReadTheirLettersInDragOrder)
{
    // Columns: ABCD / EFGH / IJKL / MNOP, so row 0 reads A E I M.
    MakeGrid(4, 4, "ABCDEFGHIJKLMNOP");
    const TString words[] = {"zzz"};
    mGrid->SetWords(words, 1);
    const struct
    {
        int c0, r0, c1, r1;
        const char* text;
    } cases[] = {{0, 0, 3, 0, "AEIM"}, {3, 0, 0, 0, "MIEA"}, {0, 0, 0, 3, "ABCD"}, {0, 0, 3, 3, "AFKP"},
                 {3, 3, 0, 0, "PKFA"}, {3, 0, 0, 3, "MJGD"}, {2, 2, 2, 2, "K"}};
    for (const auto& c : cases)
        EXPECT_EQ(Select(c.c0, c.r0, c.c1, c.r1), TString(c.text)) << c.text;
}

TEST_F(LetterGridTest, ADragOffFortyFiveDegreesIsIgnoredAndTheSelectionStays)
{
    MakeGrid(4, 4, "ABCDEFGHIJKLMNOP");
    const TString words[] = {"zzz"};
    mGrid->SetWords(words, 1);
    mGrid->DragToPoint(Centre(0, 0));
    mGrid->ContinueDrag(Centre(2, 0));
    mGrid->ContinueDrag(Centre(3, 1)); // 3 across, 1 down: ignored
    const LetterGrid::Selection& s = mGrid->GetSelection(0);
    EXPECT_EQ(s.endColumn, 2);
    EXPECT_EQ(s.endRow, 0);
    EXPECT_EQ(mGrid->GetSelectedText(), TString("AEI"));
    // Back onto the start: both caps on one point.
    mGrid->ContinueDrag(Centre(0, 0));
    EXPECT_EQ(mGrid->GetSelectedText(), TString("A"));
    const auto highlight = s.highlight;
    ASSERT_TRUE(highlight);
    EXPECT_TRUE(highlight->IsVisible());
    EXPECT_EQ(highlight->GetStartCap()->GetSpec().mMatrix[2].x, highlight->GetEndCap()->GetSpec().mMatrix[2].x);
    EXPECT_EQ(highlight->GetStartCap()->GetSpec().mMatrix[2].y, -1.0f);
}

TEST_F(LetterGridTest, AWordKeepsItsBandForwardsOrReversedAndAnythingElseIsCleared)
{
    MakeGrid(4, 4, "ABCDEFGHIJKLMNOP");
    const TString words[] = {"AEI", "PKF"};
    mGrid->SetWords(words, 2);
    EXPECT_EQ(Select(0, 0, 0, 2), TString("ABC"));
    EXPECT_EQ(mGrid->GetCurrentSelection(), 0);
    EXPECT_FALSE(mGrid->GetSelection(0).highlight->IsVisible());
    EXPECT_EQ(mGrid->GetSelection(0).startColumn, -1);

    EXPECT_EQ(Select(2, 0, 0, 0), TString("IEA")); // reversed
    EXPECT_EQ(mGrid->GetCurrentSelection(), 1);
    EXPECT_TRUE(mGrid->GetSelection(0).highlight->IsVisible());
    EXPECT_EQ(mGrid->GetSelection(0).endColumn, 0);
    ASSERT_TRUE(mGrid->GetSelection(1).highlight);
    EXPECT_FALSE(mGrid->GetSelection(1).highlight->IsVisible());
    EXPECT_EQ(Select(1, 1, 3, 3), TString("FKP"));
    EXPECT_EQ(mGrid->GetCurrentSelection(), 2);
    EXPECT_FALSE(mGrid->GetSelection(2).highlight); // no third word, no third band
}

TEST_F(LetterGridTest, TheTwentiethWordEndsTheSelectionsAndAFurtherDragIsRefused)
{
    // One-letter words A..T in a 5 x 4 grid; a 21st word is beyond the table.
    MakeGrid(5, 4, "ABCDEFGHIJKLMNOPQRST");
    TString words[21];
    for (int i = 0; i < 21; ++i)
        words[i] = TString() + static_cast<char>('A' + i);
    mGrid->SetWords(words, 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Select(i / 4, i % 4, i / 4, i % 4), words[i]);
    EXPECT_EQ(mGrid->GetCurrentSelection(), 20);
    mGrid->DragToPoint(Centre(0, 0));
    EXPECT_EQ(mGrid->GetSelectedText(), TString());
    EXPECT_EQ(mGrid->EndDrag(), TString());
    EXPECT_EQ(mGrid->GetCurrentSelection(), 20);
}

TEST_F(LetterGridTest, BandGeometryRunsFromCapToCapAlongTheLine)
{
    auto band = CircleHighlight::Create(1);
    band->SetEnds(TVec2(0, 0), TVec2(30, 40));
    const TMat3& start = band->GetStartCap()->GetSpec().mMatrix;
    const TMat3& end = band->GetEndCap()->GetSpec().mMatrix;
    const TMat3& body = band->GetBody()->GetSpec().mMatrix;
    EXPECT_FLOAT_EQ(end[2].x, 30);
    EXPECT_FLOAT_EQ(end[2].y, 40);
    EXPECT_FLOAT_EQ(body[2].x, 15);
    EXPECT_FLOAT_EQ(body[2].y, 20);
    EXPECT_NEAR(start[0].x, 0.6f, 1e-5); // cos of the line's angle
    EXPECT_NEAR(start[0].y, 0.8f, 1e-5);
    EXPECT_TRUE(band->GetEndCap()->GetSpec().mFlags & TDrawSpec::kFlipX);
    const int width = band->GetBody()->GetTexture() ? band->GetBody()->GetTexture()->GetWidth() : 1;
    EXPECT_NEAR(TVec2(body[0].x, body[0].y).Length(), 50.0f / width, 1e-4);
}

TEST_F(LetterGridTest, FillEmptyGivesCapitalsFromTheSeedAndKeepsWrittenLetters)
{
    auto fill = [this](uint32_t seed) {
        MakeGrid(6, 5, "WORD");
        mSettings->GetRandom(false).Seed(seed);
        mGrid->FillEmpty();
        std::string cells;
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 5; ++r)
                cells += mGrid->GetCell(c, r).CStr();
        return cells;
    };
    const std::string first = fill(7);
    EXPECT_EQ(first.substr(0, 4), "WORD");
    for (char ch : first)
        EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << first;
    EXPECT_EQ(fill(7), first);
    EXPECT_NE(fill(8), first);
}

} // namespace
