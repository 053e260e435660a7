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
// A name too long for its plate at kFontSize is set smaller, down to this.
const int kSmallestFontSize = 9;
const int kSmallestOneRowSize = 11;
// The names keep this far inside their plate's edges.
const int kPlateMargin = 6;

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

// Whether the name laid out at that size in a box of width by height stays
// inside it, in one row when `oneRow`.
bool Fits(const TString& name, int width, int height, int size, bool oneRow)
{
    TTextLayout* layout = TTextLayout::Create(name, width, height, kAlignment, "", size, TVec4(0, 0, 0, 1));
    if (!layout)
        return true;
    TRect bounds;
    layout->GetBounds(bounds, 1.0f);
    const bool fits = bounds.right - bounds.left <= width && bounds.bottom - bounds.top <= height &&
                      (!oneRow || layout->GetLineCount() <= 1);
    TTextLayout::Delete(layout);
    return fits;
}

// The largest size, from kFontSize down, at which the name stays inside a
// box of width by height: in one row while it can be read so (down to
// kSmallestOneRowSize), else broken into rows.
int FittingFontSize(const TString& name, int width, int height)
{
    for (int size = kFontSize; size >= kSmallestOneRowSize; --size)
        if (Fits(name, width, height, size, true))
            return size;
    for (int size = kSmallestOneRowSize; size > kSmallestFontSize; --size)
        if (Fits(name, width, height, size, false))
            return size;
    return kSmallestFontSize;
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
