/*
 * A hover lasts from the first mouse move over the window until EndHover, and mHovering is true
 * just between the two. That first move adds the window to the manager's mouse-over windows and
 * shows the target; a later move outside the bounds, or a leave event, undoes both. The target is
 * looked up by name at each change, so no pointer to it is kept here.
 */
#include "game/framework/rolloverwindow.h"

#include "ui/tmodalwindow.h"
#include "ui/ttext.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

const TClassId RolloverWindow::ClassId = reinterpret_cast<TClassId>(&RolloverWindow::Create);

TWindow* RolloverWindow::Create()
{
    return new RolloverWindow;
}

RolloverWindow::RolloverWindow() = default;

RolloverWindow::~RolloverWindow()
{
    // A window destroyed in mid-hover still has a registration to undo and a target to hide.
    if (mHovering)
    {
        if (TWindowManager* wm = TWindowManager::Get())
            wm->RemoveMouseOver(this);
        ShowTarget(false);
    }
}

void RolloverWindow::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    mTarget = style.GetString("activate", TString());
    mText = style.GetString("text", TString());
}

bool RolloverWindow::OnMouseMove(const TWindowPoint& p)
{
    if (!mHovering)
    {
        mHovering = true;
        // From now on every move comes here until the mouse leaves.
        if (TWindowManager* wm = TWindowManager::Get())
            wm->AddMouseOver(this);
        ShowTarget(true);
    }
    else if (p.x < 0 || p.y < 0 || p.x >= GetWidth() || p.y >= GetHeight())
    {
        // Points are relative to the window: at width 100, x = 99 is still inside and x = 100 ends
        // the hover.
        EndHover();
    }
    return false;
}

bool RolloverWindow::OnMouseLeave()
{
    if (mHovering)
        EndHover();
    return false;
}

void RolloverWindow::EndHover()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->RemoveMouseOver(this);
    mHovering = false;
    ShowTarget(false);
}

void RolloverWindow::ShowTarget(bool show)
{
    TModalWindow* layer = GetModalParent();
    TWindow* target = mTarget.Length() > 0 && layer ? layer->FindChild(mTarget, -1) : nullptr;
    if (target)
    {
        if (show)
        {
            target->SetFlags(target->GetFlags() | kWindowShown);
            // Without a "text" in the style the target keeps the text it has.
            if (mText.Length() > 0 && target->IsKindOf(TText::ClassId))
                static_cast<TText*>(target)->SetText(mText);
        }
        else
        {
            target->SetFlags(target->GetFlags() & ~kWindowShown);
        }
    }
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
}
