/*
 * Keeps, beside the base class's child list, one list of child pointers per layer, and switches
 * layers through the children's shown flags. AddChild files a child under the current layer and
 * RemoveChild takes it out of all of them, so the lists hold no pointer to a removed child.
 */
#include "ui/tlayeredwindow.h"

#include "ui/twindowmanager.h"
#include "ui/twindowspider.h"

#include <algorithm>

namespace
{
// Its address is the class id; the value is not used.
const char kLayeredTag = 0;
}

const TClassId TLayeredWindow::ClassId = &kLayeredTag;

TLayeredWindow::TLayeredWindow(unsigned layerCount) : mCurrentLayer(0), mLayers(layerCount) {}

bool TLayeredWindow::AddChild(TWindow* child, bool activate)
{
    if (!TWindow::AddChild(child, activate))
        return false;
    if (mCurrentLayer == -1)
    {
        for (auto& layer : mLayers)
            layer.push_back(child);
    }
    else if (mCurrentLayer >= 0 && static_cast<size_t>(mCurrentLayer) < mLayers.size())
    {
        mLayers[mCurrentLayer].push_back(child);
    }
    return true;
}

void TLayeredWindow::RemoveChild(TWindow* child)
{
    TWindow::RemoveChild(child);
    for (auto& layer : mLayers)
        layer.erase(std::remove(layer.begin(), layer.end(), child), layer.end());
}

void TLayeredWindow::SelectLayer(int index)
{
    if (index == mCurrentLayer)
        return;
    mCurrentLayer = index;
    // Hiding comes first because a child may be in several layers and must end up shown if the
    // chosen one has it. An index past the last layer leaves the children hidden.
    TWindowClearFlags hide(~static_cast<uint32_t>(kWindowShown), false);
    VisitChildren(hide, false);
    size_t shown = index < 0 ? 0 : static_cast<size_t>(index);
    if (shown < mLayers.size())
    {
        for (TWindow* child : mLayers[shown])
            child->SetFlags(child->GetFlags() | kWindowShown);
    }
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}
