/*
 * Visitor bodies that measure, detach, unflag or notify the windows handed to them; each returns
 * true, so none of them ends a visit early.
 */
#include "ui/twindowspider.h"

#include "ui/twindow.h"
#include "ui/twindowmanager.h"

#include <algorithm>

bool GetLargest::Visit(TWindow* window)
{
    mRight = std::max(mRight, window->GetRect().right);
    mBottom = std::max(mBottom, window->GetRect().bottom);
    return true;
}

bool ChildrenDelete::Visit(TWindow* window)
{
    // Detached first, so the owner has let go of the window before it is queued or deleted.
    mOwner->RemoveChild(window);
    if (mManager)
        mManager->AddClosedWindow(window);
    else
        delete window;
    return true;
}

bool TWindowClearFlags::Visit(TWindow* window)
{
    window->SetFlags(window->GetFlags() & mMask);
    if (mRecursive)
        window->VisitChildren(*this, false);
    return true;
}

bool TModalPoppedSpider::Visit(TWindow* window)
{
    TModalPoppedSpider children;
    window->VisitChildren(children, false);
    window->OnModalPopped();
    return true;
}
