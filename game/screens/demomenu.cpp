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
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
// Centred both ways in the cell.
const int kAlignment = 5;
const int kFontSize = 20;

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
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
        // The default font: the names are a developer's, shown as written.
        entry.button = TTextSprite::Create(kCellWidth, kCellHeight, kAlignment, TString(), kFontSize,
                                           TVec4(0, 0, 0, 1), 0);
        entry.button->SetPosition(static_cast<float>((i / kRows) * kCellWidth + kCellWidth / 2),
                                  static_cast<float>((i % kRows) * kCellHeight + kCellHeight / 2));
        entry.button->SetText(link ? link->GetString("name") : TString());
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
