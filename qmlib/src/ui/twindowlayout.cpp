// Window placement from a style: "x", "y", "w", "h" and "align".
#include "ui/twindowlayout.h"

#include "ui/twindow.h"
#include "ui/twindowstyle.h"

namespace
{

constexpr int kPixelPositionMax = 40000;
constexpr int kFarPositionMin = 106667;
constexpr int kPixelSizeMax = 80000;

bool IsCentreCode(int p)
{
    return p > kPixelPositionMax && p < kFarPositionMin;
}

int ResolvePosition(int p, int extent, int s, bool alignGiven)
{
    if (p >= kFarPositionMin)
        return p + extent - kLayoutMax;
    if (IsCentreCode(p))
        return extent / 2 - s / 2 + p - kLayoutCenter;
    if (p < 0 && !alignGiven)
        return extent + p;
    return p;
}

// A coded position with a far-edge size: the window keeps the same distance
// from both edges.
void ResolveBoth(int& p, int& s, int extent)
{
    int b = p >= kFarPositionMin ? p + extent - kLayoutMax : p - kLayoutCenter;
    if (b >= 0)
    {
        s = s - kLayoutMax + extent - 2 * b;
        p = 2 * b;
    }
    else
    {
        s = s - kLayoutMax + extent + 2 * b;
        p = 0;
    }
}

bool IsPlain(int p, int s)
{
    return p >= 0 && p <= kPixelPositionMax && s >= 0 && s <= kPixelSizeMax;
}

} // namespace

void ResolveLayoutAxis(int& p, int& s, bool hasParent, int extent, bool centre, bool far, bool alignGiven)
{
    if (!IsCentreCode(p))
    {
        if (centre)
        {
            if (s == 0)
                return;
            p -= s / 2;
        }
        else if (far)
        {
            if (s == 0)
                return;
            p -= s;
        }
    }
    if (!hasParent)
        return;
    if (s > kPixelSizeMax)
    {
        if (p > kPixelPositionMax)
        {
            ResolveBoth(p, s, extent);
            return;
        }
        p = ResolvePosition(p, extent, s, alignGiven);
        s = s - kLayoutMax + extent - p;
        return;
    }
    if (s >= 0)
    {
        p = ResolvePosition(p, extent, s, alignGiven);
        return;
    }
    s = -s;
    if (s <= kPixelSizeMax)
    {
        p = ResolvePosition(p, extent, s, alignGiven);
        p -= s;
    }
    else if (p > kPixelPositionMax)
    {
        ResolveBoth(p, s, extent);
    }
    else
    {
        p = ResolvePosition(p, extent, s, alignGiven);
        s = p;
        p = kLayoutMax - p;
    }
}

void TWindow::ApplyLayout(const TLayoutSpec& spec)
{
    int x = spec.x, y = spec.y, w = spec.w, h = spec.h;
    TWindow* parent = GetParent();
    if (parent)
    {
        // Codes need the parent's extent.
        if (!IsPlain(x, w) && parent->GetWidth() == 0)
            return;
        if (!IsPlain(y, h) && parent->GetHeight() == 0)
            return;
    }
    // A centred or far-edge position needs the window's size.
    if ((x > kPixelPositionMax || x < 0) && w == 0)
        return;
    if ((y > kPixelPositionMax || y < 0) && h == 0)
        return;
    bool alignGiven = spec.align != -1;
    int align = alignGiven ? spec.align : 0;
    ResolveLayoutAxis(x, w, parent != nullptr, parent ? parent->GetWidth() : 0, (align & kAlignHCenter) != 0,
                      (align & kAlignRight) != 0, alignGiven);
    ResolveLayoutAxis(y, h, parent != nullptr, parent ? parent->GetHeight() : 0, (align & kAlignVCenter) != 0,
                      (align & kAlignBottom) != 0, alignGiven);
    // What is already placed or sized stays, axis by axis.
    MoveTo(GetRect().left != 0 ? GetRect().left : x, GetRect().top != 0 ? GetRect().top : y);
    SetSize(GetWidth() != 0 ? GetWidth() : w, GetHeight() != 0 ? GetHeight() : h);
}

void TWindow::ApplyLayout(TWindowStyle& style)
{
    TLayoutSpec spec;
    spec.x = style.GetInt("x", 0);
    spec.y = style.GetInt("y", 0);
    spec.w = style.GetInt("w", GetWidth());
    spec.h = style.GetInt("h", GetHeight());
    spec.align = style.GetInt("align", -1);
    ApplyLayout(spec);
}

void TWindow::Init(TWindowStyle& style)
{
    SetName(style.GetString("name", TString()));
    ApplyLayout(style);
}

void TWindow::PostInit(TWindowStyle& style)
{
    if (style.GetBool("fit", false))
        FitToChildren();
    ApplyLayout(style);
}
