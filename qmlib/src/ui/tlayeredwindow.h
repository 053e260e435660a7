// A window whose children are grouped into layers, one shown at a time (the
// base of buttons, whose states are its layers).
#pragma once

#include "ui/twindow.h"

#include <vector>

class TLayeredWindow : public TWindow
{
public:
    static const TClassId ClassId;

    explicit TLayeredWindow(unsigned layerCount);
    const char* GetClassName() const override { return "TLayeredWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TLayeredWindow() override = default;

    // A child joins the current layer, or every layer while the current one is -1.
    bool AddChild(TWindow* child, bool activate) override;
    void RemoveChild(TWindow* child) override;

    // Shows the children of one layer and hides the others (-1 shows layer 0).
    void SelectLayer(int index);
    int GetCurrentLayer() const { return mCurrentLayer; }
    // Sets the layer new children join, without showing it.
    void SetCurrentLayer(int index) { mCurrentLayer = index; }
    unsigned GetLayerCount() const { return static_cast<unsigned>(mLayers.size()); }

private:
    int mCurrentLayer;
    std::vector<std::vector<TWindow*>> mLayers;
};
