#include "game/screens/demomenu.h"

#include <memory>

#include "game/framework/basewindow.h"
#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
// Centred both ways in the cell.
const int kAlignment = 5;
const int kFontSize = 20;
// A name too long for its plate at kFontSize is set smaller: in one row down
// to kSmallestOneRowSize, then on rows broken between its words down to
// kSmallestFontSize, then in one row again down to kSmallestWholeSize. A word
// is broken only where it is too long for the plate even at that size.
const int kSmallestFontSize = 9;
const int kSmallestOneRowSize = 11;
const int kSmallestWholeSize = 6;
// The names keep this far inside their plate's edges.
const int kPlateMargin = 6;

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a line of the layout ends inside a word of the text: the next line
// goes on at the very next byte, and neither byte is a blank.
bool BreaksInsideWord(const TTextLayout& layout, const TString& text)
{
    const char* bytes = text.CStr();
    const int length = static_cast<int>(text.Length());
    int previousLast = -1;
    for (int i = 0; i < layout.GetLineCount(); ++i)
    {
        int first, last;
        if (!layout.GetLineBytes(i, first, last))
            continue;
        if (previousLast >= 0 && first == previousLast + 1 && first < length && !IsBlank(bytes[previousLast]) &&
            !IsBlank(bytes[first]))
            return true;
        previousLast = last;
    }
    return false;
}

// Whether the layout of the name stays inside the box of width by height in
// rows broken only between its words.
bool FitsInRows(const TTextLayout& layout, const TString& name, int width, int height)
{
    TRect bounds;
    layout.GetBounds(bounds, 1.0f);
    return bounds.right - bounds.left <= width && bounds.bottom - bounds.top <= height &&
           !BreaksInsideWord(layout, name);
}

// Whether the name laid out at that size in a box of width by height stays
// inside it, in one row when `oneRow`, and with every word whole.
bool Fits(const TString& name, int width, int height, int size, bool oneRow)
{
    TTextLayout* layout = TTextLayout::Create(name, width, height, kAlignment, "", size, TVec4(0, 0, 0, 1));
    if (!layout)
        return true;
    const bool fits = oneRow ? layout->FitsOneLine() : FitsInRows(*layout, name, width, height);
    TTextLayout::Delete(layout);
    return fits;
}

// The largest size, from kFontSize down, at which the name stays inside a
// box of width by height with its words whole: in one row while it can be
// read so (down to kSmallestOneRowSize), else broken between words, else in
// one row in smaller type. A name too long even for that gets the smallest
// size.
int FittingFontSize(const TString& name, int width, int height)
{
    for (int size = kFontSize; size >= kSmallestOneRowSize; --size)
        if (Fits(name, width, height, size, true))
            return size;
    for (int size = kSmallestOneRowSize; size >= kSmallestFontSize; --size)
        if (Fits(name, width, height, size, false))
            return size;
    for (int size = kSmallestFontSize - 1; size > kSmallestWholeSize; --size)
        if (Fits(name, width, height, size, true))
            return size;
    return kSmallestWholeSize;
}

} // namespace

// ---------------------------------------------------------------------------
// DemomenuView

const TClassId DemomenuView::ClassId = reinterpret_cast<TClassId>(&DemomenuView::Create);

TWindow* DemomenuView::Create()
{
    return new DemomenuView;
}

DemomenuView::DemomenuView() : mRoot(TSprite::Create(0)) {}

DemomenuView::~DemomenuView() = default;

void DemomenuView::Build(const TLuaTable* links)
{
    const int count = ContentCount(links, kContentListLimit, CurrentLevelName(), "links");
    const std::shared_ptr<TTexture> plate = TTexture::Get("ui/common/buttons/buttonup");
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<TLuaTable> link = links->GetTableAt(i + 1);
        Entry entry;
        // The default font: the names are a developer's, shown as written,
        // inside their plate (smaller than the cell): a long name is set
        // smaller rather than run out of it.
        const TString name = link ? link->GetString("name") : TString();
        const int width = (plate ? plate->GetWidth() : kCellWidth) - 2 * kPlateMargin;
        const int height = (plate ? plate->GetHeight() : kCellHeight) - kPlateMargin;
        entry.button = TTextSprite::Create(width, height, kAlignment, TString(),
                                           FittingFontSize(name, width, height), TVec4(0, 0, 0, 1), 0);
        entry.button->SetPosition(static_cast<float>((i / kRows) * kCellWidth + kCellWidth / 2),
                                  static_cast<float>((i % kRows) * kCellHeight + kCellHeight / 2));
        entry.button->SetText(name);
        entry.button->SetTexture(plate);
        entry.level = link ? link->GetString("level") : TString();
        mRoot->AddChild(entry.button);
        mEntries.push_back(std::move(entry));
    }

    TModalWindow* layer = GetModalParent();
    mHud = GameHud::Create(1, layer ? &layer->GetClock() : nullptr);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetInstruction(links ? links->GetString("instruction") : TString());
    mRoot->AddChild(mHud);
}

void DemomenuView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool DemomenuView::OnMouseDown(const TWindowPoint& p)
{
    if (mHud)
        mHud->OnMouseDown(Point(p));
    for (const Entry& entry : mEntries)
        if (entry.button->HitTest(p.x, p.y, mRoot->GetSpec(), -1, -1))
        {
            if (LevelManager* levels = LevelManager::Get())
                levels->Launch(entry.level);
            return true;
        }
    return false;
}

bool DemomenuView::OnMouseMove(const TWindowPoint& p)
{
    if (mHud)
        mHud->OnMouseMove(Point(p));
    return false;
}

bool DemomenuView::OnMouseUp(const TWindowPoint& p)
{
    if (mHud && mHud->OnMouseUp(Point(p)) == GameHud::kButtonMenu)
        OpenPauseScreen(this);
    return false;
}

// ---------------------------------------------------------------------------
// DemoMenu

const TClassId DemoMenu::ClassId = reinterpret_cast<TClassId>(&DemoMenu::Create);

TWindow* DemoMenu::Create()
{
    return new DemoMenu;
}

void DemoMenu::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

void DemoMenu::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    std::unique_ptr<TLuaTable> links = style.GetTable("links");
    TWindow* view = FindChild("view", -1);
    if (view && view->IsKindOf(DemomenuView::ClassId))
        static_cast<DemomenuView*>(view)->Build(links.get());
}

bool DemoMenu::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    return true;
}
