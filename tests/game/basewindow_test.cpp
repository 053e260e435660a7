/*
 * Tests the controller window of a puzzle level: when its skip button appears, how play time is
 * counted, what Escape does and how a level table starts, stops and pauses sound. A script builds
 * the controller and its button in a layer, as in the game, and manual clock steps followed by
 * Update stand for frames. Level tables are given as Lua text and handed to the controller, and
 * the playing sound instances are then looked up to see the effect. The settings supply the frame
 * time and its pause flag, while the game state tells whether the puzzle is won or skipping is
 * off.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/transitionmanager.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "sound/tsound.h"
#include "sound/tsoundstream.h"
#include "tests/game/screenfixture.h"
#include "ui/tluaobject.h"
#include "ui/twindowscript.h"

namespace
{

// Holds a layer with one counting controller and its skip button, plus helpers that step frames,
// read Lua globals and list playing sounds.
class BaseWindowTest : public GameScreenTest
{
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        TPlatform::SetSetting("encryptionkey", "TestKey-only");
        mSettings = Settings::Create();
        // The first frame counts from the clock's start.
        mSettings->UpdateFrameTime();
        mLayer = PushLayer("level");
        mManager->RunWindowString(mLayer,
                                  "MakeDialog{ CountingController{ name = 'basewindow', x = 0, y = 0, "
                                  "w = 800, h = 600, Window{ name = 'skip', x = 10, y = 10, w = 50, "
                                  "h = 20 } } }");
        // The cast relies on the script above naming CountingController as the class of this
        // window.
        mController = static_cast<CountingController*>(mLayer->FindChild("basewindow", -1));
    }

    // Frames of ms each; the frame (counted from 1) on which the skip button
    // was first seen shown, or 0.
    int Frames(int count, uint32_t ms)
    {
        int shownAt = 0;
        for (int i = 1; i <= count; ++i)
        {
            // The clock moves before the update, so each update sees a frame of ms.
            StepManualTime(ms);
            EXPECT_TRUE(mController->Update());
            // Only the first sighting is kept; a button hidden and shown again doesn't change the
            // result.
            if (!shownAt && SkipShown())
                shownAt = i;
        }
        return shownAt;
    }
    std::string Global(const char* name)
    {
        lua_State* L = mManager->GetWindowScript()->GetState();
        lua_pushstring(L, name);
        lua_gettable(L, LUA_GLOBALSINDEX);
        // The text is copied into the string before the pop, after which Lua may free its own.
        // Numbers count as strings here too, and other values give the marker.
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return value;
    }
    // Looks the button up anew at each call, and needs it to exist in the layer.
    bool SkipShown() { return (mLayer->FindChild("skip", -1)->GetFlags() & kWindowShown) != 0; }
    void SetState(const char* key, const char* value) { TGameState::Get()->SetState(key, value); }

    // The level table given as script text.
    void Apply(const char* table, BaseWindow* controller = nullptr)
    {
        lua_State* L = mManager->GetWindowScript()->GetState();
        // The added return leaves the table on top of the Lua stack, where the TLuaTable below
        // picks it up.
        std::string chunk = std::string("return ") + table;
        ASSERT_EQ(lua_dostring(L, chunk.c_str()), 0);
        TLuaTable level(L);
        (controller ? controller : mController)->ApplyLevelAudio(&level);
    }
    // The playing instances of a sound as the settings play it.
    static std::set<std::shared_ptr<TSoundInstance>> Playing(const char* name, int inMemory, int group)
    {
        // A sound that can't be had, or has no data, gives an empty set, so callers can compare
        // sizes without a null check. The set is a copy that shares ownership of the instances.
        std::shared_ptr<TSound> sound = TSound::Get(name, static_cast<uint8_t>(inMemory), group);
        return sound && sound->GetData() ? sound->GetData()->mInstances
                                         : std::set<std::shared_ptr<TSoundInstance>>();
    }
    // Music and ambient loops differ here only by group, 2 against 1. The arguments must match
    // those the sound was started with for the lookup to find it.
    static std::set<std::shared_ptr<TSoundInstance>> Music(const char* name) { return Playing(name, 0, 2); }
    static std::set<std::shared_ptr<TSoundInstance>> Ambient(const char* name) { return Playing(name, 0, 1); }

    Settings* mSettings = nullptr;
    TModalWindow* mLayer = nullptr;
    // Owned by the layer, so it is of no use once a level launch has closed that layer.
    CountingController* mController = nullptr;
};

TEST_F(BaseWindowTest, ScriptMadeControllerTakesTheFocusAndHidesSkip)
{
    ASSERT_TRUE(mController);
    EXPECT_TRUE(mController->IsKindOf(BaseWindow::ClassId));
    EXPECT_TRUE(mController->IsKindOf(TWindow::ClassId));
    EXPECT_STREQ(mController->GetClassName(), "BaseWindow");
    EXPECT_EQ(mLayer->GetFocusWindow(), mController);
    EXPECT_EQ(mController->GetSkipButton(), mLayer->FindChild("skip", -1));
    EXPECT_FALSE(SkipShown());
    EXPECT_EQ(mController->GetPlayTime(), 0);
}

TEST_F(BaseWindowTest, SkipAppearsOnTheFrameThatReachesTenSeconds)
{
    // 625 frames of 16 ms are exactly 10,000 ms.
    EXPECT_EQ(Frames(700, 16), 625);
    // Counting goes on after the button has appeared: 11,200 ms.
    EXPECT_EQ(mController->GetPlayTime(), 700 * 16);
    // Hidden by a script later, it is not shown again.
    mController->GetSkipButton()->SetFlags(mController->GetSkipButton()->GetFlags() & ~kWindowShown);
    // The time is still past ten seconds, so it is the crossing that shows the button, not the
    // mere fact of being beyond it.
    Frames(10, 16);
    EXPECT_FALSE(SkipShown());
}

TEST_F(BaseWindowTest, PlayTimeIsGameTime)
{
    mSettings->framePaused = true;
    Frames(100, 16);
    EXPECT_EQ(mController->GetPlayTime(), 0);
    mSettings->framePaused = false;
    // The 1,600 ms spent paused are not made up later; only these two frames count.
    Frames(2, 16);
    EXPECT_EQ(mController->GetPlayTime(), 32);
    // A long stall counts one second at most.
    Frames(1, 5000);
    // 32 ms from before plus 1,000 of the 5,000.
    EXPECT_EQ(mController->GetPlayTime(), 1032);
}

TEST_F(BaseWindowTest, PlayTimeStopsAtTwentyDays)
{
    // Five short of the limit, so a 16 ms frame would overshoot by 11 and must be cut to the
    // limit.
    mController->SetPlayTime(BaseWindow::kMaxPlayTime - 5);
    Frames(1, 16);
    // 20 days * 86,400 s * 1,000 ms, which still fits a 32-bit int.
    EXPECT_EQ(mController->GetPlayTime(), 1728000000);
    Frames(1, 16);
    EXPECT_EQ(mController->GetPlayTime(), 1728000000);
}

TEST_F(BaseWindowTest, WonPuzzleNeverShowsSkip)
{
    Frames(100, 16);
    SetState("minigame_won", "1");
    // The time passes ten seconds within these frames, 1,600 ms having gone by before the win, and
    // the button must still stay hidden.
    EXPECT_EQ(Frames(700, 16), 0);
}

TEST_F(BaseWindowTest, SkipStaysHiddenWhileTheGameStateSaysSo)
{
    EXPECT_EQ(Frames(625, 16), 625);
    SetState("minigame_skip", "1");
    Frames(1, 16);
    EXPECT_FALSE(SkipShown());
    // Shown by hand, the button must be hidden again by the next frame: the state is looked at
    // each frame, not just when it changes.
    mController->GetSkipButton()->SetFlags(mController->GetSkipButton()->GetFlags() | kWindowShown);
    Frames(1, 16);
    EXPECT_FALSE(SkipShown());
    SetState("minigame_skip", "0");
    // Clearing the state only stops the hiding. The test sets the flag itself, as the ten-second
    // moment is already over.
    mController->GetSkipButton()->SetFlags(mController->GetSkipButton()->GetFlags() | kWindowShown);
    Frames(1, 16);
    EXPECT_TRUE(SkipShown());
}

TEST_F(BaseWindowTest, EscapeOpensThePauseScreenOtherKeysPassOn)
{
    lua_State* L = mManager->GetWindowScript()->GetState();
    // Replaces DoModal with a recorder that adds each file name to a global, so no pause screen
    // opens and repeated calls can be counted.
    ASSERT_EQ(lua_dostring(L, "function DoModal(file) gModals = (gModals or '') .. file .. ';' end"), 0);
    // The character reaches the layer's focus window, the controller.
    TPlatformEvent escape{kEventChar, 27, 0, 0, 0};
    mManager->HandleEvent(escape);
    EXPECT_EQ(Global("gModals"), "scripts/pause.lua;");
    // False tells the caller that the key was not used here.
    EXPECT_FALSE(mController->OnChar('a'));
    EXPECT_FALSE(mController->OnChar(13));
    EXPECT_TRUE(mController->OnChar(27));
    EXPECT_EQ(Global("gModals"), "scripts/pause.lua;scripts/pause.lua;");
}

TEST_F(BaseWindowTest, MusicByNameStopAndRestart)
{
    Apply("{ bgm = 'audio/a.ogg' }");
    EXPECT_STREQ(mSettings->GetMusicName().CStr(), "audio/a.ogg");
    const auto first = Music("audio/a.ogg");
    ASSERT_EQ(first.size(), 1u);
    // The same name keeps the piece playing, and a table without audio
    // changes nothing.
    Apply("{ bgm = 'audio/a.ogg' }");
    Apply("{}");
    // Equal sets mean the very same instance, so the piece was neither restarted nor doubled.
    EXPECT_EQ(Music("audio/a.ogg"), first);
    Apply("{ bgm = 'stop' }");
    EXPECT_TRUE(Music("audio/a.ogg").empty());
    // Stopping also forgets the name; otherwise the next table with the same name would be taken
    // for a piece already playing.
    EXPECT_STREQ(mSettings->GetMusicName().CStr(), "");
    Apply("{ bgm = 'audio/a.ogg' }");
    const auto again = Music("audio/a.ogg");
    ASSERT_EQ(again.size(), 1u);
    // The old instance is still held by first, so the new one can't have been given its address,
    // and the comparison is sound.
    EXPECT_NE(*again.begin(), *first.begin());
    Apply("{ bgm = 'audio/b.ogg' }");
    EXPECT_TRUE(Music("audio/a.ogg").empty());
    EXPECT_EQ(Music("audio/b.ogg").size(), 1u);
}

TEST_F(BaseWindowTest, AmbientStopKeepsItsNameForARestart)
{
    Apply("{ ambient = 'audio/c.ogg', ambient_sub = 'audio/b.ogg', sfx = 'audio/a.ogg' }");
    EXPECT_STREQ(mController->GetAmbientName().CStr(), "audio/c.ogg");
    EXPECT_STREQ(mController->GetAmbientSubName().CStr(), "audio/b.ogg");
    EXPECT_EQ(Ambient("audio/c.ogg").size(), 1u);
    // The second room's loop is only remembered; the sound plays once.
    EXPECT_TRUE(Ambient("audio/b.ogg").empty());
    // The one-shot sound is looked up with the in-memory value 1, unlike the loops, and in the
    // ambient group.
    EXPECT_EQ(Playing("audio/a.ogg", 1, 1).size(), 1u);

    Apply("{ ambient = 'stop' }");
    EXPECT_TRUE(Ambient("audio/c.ogg").empty());
    // Unlike the music, a stopped loop keeps its name, and RestartAmbient needs it.
    EXPECT_STREQ(mController->GetAmbientName().CStr(), "audio/c.ogg");
    mController->RestartAmbient(0);
    EXPECT_EQ(Ambient("audio/c.ogg").size(), 1u);
    // 0 picks the main loop and 1 the second room's; switching stops the one that was playing.
    mController->RestartAmbient(1);
    EXPECT_TRUE(Ambient("audio/c.ogg").empty());
    EXPECT_EQ(Ambient("audio/b.ogg").size(), 1u);
}

TEST_F(BaseWindowTest, SubwayScenesPauseTheMusicAfterTheBgmRule)
{
    LevelManager* levels = LevelManager::Create();
    TransitionManager* transitions = TransitionManager::Create();
    // The scenes have a screen to open, so they become the current level.
    Put("assets/scripts/hiddengame.lua", "");
    // The index was built before the script was written, so it is rebuilt to take the new file in.
    ClearAssetIndex();
    BuildAssetIndex();
    // The names pin down the rule: hog_sub alone is enough to pause, and one letter less is not.
    // The pieces alternate, so each level starts a new one and can't inherit the pause of the
    // level before.
    struct Case
    {
        const char* level;
        const char* bgm;
        bool paused;
    } cases[] = {{"hog_jail01", "audio/a.ogg", false},
                 {"hog_subwaycar01", "audio/b.ogg", true},
                 {"hog_sub", "audio/a.ogg", true},
                 {"hog_su", "audio/b.ogg", false}};
    for (const Case& c : cases)
    {
        levels->Launch(c.level);
        // Runs the clock and the tasks until the transition is over, since the new level's top
        // layer is needed below.
        while (transitions->IsBusy())
        {
            StepManualTime(16);
            mPlatform->GetTaskList().Update(0);
        }
        // The launch closed the level's layer: its controller is a new one.
        Apply((std::string("{ bgm = '") + c.bgm + "' }").c_str(), AddController(mManager->GetTopModal()));
        // A paused piece still counts as playing, so one instance is expected in each case; the
        // pause shows only on its stream.
        const auto playing = Music(c.bgm);
        ASSERT_EQ(playing.size(), 1u) << c.level;
        ASSERT_TRUE((*playing.begin())->GetStream()) << c.level;
        EXPECT_EQ((*playing.begin())->GetStream()->IsPaused(), c.paused) << c.level;
    }
}

} // namespace
