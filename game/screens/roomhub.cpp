/*
 * Runs a hub screen in two cooperating windows: the controller reads the flow, turns it into a
 * level table and hands that to its view once. The view builds a sprite tree from the table, draws
 * it and routes mouse events to the HUD and the room buttons. Which rooms are closed and whether
 * the exit shows are settled during that one build and not worked out again while the screen is
 * up. Leaving goes through the LevelManager, by a room's target, the parent level or the flow's
 * next step.
 */
#include "game/screens/roomhub.h"

#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "game/screens/recap.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

// 1000 / 16 gives about 62 frames a second.
const uint32_t kFrameMs = 16;

// Changes the kWindowShown bit alone and keeps the other flags. A null window is ignored, so a
// FindChild result can be passed in unchecked.
void SetShown(TWindow* window, bool shown)
{
    if (!window)
        return;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

} // namespace

// ---------------------------------------------------------------------------
// RoomHubView

const TClassId RoomHubView::ClassId = reinterpret_cast<TClassId>(&RoomHubView::Create);

TWindow* RoomHubView::Create()
{
    return new RoomHubView;
}

// The root exists from construction because Draw dereferences it unchecked, even if Build has not
// run.
RoomHubView::RoomHubView() : mRoot(TSprite::Create(0))
{
    mGlobals.Bind("RoomHubViewOnBtnExitClick", this, &RoomHubView::OnExit);
}

RoomHubView::~RoomHubView() = default;

void RoomHubView::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    // The exit waits until every room is done.
    SetShown(FindChild("exit", -1), false);
}

// A null level is allowed: the strings come out empty and there are no rooms, but the background
// sprite and the HUD are still made. Build can reveal the exit but never hides it, so it relies on
// PostInit having hidden it first.
void RoomHubView::Build(const TLuaTable* level)
{
    Settings* settings = Settings::Get();
    const TString ambient = level ? level->GetString("ambient") : TString();
    if (settings && ambient.Length() > 0)
        settings->PlayMusic(ambient);

    const TString image = level ? level->GetString("image") : TString();
    mBackground = TSprite::Create(0);
    if (image.Length() > 0)
        mBackground->SetTexture(TTexture::Get(image));
    mBackground->SetPosition(400, 300);
    mRoot->AddChild(mBackground);

    std::unique_ptr<TLuaTable> rooms(level ? level->GetTable("rooms") : nullptr);
    const int count = ContentCount(rooms.get(), kContentListLimit, CurrentLevelName(), "rooms");
    // Sized once, before the loop, so the Room references taken below stay valid. An entry that
    // can't be read keeps its slot with a null button, which is why the mouse handlers test each
    // button.
    mRooms.assign(count, Room());
    // Starts true and can only be cleared: with three rooms, one open room is enough to keep the
    // exit hidden. With no rooms the loop never clears it, and the exit shows at once.
    bool allClosed = true;
    for (int i = 0; i < count; ++i)
    {
        // Lua lists count from 1, so room 0 reads entry 1.
        std::unique_ptr<TLuaTable> entry(rooms->GetTableAt(i + 1));
        if (!entry)
        {
            // Read as a room without keys: no "requires", so it never closes.
            allClosed = false;
            continue;
        }
        Room& room = mRooms[i];
        std::unique_ptr<TLuaTable> levels(entry->GetTable("destlevels"));
        // The target comes from "destlevels" while closing depends on "requires". The two lists
        // are independent, so a room can have an empty target and still be open.
        room.target = FirstUnfinished(levels.get());
        room.button = MakePlaceButton(entry->GetString("btn_up"), entry->GetString("btn_down"),
                                      entry->GetString("btn_over"), entry->GetString("btn_disabled"),
                                      ContentCoord(*entry, "x"), ContentCoord(*entry, "y"));
        mRoot->AddChild(room.button);
        // A room is done when every level it requires is; one without that
        // list is never done, and the exit never shows.
        std::unique_ptr<TLuaTable> required(entry->GetTable("requires"));
        if (AllFinished(required.get()))
            room.button->SetState(HudButton::kDisabled);
        else
            allClosed = false;
    }
    if (allClosed)
        SetShown(FindChild("exit", -1), true);

    TModalWindow* layer = GetModalParent();
    mHud = GameHud::Create(1, layer ? &layer->GetClock() : nullptr);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    LevelManager* levels = LevelManager::Get();
    // The map button leads to the parent level, so it is enabled only when there is one.
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetHintVisible(false);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);
}

// Without a LevelManager nothing is recorded, since the level's name is the key. Without a profile
// the flow still moves on.
void RoomHubView::OnExit()
{
    LevelManager* levels = LevelManager::Get();
    if (!levels)
        return;
    // Written before the next level starts, so that the map the flow leads
    // back to sees the hub as done.
    if (CurProfile* profile = CurProfile::Get())
        profile->SetInt(levels->GetCurrentLevel(), 1, true);
    levels->LaunchNext();
}

void RoomHubView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// The HUD and every room button get the press; none of them stops it from reaching the others. The
// null tests cover events that arrive before Build.
bool RoomHubView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mHud)
        mHud->OnMouseDown(point);
    for (Room& room : mRooms)
        if (room.button)
            room.button->OnMouseDown(point);
    return false;
}

bool RoomHubView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mHud)
        mHud->OnMouseMove(point);
    for (Room& room : mRooms)
        if (room.button)
            room.button->OnMouseMove(point);
    return false;
}

// The HUD's code is handled first, then the rooms are tried whatever that code was. The first room
// button to accept the release ends the search and makes this return true, even if its target is
// empty; a HUD action alone returns false.
bool RoomHubView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    const int code = mHud ? mHud->OnMouseUp(point) : GameHud::kCodeNone;
    if (code == GameHud::kButtonMenu)
    {
        if (TWindowManager* wm = TWindowManager::Get())
            wm->RunWindowString(this, "DoModal('scripts/pause.lua')");
    }
    else if (code == GameHud::kButtonMap)
    {
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchParent();
    }
    else if (code == GameHud::kButtonRecap)
    {
        OpenCaseFile();
    }
    for (Room& room : mRooms)
    {
        if (!room.button || !room.button->OnMouseUp(point))
            continue;
        // As on the map: a room left open with all its levels done leads
        // nowhere rather than to the main menu.
        LevelManager* levels = LevelManager::Get();
        if (levels && room.target.Length() > 0)
            levels->Launch(room.target);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// RoomHub

const TClassId RoomHub::ClassId = reinterpret_cast<TClassId>(&RoomHub::Create);

TWindow* RoomHub::Create()
{
    return new RoomHub;
}

RoomHub::RoomHub()
{
    mGlobals.Bind("RoomHubOnBtnQuitClick", this, &RoomHub::OnQuit);
}

RoomHub::~RoomHub() = default;

void RoomHub::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    StartAnimation(kFrameMs, true, true, false);
}

// The level table stays null without a LevelManager or a "flow" table, and Build copes with that.
// It is freed when this returns, so the view keeps copies of its strings and no pointer into it.
void RoomHub::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level;
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    if (LevelManager* levels = LevelManager::Get(); levels && flow)
    {
        level = levels->ReadTransition(flow.get());
        levels->ReadFlow(flow.get());
    }
    TWindow* view = FindChild("view", -1);
    // The class is checked before the cast; a missing or different "view" leaves mView null and
    // the hub unbuilt.
    mView = view && view->IsKindOf(RoomHubView::ClassId) ? static_cast<RoomHubView*>(view) : nullptr;
    if (mView)
        mView->Build(level.get());
}

// Asks for a redraw on every tick, so changes in the sprite tree show without the view having to
// report them.
bool RoomHub::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}
