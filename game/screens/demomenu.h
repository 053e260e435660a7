// The level select: a developer screen listing levels as a grid of text
// buttons, each launching its level at a press, so that any scene can be
// reached directly. "scripts/demomenu.lua" creates the controller DemoMenu
// with the list of links in its creation table ("links") and its child
// "view", a DemomenuView, which also carries the HUD with its pause button.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "ui/twindow.h"

class GameHud;
class TLuaTable;
class TSprite;
class TTextSprite;

class DemomenuView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Rows of a column of the grid and the size of a cell. Eleven rows end
    // at y 440, above the HUD's top edge: a twelfth would lie under it.
    static constexpr int kRows = 11;
    static constexpr int kCellWidth = 150;
    static constexpr int kCellHeight = 40;

    DemomenuView();
    ~DemomenuView() override;

    const char* GetClassName() const override { return "DemomenuView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    // One button per entry of the array part of links, then the HUD; a null
    // table gives the HUD alone.
    void Build(const TLuaTable* links);

    struct Entry
    {
        std::shared_ptr<TTextSprite> button;
        TString level;
    };
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    GameHud* GetHud() const { return mHud.get(); }

private:
    std::shared_ptr<TSprite> mRoot;
    std::vector<Entry> mEntries;
    std::shared_ptr<GameHud> mHud;
};

class DemoMenu : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    const char* GetClassName() const override { return "DemoMenu"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;
};
