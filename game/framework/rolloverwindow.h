// RolloverWindow: an invisible hover area that shows a named window of its
// modal layer while the mouse is over it, and can give that window a text
// first ("activate" names the window, "text" gives the text). It never takes
// a mouse event, so the windows underneath still get them.
#pragma once

#include "ui/twindow.h"

class RolloverWindow : public TWindow
{
public:
    static const TClassId ClassId;
    // The creator registered under "RolloverWindow".
    static TWindow* Create();

    RolloverWindow();
    ~RolloverWindow() override;
    const char* GetClassName() const override { return "RolloverWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void PostInit(TWindowStyle& style) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;
    void ShowTarget(bool show);

    bool IsHovering() const { return mHovering; }
    const TString& GetTargetName() const { return mTarget; }
    const TString& GetTargetText() const { return mText; }

private:
    void EndHover();

    TString mTarget;
    TString mText;
    bool mHovering = false;
};
