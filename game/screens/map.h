// The city map: the hub between the places of a chapter. "scripts/map.lua"
// builds it from the controller Map and its child "view", a MapView. The view
// shows one button and name bubble per destination of the level table,
// disables the destinations that are closed or finished, shows the heroine's
// thought for this map and carries the HUD; a click on a destination launches
// its next unfinished level.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class Feedback;
class GameHud;
class HudButton;
class SpeechBubble;
class TLuaTable;
class TSprite;

class MapView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    struct Destination
    {
        // Empty when the destination has no "icon".
        std::shared_ptr<HudButton> button;
        std::shared_ptr<SpeechBubble> label;
        // Empty when every level of the destination is done.
        TString target;
        int state = 0;
    };

    MapView();
    ~MapView() override;

    const char* GetClassName() const override { return "MapView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    // The destinations, the thought and the HUD, from the level table (none
    // without one); called once by the controller.
    void Build(const TLuaTable* level);
    // The overlay's per-frame step.
    void UpdateOverlay();

    int GetDestinationCount() const { return static_cast<int>(mDestinations.size()); }
    const Destination& GetDestination(int index) const { return mDestinations[index]; }
    // The thought's string-table label, whether or not the table has a text.
    const TString& GetThoughtLabel() const { return mThought; }
    Feedback* GetOverlay() const { return mOverlay.get(); }
    GameHud* GetHud() const { return mHud.get(); }
    TSprite* GetRoot() const { return mRoot.get(); }

private:
    void BuildDestination(Destination& destination, const TLuaTable& entry, int* closed);
    void OnHudCode(int code);

    std::shared_ptr<TSprite> mRoot;
    std::vector<Destination> mDestinations;
    std::shared_ptr<Feedback> mOverlay;
    std::shared_ptr<GameHud> mHud;
    TString mThought;
};

class Map : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Map();
    ~Map() override;

    const char* GetClassName() const override { return "Map"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;
    bool OnChar(char ch) override;

    // Fades straight to the main menu, past the level flow.
    void OnQuit();

    MapView* GetView() const { return mView; }

private:
    MapView* mView = nullptr;
    ScreenGlobals mGlobals;
};
