// The credits: the text of a plain file scrolled upwards in two side-by-side
// columns and a full-width column, over and over until the screen's script
// closes it. A file line with "|" is a row of the side columns (before the
// first "|" left, the rest right); any other line spans the full width;
// "[" and "]" mark header words, shown in the header colour.
#pragma once

#include <array>

#include "base/trect.h"
#include "base/tstring.h"
#include "base/tvec.h"
#include "ui/twindow.h"

class TTextLayout;

class Credits : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    enum Column
    {
        kLeft = 0,
        kRight = 1,
        kFull = 2
    };

    Credits();
    ~Credits() override;

    const char* GetClassName() const override { return "Credits"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void Draw() override;
    bool Update() override;

    // Adds one file line (its line end still on or not) to the three columns.
    void AddLine(const TString& line);
    // The scroll offset in pixels after `elapsed` ms on the screen.
    double ScrollOffset(uint32_t elapsed) const;
    // The box a column is drawn into, in the window's coordinates: its rows
    // start at the box's top, moved up by the scroll offset.
    TRect ColumnBox(Column column) const;

    const TString& GetColumnText(Column column) const { return mTexts[column]; }
    const TTextLayout* GetLayout(Column column) const { return mLayouts[column]; }
    int GetScrollDistance() const { return mDistance; }
    const TString& GetHeaderColorText() const { return mHeaderHex; }

private:
    void ReadFile(const TString& name);
    TString Piece(const char* begin, const char* end) const;

    int mTime = 0;
    int mIntroPause = 0;
    int mColumnGap = 0;
    int mColumnWidth = 0;
    TString mFont;
    int mFontSize = 16;
    TVec4 mFontColor{1, 1, 1, 1};
    TVec4 mHeaderColor{1, 1, 1, 1};
    TString mHeaderHex;
    std::array<TString, 3> mTexts;
    std::array<TTextLayout*, 3> mLayouts{};
    int mDistance = 0;
    uint32_t mStart = 0;
    bool mStarted = false;
};
