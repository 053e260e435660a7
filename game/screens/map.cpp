/*
 * Runs the map as two windows: the controller reads the level table and ticks, the view turns that
 * table into sprites and routes the mouse. Init takes focus, saves a checkpoint and starts the
 * animation; PostInit then gets the table from the style's flow, passes it to the view's Build and
 * starts the music. After that each Update refreshes the shared frame time before it steps the
 * overlay. The view offers mouse events to the overlay first, then to the HUD and the destination
 * buttons. Overlay and HUD are created in Build, so the handlers test them for null.
 */
#include "game/screens/map.h"

#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/settings.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "game/screens/recap.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kMusic = "audio/music/subwaystation_ambientloop.ogg";
const char* const kLabelFont = "fonts/maparial.mvec";
const int kLabelFontSize = 14;
// Build compares the looked-up thought with this; a match counts as having no thought to show.
const char* const kMissingText = "#####";

// Null when the window has no modal parent; Build hands that null on to the overlay and the HUD.
TClock* LayerClock(TWindow* window)
{
    TModalWindow* layer = window->GetModalParent();
    return layer ? &layer->GetClock() : nullptr;
}

std::shared_ptr<SpeechBubble> MakeLabel(const TString& text, float x, float y)
{
    int columns = 0;
    int rows = 0;
    // Measured with the same font and size that the bubble is given below; if the two differed,
    // the columns and rows would not fit the text.
    SpeechBubble::MeasureText(text, kLabelFont, kLabelFontSize, 16, 10, &columns, &rows);
    std::shared_ptr<SpeechBubble> bubble =
        SpeechBubble::Create(10, columns, rows, "ui/common/bubbles/mapbubble_middle",
                             "ui/common/bubbles/mapbubble_corner", "ui/common/bubbles/mapbubble_side", true);
    bubble->SetShadowVisible(false);
    bubble->SetFont(kLabelFont, kLabelFontSize, TVec4(0.9f, 0.35f, 0.6f, 1.0f));
    // Whole pixels, cut towards zero: a labelX of 120.7 puts the bubble at 120.
    bubble->SetPosition(std::trunc(x), std::trunc(y));
    bubble->SetText(text);
    bubble->CompleteText();
    return bubble;
}

} // namespace

// ---------------------------------------------------------------------------
// MapView

const TClassId MapView::ClassId = reinterpret_cast<TClassId>(&MapView::Create);

TWindow* MapView::Create()
{
    return new MapView;
}

MapView::MapView() : mRoot(TSprite::Create(0)) {}

MapView::~MapView() = default;

void MapView::Build(const TLuaTable* level)
{
    // The level table is the list of destinations; its length sizes theirs.
    const int count = ContentCount(level, kContentListLimit, CurrentLevelName(), "destinations");
    // Sized once before the loop, so the references handed to BuildDestination stay valid.
    mDestinations.assign(count, Destination());
    int closed = 0;
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<TLuaTable> entry(level->GetTableAt(i + 1));
        if (entry)
            BuildDestination(mDestinations[i], *entry, &closed);
        else
        {
            // An entry that is no table is a destination of state 0: closed.
            ++closed;
        }
    }

    // With every destination closed the story goes on at the first one kept
    // for that moment.
    TString suffix = "_00";
    // Destinations of state 2 are counted in closed as well, so they do not hold this back. States
    // 1, 2, 2 with the first one's requirements done give 3 of 3: the second gets its button back,
    // the third stays disabled. An empty list passes too, as 0 equals 0, and merely takes the
    // other suffix.
    if (closed == count)
    {
        suffix = "_01";
        for (Destination& destination : mDestinations)
            if (destination.state == 2)
            {
                if (destination.button)
                    destination.button->SetState(HudButton::kNormal);
                // The search ends at the first destination of state 2, even if it has no button.
                break;
            }
    }

    TClock* clock = LayerClock(this);
    mOverlay = Feedback::Create(2);
    mOverlay->SetClock(clock);
    mOverlay->Start(-1, true);
    mRoot->AddChild(mOverlay);
    mOverlay->HideMessage();
    LevelManager* levels = LevelManager::Get();
    // For a current level named abc this gives thought_abc_00, or thought_abc_01 when all
    // destinations are closed.
    mThought = TString("thought_") + (levels ? levels->GetCurrentLevel() : TString()) + suffix;
    const TString thought = GameText(mThought);
    // The overlay is given the label, not the text; the lookup only decides whether there is
    // anything to show.
    if (thought.Length() > 0 && thought != kMissingText)
        mOverlay->ShowMessage(mThought, true, false);

    mHud = GameHud::Create(1, clock);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    // Disabled because the map is the screen already open.
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetHintVisible(true);
    mHud->EnableHint(false);
    mHud->EnableBattery(false);
    mHud->SetHintRechargeTime(-1);
    mHud->SetHintCharge(0.0f);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);
}

// Fills one entry of mDestinations and adds one to the caller's count unless the destination is
// open. Without an icon there is no button or label, but target and state are still set and the
// entry still counts.
void MapView::BuildDestination(Destination& destination, const TLuaTable& entry, int* closed)
{
    std::unique_ptr<TLuaTable> levels(entry.GetTable("destlevels"));
    destination.target = FirstUnfinished(levels.get());

    std::unique_ptr<TLuaTable> icon(entry.GetTable("icon"));
    if (icon)
    {
        destination.button =
            MakePlaceButton(icon->GetString("up"), icon->GetString("down"), icon->GetString("over"),
                            icon->GetString("disabled"), ContentCoord(*icon, "x"), ContentCoord(*icon, "y"));
        mRoot->AddChild(destination.button);
        destination.label = MakeLabel(GameText(icon->GetString("name")), ContentCoord(*icon, "labelX"),
                                      ContentCoord(*icon, "labelY"));
        mRoot->AddChild(destination.label);
    }

    // An open destination stays open until every level it requires is done;
    // one without that list is never closed by it.
    std::unique_ptr<TLuaTable> required(entry.GetTable("requires"));
    const bool requirementsDone = AllFinished(required.get());
    // A missing state reads as 0 and so as closed. State 2 is disabled here like any other closed
    // one; only Build, once the whole list is counted, can enable it again.
    destination.state = ContentInt(entry, "state", 0);
    if (destination.state != 1 || requirementsDone)
    {
        if (destination.button)
            destination.button->SetState(HudButton::kDisabled);
        ++*closed;
    }
}

void MapView::UpdateOverlay()
{
    if (mOverlay)
        mOverlay->Update();
}

void MapView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// A press the overlay takes reaches neither the HUD nor the destinations. Otherwise the HUD and
// every destination button get it, and the result is false even if one of them was hit.
bool MapView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mOverlay && mOverlay->OnMouseDown(point))
        return true;
    if (mHud)
        mHud->OnMouseDown(point);
    for (Destination& destination : mDestinations)
        if (destination.button)
            destination.button->OnMouseDown(point);
    return false;
}

bool MapView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mOverlay && mOverlay->OnMouseMove(point))
        return true;
    if (mHud)
        mHud->OnMouseMove(point);
    for (Destination& destination : mDestinations)
        if (destination.button)
            destination.button->OnMouseMove(point);
    return false;
}

bool MapView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mOverlay && mOverlay->OnMouseUp(point))
        return true;
    // Acting on a HUD code does not end the handler: the destinations are still offered the same
    // release.
    if (mHud)
        OnHudCode(mHud->OnMouseUp(point));
    for (Destination& destination : mDestinations)
    {
        // The first button that accepts the release ends the loop, so at most one level is
        // launched per click.
        if (!destination.button || !destination.button->OnMouseUp(point))
            continue;
        // A destination left open after all its levels are done has nowhere
        // to go; the player stays on the map rather than being thrown out to
        // the main menu.
        LevelManager* levels = LevelManager::Get();
        if (levels && destination.target.Length() > 0)
            levels->Launch(destination.target);
        return true;
    }
    return false;
}

void MapView::OnHudCode(int code)
{
    switch (code)
    {
    case GameHud::kButtonMenu:
        if (TWindowManager* wm = TWindowManager::Get())
            wm->RunWindowString(this, "DoModal('scripts/pause.lua')");
        break;
    case GameHud::kButtonRecap:
        OpenCaseFile();
        break;
    case GameHud::kCodePortrait:
        if (mOverlay)
            mOverlay->ShowPreviousMessage();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Map

const TClassId Map::ClassId = reinterpret_cast<TClassId>(&Map::Create);

TWindow* Map::Create()
{
    return new Map;
}

Map::Map()
{
    // Lets a script call OnQuit through this global name.
    mGlobals.Bind("MapOnBtnQuitClick", this, &Map::OnQuit);
}

Map::~Map() = default;

void Map::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    // With the focus, key presses arrive at OnChar, where Escape opens the pause window.
    if (TModalWindow* layer = GetModalParent())
        layer->SetFocusWindow(this);
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    StartAnimation(kFrameMs, true, true, false);
}

void Map::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level;
    // Without a level manager or a flow, level stays null and the map is built with no
    // destinations. The table is freed when this method returns, so the view must copy whatever it
    // keeps.
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    if (LevelManager* levels = LevelManager::Get(); levels && flow)
        level = levels->ReadTransition(flow.get());
    TWindow* view = FindChild("view", -1);
    // Cast only after the class check; with no fitting child mView is null and Update skips the
    // overlay.
    mView = view && view->IsKindOf(MapView::ClassId) ? static_cast<MapView*>(view) : nullptr;
    if (mView)
        mView->Build(level.get());
    if (Settings* settings = Settings::Get())
        settings->PlayMusic(kMusic);
}

bool Map::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    // The map keeps the game's frame clock like every other screen: the
    // overlay's bubble fades by it and the HUD's animations read it.
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (mView)
        mView->UpdateOverlay();
    return true;
}

bool Map::OnChar(char ch)
{
    // 27 is the Escape character; other keys are reported as not handled.
    if (ch != 27)
        return false;
    if (TWindowManager* wm = TWindowManager::Get())
        wm->RunWindowString(this, "DoModal('scripts/pause.lua')");
    return true;
}

void Map::OnQuit()
{
    if (ScreenChanger* changer = GetScreenChanger())
        changer->Begin("scripts/mainmenu.lua", 0, 0, 0);
}
