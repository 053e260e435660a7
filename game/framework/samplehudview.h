// SampleHudView: the view of the sample hidden-object level until the scene
// view exists. It shows the game HUD over the level, advances it every frame,
// forwards the mouse to it and acts on the codes it answers as a scene view
// does for the controls that need no scene: 0 opens the pause screen, 1 goes
// to the parent level, 11 uses a battery. Every code is logged.
#pragma once

#include <memory>

#include "ui/twindow.h"

class GameHud;

class SampleHudView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    SampleHudView();
    ~SampleHudView() override;

    const char* GetClassName() const override { return "SampleHudView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    // Builds the HUD on the layer's clock; the style's "instruction" is the
    // label of its instruction line.
    void PostInit(TWindowStyle& style) override;
    void Draw() override;
    bool Update() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    GameHud* GetHud() const { return mHud.get(); }

private:
    void OnCode(int code);

    std::shared_ptr<GameHud> mHud;
    int mPlayTime = 0;
};
