#include "game/hidden/hiddengame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/tgamestate.h"
#include "base/log.h"
#include "game/framework/bellbar.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamehud.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelmanager.h"
#include "game/framework/particlemanager.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenview.h"
#include "lua/lua.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "sound/tsound.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

namespace
{

// The longest wait an ambient animation may ask for between its plays.
constexpr int kLongestAnimDelay = 24 * 60 * 60 * 1000;

// The controller the quit global acts on: the newest one, while it lives.
HiddenGame* gLiveGame = nullptr;

void QuitGlobal()
{
    if (gLiveGame)
        gLiveGame->OnBtnQuitClick();
}

void SetKey(const char* key, const TString& value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

void SetKey(const char* key, int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

int GetKey(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key).ToInt() : 0;
}

TString CurrentLevel()
{
    LevelManager* levels = LevelManager::Get();
    return levels ? levels->GetCurrentLevel() : TString();
}

double NextUniform()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetRandom(false).NextDouble() : 0.0;
}

// The level's parameter table from the style's flow; the level manager also
// learns the level's next and parent from it.
std::unique_ptr<TLuaTable> ReadLevel(TWindowStyle& style, bool readFlow)
{
    LevelManager* levels = LevelManager::Get();
    if (!levels)
        return nullptr;
    std::unique_ptr<TLuaTable> flow = style.GetTable("flow");
    std::unique_ptr<TLuaTable> level = levels->ReadTransition(flow.get());
    if (readFlow)
        levels->ReadFlow(flow.get());
    return level;
}

} // namespace

const TClassId HiddenGame::ClassId = reinterpret_cast<TClassId>(&HiddenGame::Create);

TWindow* HiddenGame::Create()
{
    return new HiddenGame;
}

HiddenGame::HiddenGame()
{
    gLiveGame = this;
    if (TWindowScript* script = GameWindowScript())
        RegisterLuaFunction(script->GetState(), "HiddenGameOnBtnQuitClick", &QuitGlobal);

    const TString level = CurrentLevel();
    SetKey("hog_progress_level", level);
    SetSessionTimer(kSessionTimer, true);
    SetKey("Venue", level);
    SetKey("PlayTime", TString("restart"));
    SetKey("EndState", 2);
    SetKey("HintsUsed", 0);
    SetKey("RegularClicksNotUseful", 0);
    SetKey("RegularClicksUseful", 0);
    SetKey("InventoryClicksUseful", 0);
    SetKey("InventoryClicksNotUseful", 0);
    SetKey("MagnifyingGlass", 0);
}

HiddenGame::~HiddenGame()
{
    if (gLiveGame == this)
        gLiveGame = nullptr;
    for (AnimationRecord& record : mAnimationRecords)
        if (record.sound)
            record.sound->Stop();
    mObjects.clear();
    mAnimations.clear();
    mAnimationRecords.clear();
}

void HiddenGame::Init(TWindowStyle& style)
{
    BaseWindow::Init(style);
    Settings* settings = Settings::Get();
    if (settings)
        settings->framePaused = false;
    SeedRandom();
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();

    std::unique_ptr<TLuaTable> level = ReadLevel(style, true);
    if (!level)
    {
        WriteLog("HiddenGame: no level table for %s", CurrentLevel().CStr());
        StartAnimation(kTickMs, true, true, false);
        return;
    }
    mLevelRead = true;
    mNongame = level->GetBool("nongame");
    mTimeLimit = ContentInt(*level, "time");
    if (mTimeLimit < 1)
        mTimeLimit = kDefaultTimeLimit;
    BuildObjects(*level);
    LoadEffects(*level);
    StartAnimation(kTickMs, true, true, false);
}

void HiddenGame::SeedRandom()
{
    Settings* settings = Settings::Get();
    CurProfile* profile = CurProfile::Get();
    if (!settings || !profile)
        return;
    const TString level = CurrentLevel();
    if (profile->GetInt(level + "_progress") == -1)
    {
        const double u = settings->GetRandom(true).NextDouble();
        const int seed = static_cast<int>(std::floor(u * 65536.0));
        settings->GetRandom(false).Seed(static_cast<uint32_t>(seed));
        profile->SetInt(level + "_randseed", seed, true);
    }
    else
    {
        settings->GetRandom(false).Seed(static_cast<uint32_t>(profile->GetInt(level + "_randseed")));
    }
}

void HiddenGame::BuildObjects(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> rooms(level.GetTable("assets"));
    if (!rooms)
    {
        // Without rooms there is nothing to find; the scene is empty rather
        // than broken.
        WriteLog("HiddenGame: level %s has no rooms", CurrentLevel().CStr());
        return;
    }
    const TString name = CurrentLevel();
    const int roomCount = ContentCount(rooms.get(), kContentListLimit, name, "assets");
    int total = 0;
    for (int i = 1; i <= roomCount; ++i)
    {
        std::unique_ptr<TLuaTable> room(rooms->GetTableAt(i));
        std::unique_ptr<TLuaTable> records(room ? room->GetTable("objects") : nullptr);
        total = SaturatingAdd(total, ContentCount(records.get(), kContentListLimit, name, "objects"));
    }
    // The reserve follows the lengths the rooms claim; the objects made follow the
    // records there are, so a room that claims many and holds few costs nothing.
    mObjects.reserve(static_cast<size_t>(std::min(total, kContentListLimit)));

    std::unique_ptr<TLuaTable> types(level.GetTable("types"));
    const int typeCount = ContentCount(types.get(), kContentListLimit, name, "types");
    for (int i = 0; i < roomCount; ++i)
    {
        std::unique_ptr<TLuaTable> room(rooms->GetTableAt(i + 1));
        std::unique_ptr<TLuaTable> records(room ? room->GetTable("objects") : nullptr);
        const int count = ContentCount(records.get(), kContentListLimit, name, "objects");
        const TString folder = room ? room->GetString("folder") : TString();
        for (int j = 0; j < count; ++j)
        {
            // A length that claims more records than the room holds makes
            // no objects of the records that are not there.
            std::unique_ptr<TLuaTable> record(records->GetTableAt(j + 1));
            if (!record)
                continue;
            std::shared_ptr<HiddenObject> object = HiddenObject::Create();
            object->Load(*record, folder);
            object->SetLayer(j);
            object->SetIndex(static_cast<int>(mObjects.size()));
            object->SetRoom(i);
            for (int t = 1; t <= typeCount; ++t)
            {
                std::unique_ptr<TLuaTable> entry(types->GetTableAt(t));
                if (!entry || !(entry->GetString("name") == object->GetName()))
                    continue;
                object->SetType(entry->GetString("type"));
                object->SetIcon(entry->GetString("icon"));
            }
            mObjects.push_back(object);
        }
    }
    mObjectTotal = static_cast<int>(mObjects.size());
}

void HiddenGame::LoadEffects(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> effects(level.GetTable("effects"));
    const int count = ContentCount(effects.get(), kContentListLimit, CurrentLevel(), "effects");
    for (int k = 1; k <= count; ++k)
    {
        std::unique_ptr<TLuaTable> entry(effects->GetTableAt(k));
        if (!entry)
            continue;
        // The manager owns the effect once it is made; without a manager
        // nothing would ever delete it.
        if (!ParticleManager::Get())
            return;
        auto* effect = new ParticleEffect;
        effect->Load(entry->GetString("path"));
        effect->mEmitter.mPosition = TVec2(ContentCoord(*entry, "x"), ContentCoord(*entry, "y"));
        if (entry->GetString("type") == "attach")
        {
            const int index = ContentInt(*entry, "index");
            if (index >= 0 && index < mObjectTotal)
                mObjects[index]->SetEffect(effect);
            else
                WriteLog("HiddenGame: effect %d is attached to object %d, which the scene does not have", k,
                         index);
        }
    }
}

void HiddenGame::PostInit(TWindowStyle& style)
{
    BaseWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level = ReadLevel(style, false);

    TWindow* view = FindChild("view", -1);
    mView = view && view->IsKindOf(HiddenView::ClassId) ? static_cast<HiddenView*>(view) : nullptr;
    TWindow* list = FindChild("list", -1);
    mList = list && list->IsKindOf(HiddenList::ClassId) ? static_cast<HiddenList*>(list) : nullptr;
    if (mView)
    {
        mView->SetController(this);
        mView->SetList(mList);
        mView->SetObjects(mObjects, mObjectTotal);
        if (level)
            mView->Build(*level);
        mView->RestoreProgress();
    }
    if (mList && level)
    {
        mList->SetGame(this);
        mList->ReadGrid(*level);
        mList->Setup(mObjects, mObjectTotal, *level);
    }
    if (level)
    {
        if (std::unique_ptr<TLuaTable> anims = level->GetTable("anims"))
            LoadAnims(*anims);
    }
    ApplyLevelAudio(level.get());
    // Only a scene opened whole may be kept over the player's saved one. One
    // whose opening stopped partway (memory refused while it was made, the
    // level table not read) is not what the player saved: its save would
    // store it half made, as objects never restored or listed, which the
    // next start would count as found.
    if (mView && level && mLevelRead)
        mView->MarkOpenedWhole();
}

int HiddenGame::DrawCountdown(const AnimationRecord& record) const
{
    return record.delayMin +
           static_cast<int>(std::floor(NextUniform() * (record.delayMax - record.delayMin + 1)));
}

void HiddenGame::LoadAnims(const TLuaTable& anims)
{
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;
    const int count = ContentCount(&anims, kContentListLimit, CurrentLevel(), "anims");
    for (int k = 1; k <= count; ++k)
    {
        std::unique_ptr<TLuaTable> entry(anims.GetTableAt(k));
        if (!entry)
            continue;
        std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(ContentInt(*entry, "layer"));
        sprite->SetTexture(TAnimatedTexture::Get(entry->GetString("path")));
        sprite->SetPosition(ContentCoord(*entry, "x"), ContentCoord(*entry, "y"));
        if (mView && mView->GetRoot())
            mView->GetRoot()->AddChild(sprite);
        sprite->SetClock(clock);

        AnimationRecord record;
        // Held to a day, so the draw's span (max - min + 1) stays an int.
        record.delayMin = ContentIntIn(*entry, "delaymin", 0, kLongestAnimDelay);
        record.delayMax = ContentIntIn(*entry, "delaymax", 0, kLongestAnimDelay);
        record.countdown = DrawCountdown(record);
        if (record.delayMax == 0)
            sprite->Play("DoAnim");
        const TString sound = entry->GetString("sound");
        if (sound.Length() > 0)
        {
            record.sound = TSound::Get(sound, 0, 1);
            if (record.sound)
                record.sound->Play(true);
        }
        mAnimations.push_back(sprite);
        mAnimationRecords.push_back(record);
    }
    mAnimationCount = static_cast<int>(mAnimations.size());
}

void HiddenGame::UpdateAnims()
{
    const int frame = static_cast<int>(GameFrameTime());
    for (int k = 0; k < mAnimationCount; ++k)
    {
        AnimationRecord& record = mAnimationRecords[k];
        TAnimatedSprite& sprite = *mAnimations[k];
        if (record.delayMax == 0)
            continue;
        if (sprite.IsPlaying(0))
        {
            if (sprite.GetCurrentFrame() >= sprite.GetFrameCount() - 1)
            {
                sprite.Stop();
                record.countdown = DrawCountdown(record);
            }
            continue;
        }
        if (record.countdown < 1)
        {
            sprite.SetCurrentFrame(0);
            sprite.Play("DoAnim");
        }
        record.countdown -= frame;
    }
}

bool HiddenGame::Update()
{
    if (mEnded)
        return true;
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    Settings* settings = Settings::Get();
    if (settings)
        settings->UpdateFrameTime();

    if (mView)
        mView->Update();
    if (mList)
        mList->Update();
    if (ParticleManager* particles = ParticleManager::Get())
        particles->Update();
    UpdateAnims();

    const int mode = GetViewMode();
    if (mode != HiddenView::kModeStoryPopup && mode != HiddenView::kModeTutorialPause && !mPlayTimePaused &&
        mPlayTime < kMaxPlayTime)
    {
        const int64_t sum = static_cast<int64_t>(mPlayTime) + (settings ? settings->GetFrameTime(false) : 0);
        mPlayTime = static_cast<int>(std::min<int64_t>(sum, kMaxPlayTime));
    }

    // A scene that did not open whole lacks objects to find, or the state
    // the player left them in: it never ends as played, which would count
    // the level solved and clear the player's saved scene.
    if (mView && mView->IsOpenedWhole() && mView->IsComplete())
    {
        End();
        return true;
    }
    if (mView && mView->IsCaught())
    {
        mEnded = true;
        mView->EndScene();
        OpenOverScene(kCaughtScript);
    }
    return true;
}

void HiddenGame::OpenOverScene(const char* script)
{
    if (TWindowManager* wm = TWindowManager::Get())
    {
        auto* layer = new TModalWindow;
        wm->RunWindowScript(layer, script);
        wm->PushModal(layer);
    }
}

void HiddenGame::End()
{
    mEnded = true;
    if (mNongame)
    {
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchNext();
        SetKey("hog_progress_level", TString());
        SetKey("EndState", 0);
        return;
    }
    // The scene counted done, its saved progress cleared, the chapter's
    // records and the scene's own result go to the file together: cut
    // between them, the next start would resume a scene already counted, or
    // hold it counted in the chapter and not in the scene, and its next end
    // would count it again.
    PrefsSaveAsOne saveAsOne;
    RecordResults();
    mView->EndScene();
    // The results are shown over the scene, which stays the current level:
    // the screen's Play again restarts it and its Continue leads on to the
    // level after it. Leaving at once would take the results away unseen.
    const unsigned long refusals = lua_memoryrefusals();
    OpenOverScene(kResultScript);
    // The scene's score is the one the result screen's script has just
    // counted and shows. A script refused memory stopped partway, its score
    // not counted: the end is not whole, and nothing of it is kept (the game
    // ends at the limit, the scene as last saved).
    if (lua_memoryrefusals() != refusals)
        return;
    RecordSceneResult();
    saveAsOne.Commit();
}

TString HiddenGame::RecordEndBeforeLeaving()
{
    // A scene played without results has nothing to record: its saved
    // progress, every object found, ends it at once when it is continued.
    if (!mEnded && !mNongame && mView && mView->IsOpenedWhole() && mView->IsSolved() && !mView->IsCaught())
        End();
    return TString();
}

void HiddenGame::RecordResults()
{
    GameHud* hud = GetHud();
    if (hud)
        hud->CommitBells();
    HiddenView::RemoveSaveScript();
    if (CurProfile* profile = CurProfile::Get())
    {
        const TString level = CurrentLevel();
        const int chapter = profile->GetCurrentChapter();
        profile->CountActivityCompleted(level);
        profile->ClearLevelProgress(level);
        profile->AddChapterTime(chapter, mPlayTime);
        if (hud)
        {
            profile->SetBatteryCount(hud->GetBatteryCount());
            profile->SetPowerReserve(SaturatingInt(hud->GetPowerReserve() * 1000.0f));
        }
        profile->MarkLevelCompleted(level);
        const int best = mView ? mView->GetBestChain() : 0;
        if (profile->GetChapterCombo(chapter) < best)
            profile->SetChapterCombo(chapter, best);
    }
    if (TGameState* state = TGameState::Get())
        state->SetState("++NumSearchScreensCompleted", TString());
    if (GetKey("EndState") != 1)
        SetKey("EndState", 0);
}

void HiddenGame::RecordSceneResult()
{
    CurProfile* profile = CurProfile::Get();
    if (!profile)
        return;
    HiddenLevelStats run;
    run.total = GetKey("HiddenGameTotalScore");
    run.bellTotal = 0;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (object->GetName() == "bell")
            run.bellTotal = SaturatingAdd(run.bellTotal, 1);
    GameHud* hud = GetHud();
    run.bellFound = hud && hud->GetBellBar() ? hud->GetBellBar()->GetFoundCount() : 0;
    run.hintUsed = mView ? mView->GetHintsUsed() : 0;
    run.highCombo = mView ? mView->GetBestChain() : 0;
    run.missClick = GetKey("num_missclick");
    run.timeLeft = GetTimeLeft();
    run.timeSpent = mPlayTime;
    profile->RecordSceneResult(CurrentLevel(), run);
}

void HiddenGame::OnCovered(TWindow* above)
{
    BaseWindow::OnCovered(above);
    if (mView)
        mView->OnCovered();
}

void HiddenGame::OnUncovered()
{
    TVec2 point;
    if (mView && MousePointIn(*mView, &point))
        mView->OnUncovered(point);
}

void HiddenGame::OnScreenExit()
{
    SetSessionTimer(kSessionTimer, false);
    TGameState* state = TGameState::Get();
    if (!state)
        return;
    state->SetState("HintsUsed", state->GetState("hintused").ToInt());
    // A restart of the same level is not a visit that ended.
    if (state->GetState("Venue") == CurrentLevel())
        return;
    state->SetState("begin-status", TString("SearchVenueExit"));
    state->SetState("add-state", TString("Venue"));
    state->SetState("add-timer", TString("PlayTime"));
    for (const char* key : {"EndState", "HintsUsed", "RegularClicksNotUseful", "RegularClicksUseful",
                            "InventoryClicksUseful", "InventoryClicksNotUseful", "MagnifyingGlass"})
        state->SetState("add-state", TString(key));
    state->SetState("end-status", TString("SearchVenueExit"));
}

int HiddenGame::GetTimeLeft() const
{
    return std::max(0, mTimeLimit - mPlayTime);
}

int HiddenGame::GetViewMode() const
{
    return mView ? mView->GetMode() : -1;
}

bool HiddenGame::IsSearching() const
{
    return GetViewMode() == HiddenView::kModeSearch;
}

GameHud* HiddenGame::GetHud() const
{
    return mView ? mView->GetHud().get() : nullptr;
}

TSprite* HiddenGame::GetViewSprite() const
{
    return mView ? mView->GetRoot().get() : nullptr;
}

void HiddenGame::OnBtnQuitClick()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}
