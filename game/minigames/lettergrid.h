// LetterGrid: the word-search board. A rectangle of letter cells ("*" marks a
// cell no letter was written to yet), the straight or 45-degree selection the
// player drags across it, and the rubber bands that stay on the words found.
// The grid's own position is the centre of cell (0, 0); cell (c, r) sits at
// (c x cell width, r x cell height) from it. The words it checks a finished
// drag against belong to its owner, which replaces a found word so that the
// same letters do not match twice.
//
// CircleHighlight: one selection drawn as a rubber band, a cap at each end
// and a body stretched and turned between them.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class TSound;
class TTextSprite;

class CircleHighlight : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<CircleHighlight> Create(int layer);
    explicit CircleHighlight(int layer);

    const char* GetClassName() const override { return "CircleHighlight"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // Caps at both points, the body between them, all turned along the line.
    void SetEnds(const TVec2& start, const TVec2& end);

    std::shared_ptr<TSprite> GetStartCap() const { return mStartCap; }
    std::shared_ptr<TSprite> GetEndCap() const { return mEndCap; }
    std::shared_ptr<TSprite> GetBody() const { return mBody; }

private:
    std::shared_ptr<TSprite> mStartCap;
    std::shared_ptr<TSprite> mEndCap;
    std::shared_ptr<TSprite> mBody;
};

class LetterGrid : public TSprite
{
public:
    static const TClassId ClassId;

    static constexpr int kMaxColumns = 15;
    static constexpr int kMaxRows = 20;
    static constexpr int kMaxSelections = 20;

    struct Selection
    {
        int startColumn = -1;
        int startRow = -1;
        int endColumn = -1;
        int endRow = -1;
        std::shared_ptr<CircleHighlight> highlight;
    };

    // A grid of at most 15 columns and 20 rows of cells of the given size.
    static std::shared_ptr<LetterGrid> Create(int layer, int columns, int rows, int cellWidth, int cellHeight);
    explicit LetterGrid(int layer);
    ~LetterGrid() override;

    const char* GetClassName() const override { return "LetterGrid"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    int GetColumns() const { return mColumns; }
    int GetRows() const { return mRows; }
    bool InRange(int column, int row) const;
    // The empty text outside the grid.
    TString GetCell(int column, int row) const;
    void SetCell(int column, int row, const TString& text);
    bool IsCellEmpty(int column, int row) const;
    std::shared_ptr<TTextSprite> GetCellSprite(int column, int row) const;
    // The cell under a point of the grid's parent, truncated toward zero.
    int ColumnAt(float x) const;
    int RowAt(float y) const;
    // A random capital letter into every empty cell, column by column.
    void FillEmpty();
    // The owner's words; the grid keeps the pointer, not a copy.
    void SetWords(const TString* words, int count);

    // Starts or moves the current selection to the cell under the point;
    // refused once every word has its selection.
    void DragToPoint(const TVec2& point);
    // As DragToPoint while the current selection has begun inside the grid.
    void ContinueDrag(const TVec2& point);
    void DragTo(int column, int row);
    // The selected letters; a word keeps its band and the next selection is
    // prepared, anything else clears the selection.
    TString EndDrag();
    // The letters from the current selection's start to its end.
    TString GetSelectedText() const;

    int GetCurrentSelection() const { return mCurrent; }
    const Selection& GetSelection(int index) const { return mSelections[index]; }

private:
    void Build(int columns, int rows, int cellWidth, int cellHeight);
    void PrepareSelection(int index);
    TVec2 CellCentre(int column, int row) const;

    std::shared_ptr<TTextSprite> mCells[kMaxColumns * kMaxRows];
    int mColumns = 0;
    int mRows = 0;
    int mCellWidth = 8;
    int mCellHeight = 8;
    Selection mSelections[kMaxSelections];
    int mCurrent = 0;
    const TString* mWords = nullptr;
    int mWordCount = 0;
    int mLastColumn = -1;
    int mLastRow = -1;
    std::shared_ptr<TSound> mDragSound;
};
