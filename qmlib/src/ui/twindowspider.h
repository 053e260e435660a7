// Visitors over a window's children (TWindow::VisitChildren).
#pragma once

#include <cstdint>

class TWindow;
class TWindowManager;

class TWindowSpider
{
public:
    virtual ~TWindowSpider() = default;
    // False stops the visit.
    virtual bool Visit(TWindow* window) = 0;
};

// The largest right and bottom edge of the visited windows, starting from the
// owner's own size.
class GetLargest : public TWindowSpider
{
public:
    GetLargest(int width, int height) : mRight(width), mBottom(height) {}
    bool Visit(TWindow* window) override;
    int mRight;
    int mBottom;
};

// Takes each visited child out of its owner and hands it to the manager's
// closed list (deleted at the next event).
class ChildrenDelete : public TWindowSpider
{
public:
    ChildrenDelete(TWindow* owner, TWindowManager* manager) : mOwner(owner), mManager(manager) {}
    bool Visit(TWindow* window) override;

private:
    TWindow* mOwner;
    TWindowManager* mManager;
};

// Keeps only the mask's flags of each visited window (and its children when
// recursive).
class TWindowClearFlags : public TWindowSpider
{
public:
    TWindowClearFlags(uint32_t mask, bool recursive) : mMask(mask), mRecursive(recursive) {}
    bool Visit(TWindow* window) override;

private:
    uint32_t mMask;
    bool mRecursive;
};

// Tells every window under a popped layer, children first.
class TModalPoppedSpider : public TWindowSpider
{
public:
    bool Visit(TWindow* window) override;
};
