#include "game/hidden/hiddenview.h"

#include <algorithm>
#include <cmath>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/log.h"
#include "game/framework/basewindow.h"
#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/levelmanager.h"
#include "game/framework/particlemanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/darkness.h"
#include "game/hidden/hiddenfeedback.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenpatrol.h"
#include "game/hidden/hiddenseams.h"
#include "game/hidden/lightning.h"
#include "game/screens/recap.h"
#include "lua/lua.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{
const char kDefaultFont[] = "fonts/default.mvec";
const TVec4 kYellow(1, 1, 0, 1);
// Chains of this many or more earn the largest bonus.
const int kBonusCap = 17;
const float kBonusBase = 1.1225f;
// Where a committed chain's bolt ends: the HUD's power reserve.
const int kReserveX = 50;
const int kReserveY = 520;
const int kBoltTime = 300;
// Combo captions exist up to this chain length.
const int kCaptionCap = 10;
const int kIntroTime = 5000;
// A scene never offers more batteries than this, taken ones included.
const int kBatteriesPerScene = 2;
// The patrol walks over the room and its objects, under the HUD.
const int kPatrolLayer = 1500;
const int kMagnifierTime = 3000;
const int kMagnifierFade = 200;
const float kMagnifierDX = 13.5f;
const float kMagnifierDY = 12.0f;
// The inventory panel: slot 0's centre, the slot pitch and the largest
// picture a slot shows unscaled.
const int kSlotX = 295;
const int kSlotY = 560;
const int kSlotPitch = 90;
const int kSlotSize = 56;
// Inventory pictures fade in over 500 ms.
const float kInventoryFadePerMs = 0.002f;
const int kDoorCursorOffset = -24;
const int kPopupMinimumOpen = 2000;
const int kPopupLateClose = 500;
const char kCountFont[] = "fonts/gilsans.mvec";

const char* const kCorrectSounds[5] = {
    "audio/sound/clickobject_correct1.ogg", "audio/sound/clickobject_correct2.ogg",
    "audio/sound/clickobject_correct3.ogg", "audio/sound/clickobject_correct4.ogg",
    "audio/sound/clickobject_correct5.ogg"};

// The view the script globals act on: the newest one, while it lives.
HiddenView* gBoundView = nullptr;

void SaveProgressGlobal()
{
    if (gBoundView)
        gBoundView->SaveProgress();
}

void ArrowLeftGlobal()
{
    if (gBoundView)
        gBoundView->ScrollInventory(-1);
}

void ArrowRightGlobal()
{
    if (gBoundView)
        gBoundView->ScrollInventory(1);
}

lua_State* ScriptState()
{
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script ? script->GetState() : nullptr;
}

void UnregisterSaveGlobal()
{
    HiddenView::RemoveSaveScript();
}

TGameState* State()
{
    return TGameState::Get();
}

void SetKey(const char* key, int value)
{
    if (TGameState* state = State())
        state->SetState(key, value);
}

void SetKey(const char* key, const TString& value)
{
    if (TGameState* state = State())
        state->SetState(key, value);
}

int GetKey(const char* key)
{
    TGameState* state = State();
    return state ? state->GetState(key).ToInt() : 0;
}

void Increment(const char* key)
{
    if (TGameState* state = State())
        state->SetState(TString("++") + key, TString());
}

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

TVec2 PositionOf(const TSprite& sprite)
{
    const TMat3& m = sprite.GetSpec().mMatrix;
    return TVec2(m[2].x, m[2].y);
}

// The names of a Lua array, in order.
std::vector<TString> Names(const TLuaTable& level, const char* key)
{
    std::vector<TString> names;
    std::unique_ptr<TLuaTable> list(level.GetTable(key));
    if (!list)
        return names;
    LevelManager* levels = LevelManager::Get();
    const int count = ContentCount(list.get(), kContentListLimit, levels ? levels->GetCurrentLevel() : TString(), key);
    for (int i = 1; i <= count; ++i)
        names.push_back(list->GetStringAt(i));
    return names;
}

bool Contains(const std::vector<TString>& names, const TString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

Settings* GameSettings()
{
    return Settings::Get();
}

double NextUniform()
{
    Settings* settings = GameSettings();
    return settings ? settings->GetRandom(false).NextDouble() : 0.0;
}
} // namespace

const char* const HiddenView::kSceneKeys[19] = {
    "only_puzzle_left",    "room_id",          "portal_used",       "clicked",
    "num_found",           "num_missclick",    "combo_remind",      "hintused",
    "battery_used",        "tab_change",       "inventory_found",   "cur_tab",
    "inventory_picked_up", "combo_strung",     "mag_glass_used",    "one_item_left",
    "puzzle_item_clicked", "red_item_clicked", "num_object_chained"};

const TClassId HiddenView::ClassId = reinterpret_cast<TClassId>(&HiddenView::Create);

void HiddenView::RemoveSaveScript()
{
    if (lua_State* L = ScriptState())
    {
        lua_pushstring(L, "HiddenViewSaveProgress");
        lua_pushnil(L);
        lua_settable(L, LUA_GLOBALSINDEX);
    }
}

TWindow* HiddenView::Create()
{
    return new HiddenView;
}

HiddenView::HiddenView()
{
    gBoundView = this;
    if (lua_State* L = ScriptState())
    {
        RegisterLuaFunction(L, "HiddenViewSaveProgress", &SaveProgressGlobal);
        RegisterLuaFunction(L, "HiddenViewOnBtnArrowLeftClick", &ArrowLeftGlobal);
        RegisterLuaFunction(L, "HiddenViewOnBtnArrowRightClick", &ArrowRightGlobal);
        RegisterLuaFunction(L, "HiddenViewUnregisterSaveScript", &UnregisterSaveGlobal);
    }

    mRoot = TSprite::Create(0);
    for (int i = 0; i < kChainSlots; ++i)
    {
        mHalos[i] = TAnimatedSprite::Create(1000);
        mRoot->AddChild(mHalos[i]);
        mHalos[i]->SetVisible(false);
        mChainLines[i] = TAnimatedSprite::Create(1000);
        mRoot->AddChild(mChainLines[i]);
        mChainLines[i]->SetVisible(false);
    }
    mChainCaption = TTextSprite::Create(200, 200, 5, kDefaultFont, 30, kYellow, 1000);
    mRoot->AddChild(mChainCaption);
    mChainCaption->SetAlpha(0);
    mFinishCountdown = 5;

    mPenaltyAnimation = TAnimatedSprite::Create(3000);
    mPenaltyAnimation->SetTexture(TAnimatedTexture::Get("minigames/hidden/anim/anim_zzz"));
    mRoot->AddChild(mPenaltyAnimation);
    mPenaltyAnimation->SetVisible(false);
    mPenaltyAnimation->Play("DoAnim");
    mPenaltyAnimation->Pause(true, 0);
    mPenaltyAnimation->SetPosition(-1000, -1000);

    for (int& source : mLightSources)
        source = -1;
    for (const char* key : kSceneKeys)
        SetKey(key, 0);
}

HiddenView::~HiddenView()
{
    SetKey("inventory_picked_up", 0);
    if (gBoundView == this)
        gBoundView = nullptr;
    // A penalty cut short by the scene's end must not leave its loop playing.
    if (mPenaltySound)
        mPenaltySound->Stop();
}

TClock* HiddenView::ViewClock() const
{
    TModalWindow* layer = GetModalParent();
    return layer ? &layer->GetClock() : nullptr;
}

void HiddenView::SetMode(int mode)
{
    if (Settings* settings = GameSettings())
        settings->framePaused = mode == kModeTutorialPause;
    mMode = mode;
    if (mode == kModeSearch)
    {
        mChainGroup = -1;
        mChainLength = 0;
    }
}

// ---------------------------------------------------------------------------
// Set-up

void HiddenView::SetObjects(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count)
{
    count = std::max(0, std::min(count, static_cast<int>(objects.size())));
    mObjects.assign(objects.begin(), objects.begin() + count);
    mObjectCount = count;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        mRoot->AddChild(object);

    mHud = GameHud::Create(kHudLayer, ViewClock());
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kPressed);
    mHud->SetButtonSticky(GameHud::kButtonList, 1);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kNormal);
    mHud->SetButtonSticky(GameHud::kButtonInventory, 1);
    LevelManager* levels = LevelManager::Get();
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    mHud->SetTimerVisible(true);
    mHud->SetBellBarVisible(true);
    mHud->ShowScoreBar(true);
    mHud->SetScore(0);
    mRoot->AddChild(mHud);
    if (mController && mController->IsNongame())
    {
        mHud->SetBellBarVisible(false);
        mHud->ShowScoreBar(false);
    }

    mMagnifier = TAnimatedSprite::Create(kHudLayer + 1);
    mMagnifier->SetTexture(TAnimatedTexture::Get("ui/hiddenobject/magnifyingglassanim/mag_glassanim"));
    mMagnifier->SetVisible(false);
    mMagnifier->SetClock(ViewClock());
    mMagnifier->Play("DoAnim");
    mRoot->AddChild(mMagnifier);
    mMagnifier->SetAlpha(0);

    mDarkness = Darkness::Create(kHudLayer - 1);
    mRoot->AddChild(mDarkness);
}

void HiddenView::Build(const TLuaTable& level)
{
    CreateLightning();
    CreateTutorial(level);
    ApplyFound(level);
    SetUpBatteries();
    SetUpBells();
    LoadInventory(level);
    LoadTriggers(level);
    LoadPatrolDoor(level);
    LoadPortals(level);
    LoadPuzzles(level);

    mFadeBackdrop = TSprite::Create(4000, TTexture::Get("ui/common/bg/fade", 0));
    mFadeBackdrop->SetAlpha(0.5f);
    mFadeBackdrop->SetPosition(400, 300);
    mFadeBackdrop->SetVisible(false);
    mRoot->AddChild(mFadeBackdrop);

    ChooseList(level);

    mTimeMode = ContentInt(level, "timemode");
    if (Settings* settings = GameSettings())
        settings->framePaused = false;
    if (mTimeMode == 1)
    {
        SetMode(kModeTimedIntro);
        StartTimedIntro();
    }
    else
    {
        SetMode(kModeSearch);
    }
    if (mHud)
        mHud->SetTimerVisible(mTimeMode == 1);

    ChangeRoom(0);

    mDoorCursor = TAnimatedSprite::Create(2000);
    mDoorCursor->SetTexture(TAnimatedTexture::Get("ui/hiddenobject/doorcursoranim/doorcursoranim"));
    mDoorCursor->SetVisible(false);
    mRoot->AddChild(mDoorCursor);

    const TString lighting = level.GetString("lighting");
    if (lighting.Length() > 0)
    {
        mLightingOverlay = TSprite::Create(mObjectCount, TTexture::Get(lighting, 0));
        mLightingOverlay->SetPosition(400, 300);
        mRoot->AddChild(mLightingOverlay);
    }

    CreateCaptions();
    LayoutInventory();
}

void HiddenView::CreateLightning()
{
    mLightning = Lightning::Create(kHudLayer);
    mRoot->AddChild(mLightning);
}

void HiddenView::CreateTutorial(const TLuaTable& level)
{
    std::shared_ptr<HiddenFeedback> feedback = HiddenFeedback::Create(2001);
    mFeedback = feedback;
    mFeedback->SetClock(ViewClock());
    mFeedback->Start(ContentInt(level, "tutorialid"), true);
    feedback->SetGame(mController ? mController->AsGame() : nullptr);
    mRoot->AddChild(mFeedback);
}

void HiddenView::ApplyFound(const TLuaTable& level)
{
    const std::vector<TString> found = Names(level, "found");
    if (found.empty())
        return;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (Contains(found, object->GetName()))
            object->SetState(HiddenObject::kStateDone);
}

void HiddenView::LoadInventory(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> inventory(level.GetTable("inventory"));
    if (!inventory)
    {
        if (mHud)
            mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kDisabled);
        return;
    }
    const int count = ContentCount(inventory.get(), kContentListLimit, SceneName(), "inventory");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry(inventory->GetTableAt(i));
        if (!entry)
            continue;
        const TString icon = entry->GetString("icon");
        AddInventory(entry->GetString("name"), TTexture::Get(icon, 0), icon, -1);
    }
}

void HiddenView::LoadTriggers(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> triggers(level.GetTable("triggers"));
    if (!triggers)
        return;
    const int count = ContentCount(triggers.get(), kContentListLimit, SceneName(), "triggers");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> record(triggers->GetTableAt(i));
        if (!record)
            continue;
        Trigger trigger;
        trigger.object = record->GetString("object");
        trigger.speech = record->GetString("speech");
        trigger.bg = record->GetString("bg");
        trigger.subtitle = record->GetString("subtitle");
        trigger.x = static_cast<int>(ContentCoord(*record, "x"));
        trigger.y = static_cast<int>(ContentCoord(*record, "y"));
        trigger.close.x = static_cast<int>(ContentCoord(*record, "xbuttonX"));
        trigger.close.y = static_cast<int>(ContentCoord(*record, "xbuttonY"));
        const std::vector<TString> close = Names(*record, "xbutton");
        for (int k = 0; k < 4 && k < static_cast<int>(close.size()); ++k)
            trigger.close.pictures[k] = close[k];
        std::unique_ptr<TLuaTable> buttons(record->GetTable("buttons"));
        const int buttonCount = ContentCount(buttons.get(), kContentListLimit, SceneName(), "buttons");
        for (int k = 1; k <= buttonCount; ++k)
        {
            std::unique_ptr<TLuaTable> entry(buttons->GetTableAt(k));
            if (!entry)
                continue;
            TriggerButton button;
            const char* const keys[4] = {"up", "down", "over", "disabled"};
            for (int j = 0; j < 4; ++j)
                button.pictures[j] = entry->GetString(keys[j]);
            button.x = static_cast<int>(ContentCoord(*entry, "x"));
            button.y = static_cast<int>(ContentCoord(*entry, "y"));
            trigger.buttons.push_back(button);
        }
        mTriggers.push_back(trigger);
    }
}

void HiddenView::LoadPatrolDoor(const TLuaTable& level)
{
    // A level with a patrol table gets its patrol, drawn over the room; the
    // door it arrives at stays closed until then.
    std::unique_ptr<TLuaTable> patrol(level.GetTable("patrol"));
    if (!patrol)
        return;
    mOwnPatrol = HiddenPatrol::Create(kPatrolLayer, *patrol);
    if (mOwnPatrol)
    {
        mRoot->AddChild(mOwnPatrol);
        mPatrol = mOwnPatrol.get();
        mPatrol->SetRoom(mCurrentRoom);
    }
    const int door = ObjectIndex(patrol->GetString("door"));
    if (door < 0)
        return;
    mDoorObject = door;
    mObjects[door]->SetState(HiddenObject::kStateDoor);
    if (mObjects[door]->GetRoom() == mCurrentRoom)
        mObjects[door]->SetVisible(false);
}

int HiddenView::ObjectIndex(const TString& name) const
{
    for (int k = 0; k < mObjectCount; ++k)
        if (mObjects[k]->GetName() == name)
            return k;
    return -1;
}

void HiddenView::LoadPortals(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> portals(level.GetTable("portals"));
    if (!portals)
        return;
    const int count = ContentCount(portals.get(), kContentListLimit, SceneName(), "portals");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry(portals->GetTableAt(i));
        if (!entry)
            continue;
        Portal portal;
        portal.object = ObjectIndex(entry->GetString("doorname"));
        portal.room = ContentInt(*entry, "level");
        mPortals.push_back(portal);
    }
}

void HiddenView::ChooseList(const TLuaTable& level)
{
    // No more names than the room has objects can be drawn.
    const int wanted = ContentIntIn(level, "num", 0, std::max(mObjectCount, 0));

    for (const TString& name : Names(level, "exclude"))
        for (const std::shared_ptr<HiddenObject>& object : mObjects)
            if (object->GetName() == name)
                object->SetType("scenery");

    int placed = 0;
    for (const TString& name : Names(level, "objects"))
    {
        if (placed >= wanted)
            break;
        bool any = false;
        for (const std::shared_ptr<HiddenObject>& object : mObjects)
            if (object->IsListObject() && object->GetState() == HiddenObject::kStateIdle &&
                object->GetName() == name)
            {
                object->SetState(HiddenObject::kStateListed);
                any = true;
            }
        if (any)
            ++placed;
    }

    for (const TString& name : Names(level, "lightswitches"))
        for (const std::shared_ptr<HiddenObject>& object : mObjects)
            if (object->GetName() == name)
                object->SetState(HiddenObject::kStateSwitch);

    const std::vector<TString> sources = Names(level, "lightsources");
    for (int i = 0; i < static_cast<int>(sources.size()) && i < kLightSources; ++i)
        for (int k = 0; k < mObjectCount; ++k)
            if (mObjects[k]->GetName() == sources[i])
            {
                mLightSources[i] = k;
                mObjects[k]->SetState(HiddenObject::kStateIdle);
            }

    FillRandom(wanted - placed);
    AssignDuplicateGroups();
}

void HiddenView::FillRandom(int draws)
{
    // A room whose free objects run out stops drawing: the list stays short.
    const int maxSteps = 2000;
    if (draws < 1 || mObjectCount == 0)
        return;
    for (int d = 0; d < draws; ++d)
    {
        int start = static_cast<int>(std::floor(NextUniform() * mObjectCount));
        start = std::min(std::max(start, 0), mObjectCount - 1);
        int chosen = -1;
        for (int step = 0; step <= maxSteps; ++step)
        {
            const HiddenObject& candidate = *mObjects[(start + step) % mObjectCount];
            if (candidate.GetState() == HiddenObject::kStateIdle && candidate.IsListObject())
            {
                chosen = (start + step) % mObjectCount;
                break;
            }
        }
        if (chosen < 0)
            return;
        const TString name = mObjects[chosen]->GetName();
        // Namesakes join together, as the forced names do; one that is
        // already done or serves another purpose stays as it is.
        for (const std::shared_ptr<HiddenObject>& object : mObjects)
            if (object->GetName() == name && object->GetState() == HiddenObject::kStateIdle &&
                object->IsListObject())
                object->SetState(HiddenObject::kStateListed);
    }
}

void HiddenView::AssignDuplicateGroups()
{
    int next = 0;
    for (int i = 0; i < mObjectCount; ++i)
    {
        HiddenObject& object = *mObjects[i];
        if (object.GetState() != HiddenObject::kStateListed || object.GetDuplicateGroup() != -1)
            continue;
        bool shared = false;
        for (int j = 0; j < mObjectCount && !shared; ++j)
            shared = j != i && mObjects[j]->GetState() == HiddenObject::kStateListed &&
                     mObjects[j]->GetDuplicateGroup() == -1 && mObjects[j]->GetName() == object.GetName();
        if (!shared)
            continue;
        for (int j = 0; j < mObjectCount; ++j)
            if (mObjects[j]->GetState() == HiddenObject::kStateListed &&
                mObjects[j]->GetDuplicateGroup() == -1 && mObjects[j]->GetName() == object.GetName())
                mObjects[j]->SetDuplicateGroup(next);
        ++next;
    }
}

void HiddenView::CreateCaptions()
{
    mCaptions[0] = TTextSprite::Create(200, 30, 5, kDefaultFont, 30, kYellow, kHudLayer);
    mCaptions[0]->SetAlpha(0);
    mCaptions[1] = TTextSprite::Create(800, 70, 5, kDefaultFont, 70, kYellow, kHudLayer);
    mCaptions[1]->SetAlpha(0);
    mRoot->AddChild(mCaptions[1]);
}

// ---------------------------------------------------------------------------
// Ticks and end tests

bool HiddenView::Update()
{
    if (mHud && mController)
        mHud->SetTime(mController->GetTimeLeft());
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        object->Update();
    TickMagnifier();
    TickInventoryFade();
    if (mLightning)
        mLightning->Update();

    switch (mMode)
    {
    case kModeSearch:
        if (mFeedback)
            mFeedback->Update();
        TickSearch();
        TickTabReturn();
        FadeChain();
        break;
    case kModeChain:
        TickChain();
        break;
    case kModePenalty:
        TickPenalty();
        break;
    case kModeStoryPopup:
        if (mFeedback)
            mFeedback->Update();
        TickStoryPopup();
        break;
    case kModePatrolArrival:
        if (mFeedback)
            mFeedback->Update();
        TickPatrolArrival();
        break;
    case kModeTutorialPause:
        if (mFeedback)
            mFeedback->Update();
        break;
    case kModeTimedIntro:
        if (mFeedback)
            mFeedback->Update();
        TickTimedIntro();
        break;
    case kModeFinish:
        if (mFinishCountdown > 0)
            mFinishCountdown = std::max(0, mFinishCountdown - static_cast<int>(RealFrameTime()));
        break;
    default:
        break;
    }
    return true;
}

void HiddenView::TickSearch()
{
    bool anyListed = false;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        anyListed = anyListed || object->GetState() == HiddenObject::kStateListed;
    if (GetKey("only_puzzle_left") == 0 && !anyListed)
        SetKey("only_puzzle_left", 1);
    if (mHud)
        mHud->Update();
    if (mFadeBackdrop)
        mFadeBackdrop->SetVisible(false);
    if (mMode == kModeSearch && mFeedback && mFeedback->IsPopupShown())
        SetMode(kModeTutorialPause);
    TickPatrol();

    if (mRecentMisses > 0)
    {
        mMissTimer -= static_cast<int>(GameFrameTime());
        if (mMissTimer < 0)
        {
            --mRecentMisses;
            mMissTimer = kMissForgiveTime;
        }
    }

    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (!object->IsDone())
            return;
    SetMode(kModeFinish);
    mFinishCountdown = 10;
    PlayWidgetSound("audio/sound/congratulation1.ogg");
}

void HiddenView::TickTabReturn()
{
    if (mTabReturnTimer <= 0 || mPreviousTab < 0)
        return;
    mTabReturnTimer -= static_cast<int>(GameFrameTime());
    if (mTabReturnTimer <= 0)
    {
        const int tab = mPreviousTab;
        mPreviousTab = -1;
        SetTab(tab);
    }
}

bool HiddenView::IsComplete()
{
    if (mTimeMode == 1 && mController && mController->GetTimeLeft() < 1 && mMode == kModeSearch)
    {
        SetKey("EndState", 1);
        return true;
    }
    const bool listDone = !mList || mList->AllItemsDone();
    return mMode == kModeFinish && listDone && mFinishCountdown < 1;
}

bool HiddenView::IsSolved() const
{
    if (mMode == kModeFinish)
        return true;
    // A found object plays its found animation before it is done.
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (!object->IsDone() && object->GetState() != HiddenObject::kStateFound)
            return false;
    return true;
}

bool HiddenView::IsCaught() const
{
    return mMode == kModePatrolArrival && mFadeBackdrop && mFadeBackdrop->GetSpec().mAlpha >= 1.0f;
}

void HiddenView::OnCovered()
{
    // The screen on top is worked with the system's pointer (the controller
    // shows it); the scene's own cursors would stand frozen under it.
    if (mPuzzleCursor)
        mPuzzleCursor->SetVisible(false);
    mPenaltyAnimation->SetVisible(false);
}

void HiddenView::OnUncovered(const TVec2& point)
{
    if (mMode == kModePenalty)
    {
        mPenaltyAnimation->SetPosition(point.x, point.y);
        mPenaltyAnimation->SetVisible(true);
        if (TPlatform* platform = TPlatform::Get())
            platform->ShowMouse(false);
        return;
    }
    if (mMode == kModeSearch || mMode == kModeTutorialPause)
        MovePuzzleCursor(point);
}

void HiddenView::EndScene()
{
    if (mPuzzleCursor)
        mPuzzleCursor->SetVisible(false);
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(true);
}

void HiddenView::Draw()
{
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !mRoot)
        return;
    const bool entered = renderer->Begin2d();
    mRoot->Draw(TDrawSpec(), -1);
    if (ParticleManager* particles = ParticleManager::Get())
        particles->DrawAll();
    if (entered)
        renderer->End2d();
}

// ---------------------------------------------------------------------------
// Rooms, tabs, light, timed intro

void HiddenView::ChangeRoom(int room)
{
    SetKey("room_id", room);
    if (mController)
        mController->RestartAmbient(room);
    if (mPatrol)
        mPatrol->SetRoom(room);
    mCurrentRoom = room;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
    {
        const int state = object->GetState();
        if (object->GetRoom() != room || state == HiddenObject::kStateHidden)
            object->SetVisible(false);
        else if ((state != HiddenObject::kStateDone && state != HiddenObject::kStateDoor) ||
                 (object->IsObserve() && state == HiddenObject::kStateDone))
            object->SetVisible(true);
    }
    // A lamp switched off in one room must not shine again when the player
    // walks back into it while the flat is still dark.
    const bool dark = mDarkness && mDarkness->IsVisible();
    for (int index : mLightSources)
        if (index >= 0 && index < mObjectCount && mObjects[index]->GetRoom() == room &&
            mObjects[index]->GetState() == HiddenObject::kStateIdle)
            mObjects[index]->SetVisible(!dark);
}

void HiddenView::SetTab(int tab)
{
    if (tab != mCurrentTab)
        Increment("tab_change");
    if (tab == 1 || tab == 0)
    {
        const bool list = tab == 0;
        if (mList)
            mList->SetItemsVisible(list);
        if (mHud)
        {
            mHud->SetButtonState(GameHud::kButtonList, list ? HudButton::kPressed : HudButton::kNormal);
            mHud->SetButtonState(GameHud::kButtonInventory, list ? HudButton::kNormal : HudButton::kPressed);
        }
        for (int i = 0; i < mInventoryCount; ++i)
            mInventory[i].sprite->SetVisible(!list);
        mCurrentTab = tab;
        SetKey("cur_tab", tab);
    }
    LayoutInventory();
}

void HiddenView::ScrollInventory(int step)
{
    if (step < 0 && mFirstShown > 0)
        --mFirstShown;
    else if (step > 0 && mFirstShown < mInventoryCount - kInventoryShown)
        ++mFirstShown;
    LayoutInventory();
}

void HiddenView::SwitchLight()
{
    PlayWidgetSound("audio/sound/lightswitch.ogg");
    const bool dark = mDarkness->ToggleLight();
    if (mPatrol)
        mPatrol->SetDark(dark);
    mDarkness->SetMask(dark);
    for (int index : mLightSources)
    {
        if (index < 0 || index >= mObjectCount)
            continue;
        HiddenObject& source = *mObjects[index];
        if (source.GetState() == HiddenObject::kStateIdle && source.GetRoom() == mCurrentRoom)
            source.SetVisible(!dark);
    }
}

void HiddenView::StartTimedIntro()
{
    mIntroCountdown = kIntroTime;
    if (mController)
    {
        mController->PausePlayTime(true);
        mController->SetPlayTime(0);
    }
    mIntroCaption = ExtendedText::Create(800, 50, 5, kDefaultFont, 40, kYellow, kHudLayer);
    mIntroCaption->SetPosition(400, 300);
    mRoot->AddChild(mIntroCaption);
}

void HiddenView::TickTimedIntro()
{
    if (mHud)
        mHud->Update();
    if (mFeedback && mFeedback->IsPopupShown())
        return;
    mIntroCountdown -= static_cast<int>(GameFrameTime());
    if (mIntroCountdown <= 0)
    {
        if (mIntroCaption)
            mRoot->RemoveChild(mIntroCaption);
        SetMode(kModeSearch);
        if (mController)
            mController->PausePlayTime(false);
        if (Settings* settings = GameSettings())
            settings->PauseAllMusic(false);
        return;
    }
    TString text;
    if (mIntroCountdown >= 4000)
        text = GameText("timemodeintro_00");
    else if (mIntroCountdown >= 1000)
        text = IntToString(mIntroCountdown / 1000);
    else
        text = GameText("timemodeintro_01");
    if (mIntroCaption && text != mIntroCaption->GetText())
    {
        if (mIntroCountdown >= 1000 && mIntroCountdown < 4000)
            PlayWidgetSound("audio/sound/countdown.ogg");
        mIntroCaption->SetText(text);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool HiddenView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = Point(p);
    bool handled = false;
    switch (mMode)
    {
    case kModeSearch:
        handled = ClickSearch(point);
        break;
    case kModePenalty:
        handled = ClickPenalty(point);
        break;
    case kModeTutorialPause:
        handled = ClickTutorialPause(point);
        break;
    case kModeTimedIntro:
        handled = ClickTimedIntro(point);
        break;
    case kModeStoryPopup:
        handled = ClickStoryPopup(point);
        break;
    default:
        // Chains, the patrol's arrival and the finish take no clicks.
        break;
    }
    if (mSelected < 0)
        Increment(handled ? "RegularClicksUseful" : "RegularClicksNotUseful");
    return handled;
}

bool HiddenView::HitsHud(const TVec2& point)
{
    return mHud &&
           mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), mRoot->GetSpec(), 1, -1);
}

bool HiddenView::ClickPenalty(const TVec2& point)
{
    if (mFeedback &&
        mFeedback->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), mRoot->GetSpec(), -1, -1))
        return true;
    const int code = mHud ? mHud->OnMouseDown(point) : GameHud::kCodeNone;
    if (code == GameHud::kButtonInventory)
    {
        SetTab(1);
        return true;
    }
    if (code == GameHud::kButtonList)
    {
        SetTab(0);
        return true;
    }
    return HitsHud(point);
}

bool HiddenView::ClickTutorialPause(const TVec2& point)
{
    if (mMode != kModeSearch)
        SetMode(kModeSearch);
    if (mFeedback && mFeedback->OnMouseDown(point))
        return true;
    return ClickSearch(point);
}

bool HiddenView::ClickTimedIntro(const TVec2& point)
{
    if (mFeedback && mFeedback->OnMouseDown(point))
        return true;
    if (mHud)
        mHud->OnMouseDown(point);
    return HitsHud(point);
}

bool HiddenView::IsShownOnList(const HiddenObject& object)
{
    if (mList)
        return mList->IsActiveItemName(object.GetName());
    return mCurrentTab == 0;
}

bool HiddenView::ClickSearch(const TVec2& point)
{
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    Settings* settings = GameSettings();
    if (settings && settings->IsCheatModeOn() && x > 789 && y > 589)
    {
        // The developer's way past the scene: the skip form of the result
        // screen, and no saving of this scene's progress from here on.
        SetKey("minigame_won", 0);
        SetKey("minigame_skip", 1);
        SetKey("minigame_skip_bodytext", TString("minigame_skip_general"));
        if (TWindowManager* manager = TWindowManager::Get())
        {
            auto* layer = new TModalWindow;
            manager->RunWindowScript(layer, "scripts/minigameover.lua");
            manager->PushModal(layer);
        }
        SetKey("hog_progress_level", TString());
    }
    if (mFeedback && mFeedback->OnMouseDown(point))
        return true;
    if (mFeedback && mFeedback->HitTest(x, y, mRoot->GetSpec(), -1, -1))
        return true;
    const int code = mHud ? mHud->OnMouseDown(point) : GameHud::kCodeNone;
    if (code == GameHud::kButtonInventory)
    {
        SetTab(1);
        return true;
    }
    if (code == GameHud::kButtonList)
    {
        SetTab(0);
        return true;
    }
    if (ClickPuzzle(point))
        return true;
    if (PickInventory(point))
    {
        PlayWidgetSound("audio/sound/selectobject_inventory.ogg");
        return true;
    }
    if (HitsHud(point))
        return true;

    const TDrawSpec identity;
    for (int i = mObjectCount - 1; i >= 0; --i)
    {
        HiddenObject& object = *mObjects[i];
        const int state = object.GetState();
        if (state == HiddenObject::kStateSwitch)
        {
            if (object.HitTest(x, y, identity, 0, -1))
            {
                SwitchLight();
                return true;
            }
            continue;
        }
        const bool takeable = (state == HiddenObject::kStateListed && IsShownOnList(object)) ||
                              state == HiddenObject::kStatePickUp;
        if (takeable && object.HitTest(x, y, identity, 0, -1))
        {
            TakeObject(i);
            return true;
        }
    }
    if (ClickPortal(point))
    {
        PlayWidgetSound(GetKey("room_id") == 1 ? "audio/sound/tavapt_clicktoenter_bathroom.ogg"
                                               : "audio/sound/tavapt_clicktoexit_bathroom.ogg");
        return true;
    }
    Miss(point);
    return false;
}

void HiddenView::ClearHintOn(int index)
{
    if (mController && mList && mController->GetHintedObject() == index)
        mList->Select(-1);
}

void HiddenView::TakeObject(int index)
{
    ClearHintOn(index);
    HiddenObject& object = *mObjects[index];
    if (object.GetName() == "hintitem")
        CollectBattery(index);
    else if (object.GetName() == "bell")
        CollectBell(index);
    if (object.IsInventory())
    {
        OpenInventoryFor(object);
        PlayWidgetSound("audio/sound/clickobject_inventory.ogg");
    }
    if (CanChain(index))
    {
        SetMode(kModeChain);
        StartChain();
        AddToChain(object);
        object.SetState(HiddenObject::kStateChained);
        mChainGroup = object.GetDuplicateGroup();
        PlayWidgetSound(kCorrectSounds[0]);
        return;
    }
    OnObjectFound(index);
    if (FireTrigger(index))
        PlayWidgetSound("audio/sound/evidencepopup.ogg");
}

bool HiddenView::CanChain(int index) const
{
    const int group = mObjects[index]->GetDuplicateGroup();
    if (group < 0)
        return false;
    for (int i = 0; i < mObjectCount; ++i)
        if (i != index && mObjects[i]->GetDuplicateGroup() == group &&
            mObjects[i]->GetState() == HiddenObject::kStateListed)
            return true;
    return false;
}

void HiddenView::OnObjectFound(int index)
{
    SetKey("clicked", 1);
    HiddenObject& object = *mObjects[index];
    const TString name = object.GetName();
    if (object.IsInventory())
    {
        object.SetLayer(1000);
    }
    else if (object.GetState() == HiddenObject::kStatePickUp)
    {
        object.SetLayer(1000);
        if (name == "hintitem")
            object.ThrowTo(50, 530, 400, 1000);
        else
            object.ThrowTo(787, 576, 400, 1000);
    }
    else
    {
        object.SetLayer(mObjectCount + 1);
    }
    object.MarkFound();
    if (name != "hintitem" && name != "bell")
    {
        mObjectsFound = SaturatingAdd(mObjectsFound, 1);
        PlayWidgetSound(kCorrectSounds[0]);
    }
    int listed = 0;
    for (const std::shared_ptr<HiddenObject>& other : mObjects)
        listed += other->GetState() == HiddenObject::kStateListed ? 1 : 0;
    SetKey("one_item_left", listed == 1 ? 1 : 0);
}

void HiddenView::Miss(const TVec2& point)
{
    if (mMode == kModeSearch)
    {
        if (mFeedback)
            mFeedback->ShowImage("ui/common/misc/cross", 1500, point);
        // A restored count may already stand at the top of the range.
        mTotalMisses = SaturatingAdd(mTotalMisses, 1);
        ++mRecentMisses;
        PlayWidgetSound("audio/sound/clickobject_error.ogg");
        if (mRecentMisses >= kMissesForPenalty)
        {
            // The sleeping cursor takes the pointer's place where it is now,
            // not at the next move.
            mPenaltyAnimation->SetPosition(point.x, point.y);
            SetMode(kModePenalty);
            StartPenalty();
        }
    }
    Increment("num_missclick");
}

void HiddenView::StartPenalty()
{
    ScreenChanger* changer = GetScreenChanger();
    if (changer && changer->IsBusy())
        return;
    if (mHud)
        mHud->AnimateEyes(true);
    if (mFeedback)
        mFeedback->ShowMessage("hog_tavelin_exhausted", false, false);
    mMissTimer = kPenaltyTime;
    mPenaltyAnimation->Pause(false, 0);
    mPenaltyAnimation->SetVisible(true);
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(false);
    mPenaltySound = TSound::Get("audio/sound/penalty_loop.ogg", 1, 1);
    if (mPenaltySound)
        mPenaltySound->Play(true);
}

void HiddenView::TickPenalty()
{
    if (mFeedback)
        mFeedback->Update();
    if (mMissTimer > 0)
        mMissTimer -= static_cast<int>(GameFrameTime());
    if (mMissTimer > 0)
        return;
    SetMode(kModeSearch);
    if (mHud)
        mHud->AnimateEyes(false);
    mMissTimer = kMissForgiveTime;
    if (mFeedback)
        mFeedback->OnMouseDown(TVec2(0, 0));
    mRecentMisses = 0;
    mPenaltyAnimation->SetVisible(false);
    mPenaltyAnimation->Pause(true, 0);
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(true);
    if (mPenaltySound)
        mPenaltySound->Stop();
}

bool HiddenView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = Point(p);
    switch (mMode)
    {
    case kModeSearch:
        if (mFeedback && mFeedback->OnMouseUp(point))
            return false;
        if (mHud)
            OnHudCode(mHud->OnMouseUp(point), true);
        return false;
    case kModeChain:
        return CommitChain();
    case kModeStoryPopup:
        if (mPopup)
            mPopup->OnMouseUp(point);
        return false;
    case kModePenalty:
    case kModeTimedIntro:
        if (mHud)
            OnHudCode(mHud->OnMouseUp(point), false);
        return false;
    case kModeTutorialPause:
    {
        if (mFeedback && mFeedback->OnMouseUp(point))
        {
            if (mMode == kModeTutorialPause)
                SetMode(kModeSearch);
            return false;
        }
        // The pause screen, the map (saved first, as from every mode) and
        // the case file; the portrait, hint and battery wait for the popup.
        const int code = mHud ? mHud->OnMouseUp(point) : GameHud::kCodeNone;
        if (code == GameHud::kButtonMenu || code == GameHud::kButtonMap || code == GameHud::kButtonRecap)
            OnHudCode(code, false);
        return false;
    }
    default:
        return false;
    }
}

void HiddenView::OnHudCode(int code, bool searching)
{
    switch (code)
    {
    case GameHud::kButtonMenu:
        OpenPauseScreen(this);
        break;
    case GameHud::kButtonMap:
        SaveProgress();
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchParent();
        break;
    case GameHud::kButtonRecap:
        OpenRecap();
        break;
    case GameHud::kCodePortrait:
        if (mFeedback)
            mFeedback->ShowPreviousMessage();
        break;
    case GameHud::kCodeHint:
        if (searching)
            UseHint();
        else
            mHud->SetHintCharge(1.0f);
        break;
    case GameHud::kCodeBattery:
        if (searching)
            mHud->UseBattery();
        break;
    default:
        break;
    }
}

void HiddenView::OpenRecap()
{
    // The case file's own HUD shows this scene's hint fill and batteries: the
    // profile learns the battery count only when the scene ends. Whatever
    // the scene is doing, its layer stands still until the case file closes.
    if (mHud)
        OpenCaseFile(mHud->GetHintCharge(), mHud->GetBatteryCount());
    else
        OpenCaseFile();
}

bool HiddenView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = Point(p);
    if (mList)
    {
        const TWindowPoint screen = LocalToScreen(p);
        mList->MouseMovedTo(screen.x, screen.y);
    }
    switch (mMode)
    {
    case kModeSearch:
        FollowWithDarkness(point);
        MoveDoorCursor(point);
        FollowWithSelection(point);
        MovePuzzleCursor(point);
        if (mFeedback && mFeedback->OnMouseMove(point))
            return true;
        if (mHud && mHud->OnMouseMove(point))
            return true;
        if (HitsHud(point))
        {
            StopDoorCursor();
            return true;
        }
        return false;
    case kModeChain:
        return MoveChain(point);
    case kModePenalty:
        mPenaltyAnimation->SetPosition(point.x, point.y);
        FollowWithDarkness(point);
        return mHud && mHud->OnMouseMove(point);
    case kModeStoryPopup:
        if (mPopup)
            mPopup->OnMouseMove(point);
        FollowWithDarkness(point);
        return false;
    case kModePatrolArrival:
        FollowWithDarkness(point);
        return false;
    case kModeTutorialPause:
        FollowWithDarkness(point);
        MoveDoorCursor(point);
        FollowWithSelection(point);
        if (mFeedback && mFeedback->OnMouseMove(point))
            return true;
        if (mHud && mHud->OnMouseMove(point))
            return true;
        MovePuzzleCursor(point);
        StopDoorCursor();
        return true;
    case kModeTimedIntro:
        if (mHud)
            mHud->OnMouseMove(point);
        return false;
    default:
        return false;
    }
}

void HiddenView::FollowWithDarkness(const TVec2& point)
{
    if (mDarkness)
        mDarkness->SetPosition(static_cast<int>(point.x), static_cast<int>(point.y));
}

// ---------------------------------------------------------------------------
// Chains

void HiddenView::StartChain()
{
    SetKey("num_object_chained", 0);
    mChainTimer = kChainTime;
    std::shared_ptr<TTexture> line = TTexture::Get("ui/hiddenobject/combo_line", 0);
    for (int i = 0; i < kChainSlots; ++i)
    {
        mHalos[i]->SetTexture(TAnimatedTexture::Get("ui/hiddenobject/combohaloanim/combohaloanim"));
        mHalos[i]->Play("DoAnim");
        mHalos[i]->SetVisible(false);
        mChainLines[i]->SetTexture(line);
        mChainLines[i]->SetVisible(false);
    }
}

void HiddenView::AddToChain(HiddenObject& object)
{
    const int n = mChainLength;
    if (n >= kChainSlots)
        return;
    mChain[n] = &object;
    const TVec2 at = PositionOf(object);
    mHalos[n]->SetPosition(at.x, at.y);
    mHalos[n]->SetVisible(true);
    mHalos[n]->SetAlpha(1);
    mChainCaption->SetPosition(at.x, at.y);
    mChainCaption->SetAlpha(1);
    mChainLength = n + 1;
    // The first object rides on the chain's own 3000 ms; each further one
    // buys another second.
    if (n > 0)
        mChainTimer += kChainTimePerObject;
    mChainCaption->SetText(TString("x") + IntToString(mChainLength));
}

bool HiddenView::MoveChain(const TVec2& point)
{
    FollowWithDarkness(point);
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    const TDrawSpec identity;
    bool candidate = false;
    for (int i = mObjectCount - 1; i >= 0; --i)
    {
        HiddenObject& object = *mObjects[i];
        if (object.GetState() != HiddenObject::kStateListed || object.GetDuplicateGroup() != mChainGroup)
            continue;
        candidate = true;
        if (!object.HitTest(x, y, identity, 0, -1))
            continue;
        object.SetState(HiddenObject::kStateChained);
        AddToChain(object);
        if (object.IsInventory())
            OpenInventoryFor(object);
        ClearHintOn(i);
        const int k = mChainLength;
        const int sound = k <= 5 ? k - 1 : 1 + static_cast<int>(std::floor(4 * NextUniform()));
        PlayWidgetSound(kCorrectSounds[std::min(std::max(sound, 0), 4)]);
    }
    UpdateChainLines(point);
    if (!candidate)
        CommitChain();
    return false;
}

void HiddenView::UpdateChainLines(const TVec2& point)
{
    for (const std::shared_ptr<TAnimatedSprite>& line : mChainLines)
        line->SetVisible(false);
    TVec2 p = point;
    for (int k = mChainLength - 1; k >= 0; --k)
    {
        const TVec2 halo = PositionOf(*mHalos[k]);
        const TVec2 d = p - halo;
        TAnimatedSprite& line = *mChainLines[k];
        TMat3& m = line.GetSpec().mMatrix;
        m.SetIdentity();
        line.SetPosition(halo.x + d.x / 2, halo.y + d.y / 2);
        std::shared_ptr<TTexture> texture = line.GetTexture();
        const float width =
            texture && texture->GetWidth() > 0 ? static_cast<float>(texture->GetWidth()) : 1.0f;
        m.Scale(d.Length() / width, 1.0f);
        m.Rotate(std::atan2(d.y, d.x));
        line.SetVisible(true);
        p = halo;
    }
}

void HiddenView::TickChain()
{
    if (mFeedback)
        mFeedback->UpdateMessageBubble();
    if (mHud)
        mHud->Update();
    const float a = std::min(static_cast<float>(mChainTimer) / kChainTime, 1.0f);
    for (int i = 0; i < kChainSlots; ++i)
    {
        mHalos[i]->SetAlpha(a);
        mChainLines[i]->SetAlpha(0.6f * a);
    }
    if (mChainTimer > 0)
        mChainTimer -= static_cast<int>(GameFrameTime());
    if (mChainTimer <= 0)
        OnMouseUp(TWindowPoint());
}

float HiddenView::ChainBonus(int length)
{
    return std::pow(kBonusBase, static_cast<float>(std::clamp(length, 0, kBonusCap))) - 1.0f;
}

bool HiddenView::CommitChain()
{
    int j = 0;
    int highest = -1;
    for (int i = 0; i < mObjectCount; ++i)
        if (mObjects[i]->GetState() == HiddenObject::kStateChained)
        {
            ++j;
            highest = i;
        }
    mChainedTotal = SaturatingAdd(mChainedTotal, j);
    if (j >= mMinimumChain)
        SetKey("num_found", SaturatingAdd(GetKey("num_found"), j));
    FinishChain();
    SetMode(kModeSearch);
    mChainTimer = 0;
    if (j > 1 && j >= mMinimumChain && mHud)
    {
        mHud->SetPowerReserve(mHud->GetPowerReserve() + ChainBonus(j));
    }
    SetKey("Combo", j);
    SetKey("ItemType", highest >= 0 ? mObjects[highest]->GetName() : TString());
    SetKey("begin-status", TString("ConnectTheDotsExit"));
    SetKey("add-state", TString("Venue"));
    SetKey("add-state", TString("Combo"));
    SetKey("add-state", TString("ItemType"));
    SetKey("end-status", TString("ConnectTheDotsExit"));
    return true;
}

void HiddenView::FinishChain()
{
    PlayWidgetSound("audio/sound/clickobject_combo.ogg");
    int c = 0;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        c += object->GetState() == HiddenObject::kStateChained ? 1 : 0;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (object->GetState() == HiddenObject::kStateChained)
            object->SetState(c < mMinimumChain ? HiddenObject::kStateListed : HiddenObject::kStateFound);
    mBestChain = std::max(mBestChain, c);
    if (c < mMinimumChain)
    {
        SetKey("combo_remind", 1);
    }
    else if (c != 1 && mChainLength > 0)
    {
        Increment("combo_strung");
        const TVec2 from = PositionOf(*mHalos[mChainLength - 1]);
        mLightning->Strike(true, static_cast<int>(from.x), static_cast<int>(from.y), kReserveX, kReserveY,
                           kBoltTime);
    }
    SetKey("num_object_chained", c);
    if (c <= 1)
    {
        SetKey("combo_strung", 0);
        return;
    }
    if (c >= mMinimumChain && mCaptions[1])
    {
        mCaptions[1]->SetText(GameText(TString("combo_desc_") + IntToString(std::min(c, kCaptionCap))));
        mCaptions[1]->SetPosition(400, 300);
        mCaptions[1]->SetAlpha(1);
    }
}

void HiddenView::FadeChain()
{
    const float seconds = static_cast<float>(GameFrameTime()) / 1000.0f;
    if (mCaptions[1])
        mCaptions[1]->SetAlpha(std::max(0.0f, mCaptions[1]->GetSpec().mAlpha - 0.5f * seconds));
    for (int i = 0; i < kChainSlots; ++i)
    {
        const float alpha = std::max(0.0f, mHalos[i]->GetSpec().mAlpha - 1.2f * seconds);
        mHalos[i]->SetAlpha(alpha);
        mChainLines[i]->SetAlpha(0.6f * alpha);
    }
    mChainCaption->SetAlpha(std::max(0.0f, mChainCaption->GetSpec().mAlpha - 1.2f * seconds));
}

// ---------------------------------------------------------------------------
// Batteries, bells and the hint

TString HiddenView::SceneName() const
{
    LevelManager* levels = LevelManager::Get();
    return levels ? levels->GetCurrentLevel() : TString();
}

void HiddenView::SetUpBatteries()
{
    if (mController && mController->IsNongame())
        return;
    CurProfile* profile = CurProfile::Get();
    const TString scene = SceneName();
    std::vector<int> candidates;
    int taken = 0;
    for (int i = 0; i < mObjectCount; ++i)
    {
        HiddenObject& object = *mObjects[i];
        if (object.GetName() != "hintitem")
            continue;
        object.SetState(HiddenObject::kStateDone);
        if (profile && profile->GetInt(BatteryKey(scene, i)) == 1)
            ++taken;
        else
            candidates.push_back(i);
    }
    const int count = static_cast<int>(candidates.size());
    const int offered = std::min(kBatteriesPerScene - taken, count);
    for (int n = 0; n < offered; ++n)
    {
        int r = static_cast<int>(std::floor(NextUniform() * count));
        r = std::min(std::max(r, 0), count - 1);
        // Fewer activations than candidates, so a free one is always found.
        while (mObjects[candidates[r]]->GetState() == HiddenObject::kStatePickUp)
            r = (r + 1) % count;
        mObjects[candidates[r]]->SetState(HiddenObject::kStatePickUp);
    }
}

void HiddenView::SetUpBells()
{
    if (mController && mController->IsNongame())
        return;
    CurProfile* profile = CurProfile::Get();
    const TString scene = SceneName();
    bool any = false;
    for (int j = 0; j < mObjectCount; ++j)
    {
        HiddenObject& object = *mObjects[j];
        if (object.GetName() != "bell")
            continue;
        any = true;
        const TString key = BellKey(scene, j);
        if (profile && profile->GetInt(key) == 1)
        {
            object.SetState(HiddenObject::kStateDone);
            if (mHud)
                mHud->RestoreBell(j, scene);
        }
        else if (profile && profile->GetInt(key + "_temp") == 1)
        {
            object.SetState(HiddenObject::kStateDone);
            if (mHud)
                mHud->CollectBell(j, scene);
        }
        else
        {
            object.SetState(HiddenObject::kStatePickUp);
        }
    }
    if (!any && mHud)
        mHud->SetBellsComplete();
}

void HiddenView::CollectBattery(int index)
{
    PlayWidgetSound("audio/sound/clickbattery.ogg");
    if (mHud)
        mHud->CollectBattery(index, SceneName());
}

void HiddenView::CollectBell(int index)
{
    PlayWidgetSound("audio/sound/clickbell.ogg");
    if (mHud)
        mHud->CollectBell(index, SceneName());
}

void HiddenView::UseHint()
{
    if (mHud)
        mHud->SetHintCharge(1.0f);
    bool anyListed = false;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        anyListed = anyListed || object->GetState() == HiddenObject::kStateListed;
    if (!anyListed)
        return;
    int hinted = mController ? mController->GetHintedObject() : -1;
    if (hinted < 0 && mList)
    {
        mList->SelectFirstAvailable();
        hinted = mController ? mController->GetHintedObject() : -1;
    }
    if (hinted < 0 || hinted >= mObjectCount ||
        mObjects[hinted]->GetState() != HiddenObject::kStateListed)
    {
        PlayWidgetSound("audio/sound/clickobject_error.ogg");
        return;
    }
    PlayWidgetSound("audio/sound/click_hint.ogg");
    HiddenObject& object = *mObjects[hinted];
    // A hint pointing into the other room only names the object; the charge
    // is kept for when the player stands where the glass can show it.
    if (object.GetRoom() != mCurrentRoom)
        return;
    if (mHud)
        mHud->SetHintCharge(0.0f);
    mHintsUsed = SaturatingAdd(mHintsUsed, 1);
    SetKey("hintused", mHintsUsed);
    const TVec2 at = PositionOf(object);
    mMagnifier->SetPosition(at.x + kMagnifierDX, at.y + kMagnifierDY);
    mMagnifierShown = true;
    mMagnifierTime = 0;
}

void HiddenView::TickMagnifier()
{
    if (!mMagnifier)
        return;
    if (!mMagnifierShown)
    {
        mMagnifier->SetVisible(false);
        return;
    }
    mMagnifier->SetVisible(true);
    const int t = mMagnifierTime;
    float alpha = 1.0f;
    if (t < kMagnifierFade)
        alpha = static_cast<float>(t) / kMagnifierFade;
    else if (t > kMagnifierTime - kMagnifierFade)
        alpha = static_cast<float>(kMagnifierTime - t) / kMagnifierFade;
    mMagnifier->SetAlpha(std::max(0.0f, std::min(alpha, 1.0f)));
    mMagnifierTime += static_cast<int>(GameFrameTime());
    if (mMagnifierTime > kMagnifierTime)
        mMagnifierShown = false;
}

// ---------------------------------------------------------------------------
// Inventory

void HiddenView::OpenInventoryFor(HiddenObject& object)
{
    if (mCurrentTab != 1)
    {
        mPreviousTab = mCurrentTab;
        mTabReturnTimer = kTabReturnTime;
    }
    SetTab(1);
    CollectItem(object);
}

void HiddenView::AddInventory(const TString& name, const std::shared_ptr<TTexture>& texture,
                              const TString& picture, int object)
{
    // The merge comes before the full-panel test: a full panel must not lose
    // an item whose name it already holds.
    for (int i = 0; i < mInventoryCount; ++i)
        if (mInventory[i].name == name)
        {
            mInventory[i].count = SaturatingAdd(mInventory[i].count, 1);
            LayoutInventory();
            return;
        }
    if (mInventoryCount >= kInventorySlots)
        return;
    const int index = mInventoryCount++;
    InventoryEntry& entry = mInventory[index];
    entry = InventoryEntry();
    entry.name = name;
    entry.picture = picture;
    entry.sprite = TSprite::Create(1000, texture);
    entry.sprite->SetAlpha(0);
    entry.sprite->SetVisible(mCurrentTab == 1);
    mRoot->AddChild(entry.sprite);
    entry.count = 1;
    entry.object = object;
    if (index - mFirstShown >= kInventoryShown)
        mFirstShown = index - (kInventoryShown - 1);
    LayoutInventory();
}

void HiddenView::CollectItem(HiddenObject& object)
{
    object.SetLayer(998);
    const TString name = object.GetName();
    AddInventory(name, object.GetInventoryTexture(), object.GetInventoryPictureName(), object.GetIndex());
    // The picture flies to the entry that holds it: a new one or the one it
    // was counted into.
    int target = mInventoryCount - 1;
    for (int i = 0; i < mInventoryCount; ++i)
        if (mInventory[i].name == name)
            target = i;
    if (target < 0)
        return;
    const TVec2 to = PositionOf(*mInventory[target].sprite);
    object.ThrowTo(to.x, to.y, 400, 1000);
}

void HiddenView::RemoveInventory(int entry)
{
    if (entry < 0 || entry >= mInventoryCount)
        return;
    mRoot->RemoveChild(mInventory[entry].sprite);
    for (int i = entry; i + 1 < mInventoryCount; ++i)
        mInventory[i] = mInventory[i + 1];
    --mInventoryCount;
    mInventory[mInventoryCount] = InventoryEntry();
    // The selection keeps pointing at the same item.
    if (mSelected == entry)
        SelectInventory(-1);
    else if (mSelected > entry)
        --mSelected;
    if (mInventoryCount <= kInventoryShown)
        mFirstShown = 0;
    if (mInventoryCount == 0)
    {
        SetTab(0);
        if (mHud)
            mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kDisabled);
    }
    LayoutInventory();
}

void HiddenView::SetArrowShown(const char* name, bool shown)
{
    TWindow* arrow = FindChild(name, 1);
    if (!arrow)
        return;
    const uint32_t flags = arrow->GetFlags();
    arrow->SetFlags(shown ? flags | kWindowShown : flags & ~uint32_t(kWindowShown));
}

void HiddenView::LayoutInventory()
{
    if (mCurrentTab == 1)
    {
        for (int i = 0; i < mInventoryCount; ++i)
            LayoutEntry(i);
        SetArrowShown("buttonright", mFirstShown < mInventoryCount - kInventoryShown);
        SetArrowShown("buttonleft", mFirstShown >= 1);
    }
    else if (mCurrentTab == 0)
    {
        for (int i = 0; i < mInventoryCount; ++i)
            mInventory[i].sprite->SetVisible(false);
        SetArrowShown("buttonright", false);
        SetArrowShown("buttonleft", false);
    }
}

void HiddenView::LayoutEntry(int index)
{
    InventoryEntry& entry = mInventory[index];
    TSprite& sprite = *entry.sprite;
    const int slot = index - mFirstShown;
    sprite.SetVisible(slot >= 0 && slot < kInventoryShown);
    TMat3& m = sprite.GetSpec().mMatrix;
    m.SetIdentity();
    sprite.SetPosition(static_cast<float>(kSlotX + kSlotPitch * slot), static_cast<float>(kSlotY));
    std::shared_ptr<TTexture> texture = sprite.GetTexture();
    const int width = texture ? texture->GetWidth() : 0;
    const int height = texture ? texture->GetHeight() : 0;
    float scale = 1.0f;
    if (width > kSlotSize || height > kSlotSize)
    {
        scale = static_cast<float>(kSlotSize) / static_cast<float>(std::max(width, height));
        m.ScaleUniform(scale);
    }
    if (entry.count >= 2)
    {
        sprite.RemoveAllChildren();
        std::shared_ptr<TTextSprite> label =
            TTextSprite::Create(16, 16, 5, kCountFont, 16, TVec4(0, 0, 0, 1), 0);
        label->SetText(IntToString(entry.count));
        label->SetPosition(-width / 2.0f, height / 2.0f);
        label->GetSpec().mMatrix.ScaleUniform(1.0f / scale);
        sprite.AddChild(label);
    }
}

void HiddenView::TickInventoryFade()
{
    const float step = kInventoryFadePerMs * static_cast<float>(GameFrameTime());
    for (int i = 0; i < mInventoryCount; ++i)
    {
        InventoryEntry& entry = mInventory[i];
        if (entry.sprite->GetSpec().mAlpha >= 1.0f)
            continue;
        const bool ready = entry.object == -1 ||
                           (entry.object >= 0 && entry.object < mObjectCount &&
                            mObjects[entry.object]->GetState() == HiddenObject::kStateDone);
        if (!ready)
            continue;
        const float alpha = entry.sprite->GetSpec().mAlpha + step;
        entry.sprite->SetAlpha(std::min(alpha, 1.0f));
        if (alpha >= 1.0f && !entry.counted)
        {
            entry.counted = true;
            Increment("inventory_found");
        }
    }
}

bool HiddenView::PickInventory(const TVec2& point)
{
    const int deselected = mSelected;
    SelectInventory(-1);
    if (mCurrentTab != 1)
        return false;
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    for (int i = 0; i < mInventoryCount; ++i)
    {
        if (i == deselected || !mInventory[i].sprite->IsVisible())
            continue;
        TRect bounds;
        mInventory[i].sprite->GetBounds(bounds, mRoot->GetSpec(), -1);
        if (bounds.Contains(x, y))
        {
            SelectInventory(i);
            return true;
        }
    }
    return false;
}

void HiddenView::SelectInventory(int entry)
{
    if (entry < 0 || entry >= mInventoryCount)
    {
        mSelected = -1;
        SetKey("inventory_picked_up", 0);
        LayoutInventory();
        return;
    }
    mSelected = entry;
    SetKey("inventory_picked_up", 1);
    mPreviousTab = -1;
    LayoutInventory();
}

void HiddenView::FollowWithSelection(const TVec2& point)
{
    if (mSelected < 0)
        return;
    TSprite& sprite = *mInventory[mSelected].sprite;
    std::shared_ptr<TTexture> texture = sprite.GetTexture();
    const float width = texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
    const float height = texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
    sprite.SetPosition(point.x + width / 2, point.y + height / 2);
}

// ---------------------------------------------------------------------------
// Portals and the door cursor

bool HiddenView::ClickPortal(const TVec2& point)
{
    for (const Portal& portal : mPortals)
    {
        if (portal.object < 0 || portal.object >= mObjectCount)
            continue;
        if (mObjects[portal.object]->HitTest(static_cast<int>(point.x), static_cast<int>(point.y),
                                             mRoot->GetSpec(), 0, -1))
        {
            ChangeRoom(portal.room);
            SetKey("portal_used", 1);
            return true;
        }
    }
    return false;
}

void HiddenView::MoveDoorCursor(const TVec2& point)
{
    if (!mDoorCursor)
        return;
    for (const Portal& portal : mPortals)
    {
        if (portal.object < 0 || portal.object >= mObjectCount)
            continue;
        if (mObjects[portal.object]->HitTest(static_cast<int>(point.x), static_cast<int>(point.y),
                                             mRoot->GetSpec(), 0, -1))
        {
            mDoorCursor->SetPosition(point.x, point.y + kDoorCursorOffset);
            mDoorCursor->SetVisible(true);
            if (!mDoorCursor->IsPlaying(0))
            {
                mDoorCursor->SetCurrentFrame(0);
                mDoorCursor->Play("DoAnim");
            }
            return;
        }
    }
    StopDoorCursor();
}

void HiddenView::StopDoorCursor()
{
    if (!mDoorCursor)
        return;
    if (mDoorCursor->IsPlaying(0))
        mDoorCursor->Stop();
    mDoorCursor->SetVisible(false);
}

// ---------------------------------------------------------------------------
// The patrol's arrival

void HiddenView::TickPatrol()
{
    if (!mPatrol)
        return;
    bool complete = true;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        complete = complete && object->IsDone();
    if (complete)
        return;
    mPatrol->Update();
    if (mPatrol->GetState() == HiddenViewPatrol::kStateAtDoor)
        StartPatrolArrival();
}

void HiddenView::StartPatrolArrival()
{
    SetMode(kModePatrolArrival);
    mChainGroup = -1;
    mChainLength = 0;
    if (mDoorObject >= 0 && mDoorObject < mObjectCount && mObjects[mDoorObject]->GetRoom() == mCurrentRoom)
        mObjects[mDoorObject]->SetVisible(true);
    if (mFadeBackdrop)
    {
        mFadeBackdrop->SetAlpha(0);
        mFadeBackdrop->SetVisible(true);
    }
}

void HiddenView::TickPatrolArrival()
{
    if (mPatrol)
        mPatrol->Update();
    const int frame = static_cast<int>(GameFrameTime());
    if (mCaughtWindow > 0)
    {
        mCaughtWindow -= frame;
        // A room gone dark when the window closes hides the player: the
        // arrival breaks off and starts again on the next search tick.
        if (mCaughtWindow <= 0 && mDarkness && mDarkness->IsVisible())
        {
            mDarkness->SetMask(true);
            SetMode(kModeSearch);
            return;
        }
    }
    if (!mFadeBackdrop)
        return;
    float alpha = mFadeBackdrop->GetSpec().mAlpha;
    if (alpha < 1.0f)
    {
        alpha += static_cast<float>(frame) / kCaughtTime;
        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            if (mList)
                mList->SetItemsVisible(false);
        }
        mFadeBackdrop->SetAlpha(alpha);
    }
}

// ---------------------------------------------------------------------------
// Story popups

bool HiddenView::FireTrigger(int index)
{
    if (index < 0 || index >= mObjectCount)
        return false;
    const TString name = mObjects[index]->GetName();
    int found = -1;
    for (int i = 0; i < static_cast<int>(mTriggers.size()); ++i)
        if (mTriggers[i].object == name)
        {
            found = i;
            break;
        }
    if (found < 0)
        return false;
    const Trigger& trigger = mTriggers[found];
    if (trigger.speech.Length() > 0 && mFeedback)
        mFeedback->ShowMessage(trigger.speech, true, true);
    if (trigger.bg.Length() == 0)
        return false;

    mPopup = HudPopup::Create(trigger.bg, "ui/hiddenobject/popup/border", GameText(trigger.subtitle));
    mPopup->SetLayer(2000);
    mPopup->SetPosition(static_cast<float>(trigger.x), static_cast<float>(trigger.y));
    const TriggerButton& close = trigger.close;
    mPopup->AddButton(close.x, close.y, close.pictures[0], close.pictures[1], close.pictures[2],
                      close.pictures[3]);
    for (const TriggerButton& button : trigger.buttons)
        mPopup->AddButton(button.x, button.y, button.pictures[0], button.pictures[1], button.pictures[2],
                          button.pictures[3]);
    mOpenTrigger = found;
    mRoot->AddChild(mPopup);

    // The player's case file remembers every story picture seen.
    const std::string bg = trigger.bg.CStr();
    const size_t slash = bg.rfind('/');
    if (slash != std::string::npos && slash >= 2)
        if (CurProfile* profile = CurProfile::Get())
            profile->SetInt(TString("found_") + TString(bg.substr(slash + 1).c_str()), 1, true);

    SetMode(kModeStoryPopup);
    mChainGroup = -1;
    mChainLength = 0;
    mPopupClosing = false;
    mPopupOpenTime = 0;
    if (ParticleManager* particles = ParticleManager::Get())
        particles->Pause();
    SetKey("hog_trigger", 1);
    // The popup is worked with the system's pointer; a puzzle cursor that
    // brought it would stand frozen, as the popup takes every move.
    if (mPuzzleCursor)
        mPuzzleCursor->SetVisible(false);
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(true);
    return true;
}

void HiddenView::TickStoryPopup()
{
    const int frame = static_cast<int>(GameFrameTime());
    mPopupOpenTime += frame;
    if (!mPopupClosing)
        return;
    mPopupCloseCountdown -= frame;
    if (mPopupCloseCountdown >= 1)
        return;
    mPopupClosing = false;
    mPopupOpenTime = 0;
    if (ParticleManager* particles = ParticleManager::Get())
        particles->Resume();
    if (mPopup)
    {
        mPopup->Clear();
        mRoot->RemoveChild(mPopup);
        mPopup.reset();
    }
    mOpenTrigger = -1;
    SetKey("hog_trigger", 0);
    SetMode(kModeSearch);
    if (mFeedback)
        mFeedback->OnMouseDown(TVec2(-1, -1));
}

bool HiddenView::ClickStoryPopup(const TVec2& point)
{
    if (mPopup)
        mPopup->OnMouseDown(point);
    if (mPopupClosing)
        return false;
    // However quickly the player clicks, the popup stays 2000 ms.
    mPopupCloseCountdown =
        mPopupOpenTime < kPopupMinimumOpen ? kPopupMinimumOpen - mPopupOpenTime : kPopupLateClose;
    mPopupClosing = true;
    return true;
}
