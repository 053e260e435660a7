// TText: the window that shows a mark-up text in its rectangle (labels,
// titles, paragraphs of script-built screens). Links in the text ("a" tags
// with an id) light up under the mouse, and clicking one presses the button
// of that name in the same modal layer, so any text can carry commands.
#pragma once

#include "base/tvec.h"
#include "ui/twindow.h"

class TTextLayout;

class TText : public TWindow
{
public:
    static const TClassId ClassId;
    // The creator of the "Text" window type: a text window that is not static.
    static TWindow* Create();

    explicit TText(bool isStatic = false);
    const char* GetClassName() const override { return "TText"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TText() override;

    void Init(TWindowStyle& style) override;
    void Draw() override;
    void ScrollTo(float fraction) override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;
    virtual void SetText(const TString& text);
    virtual TString GetText() const;

    // Takes effect at the next draw; no redraw is asked for.
    void SetAlpha(float alpha) { mAlpha = alpha; }
    float GetAlpha() const { return mAlpha; }
    // Turns the text about an origin in window pixels.
    void SetRotation(float degrees, int originX, int originY);
    void GetTextBounds(TRect& out) const;
    // Makes the layout and sizes the window to the box; false (and no layout)
    // for a box of zero width or height.
    bool CreateLayout(const TString& text, int width, int height, int flags, const TString& fontName,
                      int size, const TVec4& colour);

    // Null for a window made with a zero width or height.
    TTextLayout* GetLayout() const { return mLayout; }
    int GetPadding() const { return mPadding; }

private:
    TTextLayout* mLayout;
    float mScale;
    float mAlpha;
    int mPadding; // pixels between lines
    float mScrollMargin;
    TString mPressedLink; // the link under the last mouse-down
};
