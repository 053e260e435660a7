// SampleTutorialView: the tutorial overlay of the sample hidden-object level
// until the scene's own tutorial exists. It starts a plain Feedback on the
// layer's clock, shows the level's thought ("thought_<level>_00") in a
// thought bubble at the style's "thoughtx" and "thoughty", draws the overlay
// and ticks it every frame by the frame time that the level controller keeps.
// It takes no mouse events, so the windows below it keep theirs.
#pragma once

#include <memory>

#include "ui/twindow.h"

class Feedback;

class SampleTutorialView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    SampleTutorialView();
    ~SampleTutorialView() override;

    const char* GetClassName() const override { return "SampleTutorialView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void PostInit(TWindowStyle& style) override;
    void Draw() override;
    bool Update() override;

    Feedback* GetOverlay() const { return mOverlay.get(); }

private:
    std::shared_ptr<Feedback> mOverlay;
};
