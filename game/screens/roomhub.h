// The room hub: a picture of a place with one button per room that can be
// searched. "scripts/roomhub.lua" builds it from the controller RoomHub and
// its child "view", a RoomHubView, whose child "exit" leaves the hub. A room
// button launches the room's next unfinished level; once every room is done
// the exit shows, and it marks the hub completed and moves the flow on.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class GameHud;
class HudButton;
class TLuaTable;
class TSprite;

class RoomHubView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    struct Room
    {
        std::shared_ptr<HudButton> button;
        // Empty when every level of the room is done.
        TString target;
    };

    RoomHubView();
    ~RoomHubView() override;

    const char* GetClassName() const override { return "RoomHubView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void PostInit(TWindowStyle& style) override;
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    // The background, the rooms, the exit and the HUD from the level table
    // (none without one); called once by the controller.
    void Build(const TLuaTable* level);
    // Completes the hub and starts the flow's next level.
    void OnExit();

    int GetRoomCount() const { return static_cast<int>(mRooms.size()); }
    const Room& GetRoom(int index) const { return mRooms[index]; }
    GameHud* GetHud() const { return mHud.get(); }
    TSprite* GetBackground() const { return mBackground.get(); }

private:
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TSprite> mBackground;
    std::vector<Room> mRooms;
    std::shared_ptr<GameHud> mHud;
    ScreenGlobals mGlobals;
};

class RoomHub : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    RoomHub();
    ~RoomHub() override;

    const char* GetClassName() const override { return "RoomHub"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // Left to the screen script: nothing here.
    void OnQuit() {}

    RoomHubView* GetView() const { return mView; }

private:
    RoomHubView* mView = nullptr;
    ScreenGlobals mGlobals;
};
