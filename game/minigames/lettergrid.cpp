/*
 * Builds a grid of text cells, tracks one drag at a time across it and checks the dragged letters
 * against a word list. A drag runs from DragToPoint through DragTo, which fixes the start on the
 * first cell and afterwards moves the end, and EndDrag then reads the letters and keeps or clears
 * the selection. The selections share the index mCurrent, which advances on a match, so earlier
 * entries keep their bands. SetWords has to come before dragging by point, because a word count of
 * zero refuses every point.
 */
#include "game/minigames/lettergrid.h"

#include <cmath>
#include <cstdlib>

#include "game/minigames/minigameplay.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/ttextsprite.h"

namespace
{
const char kEmptyCell[] = "*";

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Lets EndDrag match a word dragged from its last letter to its first: "TAC" becomes "CAT".
TString Reversed(const TString& text)
{
    TString out;
    for (int i = text.Length() - 1; i >= 0; --i)
        out += text.At(i);
    return out;
}
} // namespace

const TClassId CircleHighlight::ClassId = &CircleHighlight::ClassId;
const TClassId LetterGrid::ClassId = &LetterGrid::ClassId;

std::shared_ptr<CircleHighlight> CircleHighlight::Create(int layer)
{
    return std::make_shared<CircleHighlight>(layer);
}

CircleHighlight::CircleHighlight(int layer) : TSprite(layer)
{
    std::shared_ptr<TTexture> cap = TTexture::Get("ui/common/misc/rubberband_end", 0);
    std::shared_ptr<TTexture> body = TTexture::Get("ui/common/misc/rubberband_body", 0);
    mStartCap = TSprite::Create(0, cap);
    mEndCap = TSprite::Create(0, cap);
    // Both caps share one picture, so the end cap is mirrored to face the other way.
    mEndCap->GetSpec().mFlags |= TDrawSpec::kFlipX;
    mBody = TSprite::Create(0, body);
    AddChild(mStartCap);
    AddChild(mEndCap);
    AddChild(mBody);
}

// For ends (0, 0) and (30, 40) the length is 50, so a body picture 25 wide is stretched by 2 and
// centred at (15, 20).
void CircleHighlight::SetEnds(const TVec2& a, const TVec2& b)
{
    const float angle = std::atan2(b.y - a.y, b.x - a.x);
    const TVec2 points[3] = {a, b, TVec2((a.x + b.x) / 2, (a.y + b.y) / 2)};
    TSprite* parts[3] = {mStartCap.get(), mEndCap.get(), mBody.get()};
    std::shared_ptr<TTexture> body = mBody->GetTexture();
    // A missing body picture is drawn as nothing; its stretch stays finite.
    const int bodyWidth = body && body->GetWidth() > 0 ? body->GetWidth() : 1;
    const float length = TVec2(b.x - a.x, b.y - a.y).Length();
    for (int i = 0; i < 3; ++i)
    {
        TMat3& m = parts[i]->GetSpec().mMatrix;
        // Starting from identity keeps stretches and turns of earlier calls from adding up. It
        // also wipes the position, which is why SetPosition comes last.
        m.SetIdentity();
        if (i == 2)
            m.Scale(length / static_cast<float>(bodyWidth), 1.0f);
        m.Rotate(angle);
        parts[i]->SetPosition(points[i].x, points[i].y);
    }
}

std::shared_ptr<LetterGrid> LetterGrid::Create(int layer, int columns, int rows, int cellWidth, int cellHeight)
{
    auto grid = std::make_shared<LetterGrid>(layer);
    grid->Build(columns, rows, cellWidth, cellHeight);
    return grid;
}

LetterGrid::LetterGrid(int layer) : TSprite(layer) {}

LetterGrid::~LetterGrid() = default;

// Sizes outside the table are clamped, not refused: 25 rows become 20 and -3 become 0. Selection 0
// gets its highlight here; later ones get theirs in EndDrag as words are found.
void LetterGrid::Build(int columns, int rows, int cellWidth, int cellHeight)
{
    // The cell table is sized for the largest board.
    mColumns = columns > kMaxColumns ? kMaxColumns : (columns < 0 ? 0 : columns);
    mRows = rows > kMaxRows ? kMaxRows : (rows < 0 ? 0 : rows);
    mCellWidth = cellWidth;
    mCellHeight = cellHeight;
    PrepareSelection(0);
    for (Selection& s : mSelections)
        s.startColumn = s.startRow = s.endColumn = s.endRow = -1;
    for (int c = 0; c < mColumns; ++c)
    {
        for (int r = 0; r < mRows; ++r)
        {
            auto cell = TTextSprite::Create(static_cast<unsigned>(cellWidth), static_cast<unsigned>(cellHeight), 5,
                                            "fonts/dialogfont.mvec", (4 * cellHeight) / 5, TVec4(0, 0, 0, 1), 0);
            cell->SetText(kEmptyCell);
            const TVec2 centre = CellCentre(c, r);
            cell->SetPosition(centre.x, centre.y);
            // The stride is kMaxRows whatever the actual row count, so cell (2, 3) is at 2 * 20 +
            // 3 = 43. Every access to mCells must use the same formula.
            mCells[c * kMaxRows + r] = cell;
            AddChild(cell);
        }
    }
}

void LetterGrid::PrepareSelection(int index)
{
    auto highlight = CircleHighlight::Create(1);
    highlight->SetVisible(false);
    mSelections[index].highlight = highlight;
    AddChild(highlight);
}

TVec2 LetterGrid::CellCentre(int column, int row) const
{
    return TVec2(static_cast<float>(column * mCellWidth), static_cast<float>(row * mCellHeight));
}

bool LetterGrid::InRange(int column, int row) const
{
    return column >= 0 && column < mColumns && row >= 0 && row < mRows;
}

std::shared_ptr<TTextSprite> LetterGrid::GetCellSprite(int column, int row) const
{
    return InRange(column, row) ? mCells[column * kMaxRows + row] : nullptr;
}

TString LetterGrid::GetCell(int column, int row) const
{
    return InRange(column, row) ? mCells[column * kMaxRows + row]->GetText() : TString();
}

void LetterGrid::SetCell(int column, int row, const TString& text)
{
    if (InRange(column, row))
        mCells[column * kMaxRows + row]->SetText(text);
}

bool LetterGrid::IsCellEmpty(int column, int row) const
{
    return InRange(column, row) && GetCell(column, row) == kEmptyCell;
}

int LetterGrid::ColumnAt(float x) const
{
    // The grid's position is the centre of column 0, so the left edge lies half a cell before it.
    // With the grid at x 100 and cells 40 wide the edge is 80, and x 130 gives 50 / 40, column 1.
    const double left = static_cast<double>(GetSpec().mMatrix[2].x) - mCellWidth / 2.0;
    return static_cast<int>((x - left) / mCellWidth);
}

int LetterGrid::RowAt(float y) const
{
    const double top = static_cast<double>(GetSpec().mMatrix[2].y) - mCellHeight / 2.0;
    return static_cast<int>((y - top) / mCellHeight);
}

// A draw of 0.5 gives 13 and so 'N'. Cells already written are left alone, so the puzzle's words
// must be set first.
void LetterGrid::FillEmpty()
{
    for (int c = 0; c < mColumns; ++c)
        for (int r = 0; r < mRows; ++r)
            if (IsCellEmpty(c, r))
                SetCell(c, r, TString() + static_cast<char>('A' + static_cast<int>(MiniGameUniform(false) * 26)));
}

// The array must outlive its use here, since EndDrag reads it through the stored pointer. The
// count is capped at the number of selections, as each found word uses one up.
void LetterGrid::SetWords(const TString* words, int count)
{
    mWords = words;
    mWordCount = count > kMaxSelections ? kMaxSelections : count;
}

void LetterGrid::DragToPoint(const TVec2& point)
{
    if (mCurrent >= mWordCount)
        return;
    const int column = ColumnAt(point.x);
    const int row = RowAt(point.y);
    if (column == -1 || row == -1)
        return;
    DragTo(column, row);
}

void LetterGrid::ContinueDrag(const TVec2& point)
{
    // mCurrent reaches kMaxSelections once 20 words are found, so this test must precede the array
    // access.
    if (mCurrent >= kMaxSelections)
        return;
    const Selection& s = mSelections[mCurrent];
    if (!InRange(s.startColumn, s.startRow))
        return;
    DragToPoint(point);
}

void LetterGrid::DragTo(int column, int row)
{
    if (!InRange(column, row) || mCurrent >= kMaxSelections)
        return;
    Selection& s = mSelections[mCurrent];
    if (s.startColumn < 0 || s.startRow < 0)
    {
        s.startColumn = s.endColumn = column;
        s.startRow = s.endRow = row;
    }
    else
    {
        // Only a row, a column or an exact diagonal is accepted. From (2, 3), cell (5, 6) differs
        // by 3 and 3 and passes, while (5, 4) differs by 3 and 1 and leaves the previous end in
        // place. GetSelectedText relies on this.
        const int dc = std::abs(column - s.startColumn);
        const int dr = std::abs(row - s.startRow);
        if (dc != 0 && dr != 0 && dc != dr)
            return;
        s.endColumn = column;
        s.endRow = row;
    }
    if (s.highlight)
    {
        TVec2 a = CellCentre(s.startColumn, s.startRow);
        TVec2 b = CellCentre(s.endColumn, s.endRow);
        a.y -= 1;
        b.y -= 1;
        s.highlight->SetEnds(a, b);
        s.highlight->SetVisible(true);
    }
    // The sound plays on entering a different cell, not on each mouse move within one.
    if (column != mLastColumn || row != mLastRow)
    {
        if (!mDragSound)
            mDragSound = TSound::Get("audio/sound/circleword.ogg", 1, 1);
        if (mDragSound)
            mDragSound->Play(false);
    }
    mLastColumn = column;
    mLastRow = row;
}

TString LetterGrid::GetSelectedText() const
{
    if (mCurrent >= kMaxSelections)
        return TString();
    const Selection& s = mSelections[mCurrent];
    if (!InRange(s.startColumn, s.startRow) || !InRange(s.endColumn, s.endRow))
        return TString();
    // Each step is -1, 0 or 1, so (2, 3) to (5, 6) walks by (1, 1) over four cells. The loop ends
    // only because DragTo keeps the ends on a straight or diagonal line; any other pair would step
    // past the end.
    const int stepC = Sign(s.endColumn - s.startColumn);
    const int stepR = Sign(s.endRow - s.startRow);
    TString text;
    int c = s.startColumn;
    int r = s.startRow;
    for (;;)
    {
        text += GetCell(c, r);
        if (c == s.endColumn && r == s.endRow)
            break;
        c += stepC;
        r += stepR;
    }
    return text;
}

// Returns the letters in the order dragged, matched or not, even when it was the reversed text
// that matched.
TString LetterGrid::EndDrag()
{
    const TString text = GetSelectedText();
    bool word = false;
    if (text.Length() > 0 && mWords)
    {
        const TString reversed = Reversed(text);
        for (int i = 0; i < mWordCount && !word; ++i)
            word = text == mWords[i] || reversed == mWords[i];
    }
    if (word)
    {
        if (mCurrent < mWordCount)
        {
            // The found selection is left untouched, so its band stays visible. After the last
            // word no new highlight is made, and mCurrent equal to mWordCount makes DragToPoint
            // refuse further drags.
            ++mCurrent;
            if (mCurrent < mWordCount)
                PrepareSelection(mCurrent);
        }
    }
    else if (mCurrent < kMaxSelections)
    {
        Selection& s = mSelections[mCurrent];
        s.startColumn = s.startRow = s.endColumn = s.endRow = -1;
        // With all words found, the current entry may have no highlight.
        if (s.highlight)
            s.highlight->SetVisible(false);
    }
    // Forgetting the last cell lets the next drag sound even if it starts where this one ended.
    mLastColumn = -1;
    mLastRow = -1;
    return text;
}
