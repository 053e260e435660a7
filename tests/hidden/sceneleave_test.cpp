// Leaving the sample study in the middle, as the player leaves it: through
// the pause screen's Main menu or by closing the window and answering Yes.
// Both keep the scene's progress for the next Continue, and neither stores a
// scene the patrol has caught. The game's own scripts run over its content,
// every event goes through the game's event loop, and the engine clock is
// stepped by hand.
#include <csignal>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "compat/system/processlimits.h"
#include "data/prefsdb.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamemain.h"
#include "game/framework/gamehud.h"
#include "game/framework/gameprefs.h"
#include "game/hidden/hiddenlist.h"
#include "game/framework/levelmanager.h"
#include "game/framework/quitcheck.h"
#include "game/framework/savenotice.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/windowtypes.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenseams.h"
#include "game/hidden/hiddenview.h"
#include "lua/lua.h"
#include "tests/hidden/studyplayfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

class SceneLeaveTest : public StudyPlayTest
{
public:
    int SavedInt(const char* suffix) { return mProfile->GetInt(TString(kStudy) + suffix); }
    // What the saved game holds of the study's end for the player, as the
    // next start reads it from the disk: its records, the HUD's batteries
    // and reserve, the scene's result and where Play resumes. The saved
    // scene's values besides its random seed, which each start draws.
    static std::map<std::string, std::string> EndOnDisk(int user);
    // The first object on the list.
    static int FirstListed(HiddenView& view)
    {
        const auto& objects = view.GetObjects();
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->GetState() == HiddenObject::kStateListed)
                return static_cast<int>(i);
        return -1;
    }
};

// The quit check asks whether to leave the case for now: Yes keeps the scene
// as the pause screen's Main menu keeps it, and the next Continue goes on
// from there.
TEST_F(SceneLeaveTest, AConfirmedQuitKeepsTheSceneAsTheMainMenuDoes)
{
    for (bool byQuit : {false, true})
    {
        mProfile->ClearLevelProgress(kStudy);
        HiddenView* view = PlayStudy();
        ASSERT_TRUE(view);
        const int found = FirstListed(*view);
        ASSERT_GE(found, 0);
        view->GetObjects()[found]->SetState(HiddenObject::kStateDone);
        TGameState::Get()->SetState("num_found", "1");
        TGameState::Get()->SetState("hintused", "2");

        Leave(byQuit);
        EXPECT_EQ(SavedInt("_progress"), 1) << byQuit;
        EXPECT_EQ(SavedInt(TString::Format("_object_%d", found).CStr()), HiddenObject::kStateDone) << byQuit;
        EXPECT_EQ(SavedInt("_num_found"), 1) << byQuit;
        EXPECT_EQ(SavedInt("_hintused"), 2) << byQuit;
        EndTransition();

        view = PlayStudy();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetObjects()[found]->GetState(), HiddenObject::kStateDone) << byQuit;
        EXPECT_EQ(State("num_found"), "1") << byQuit;
        EXPECT_EQ(State("hintused"), "2") << byQuit;
        // Back to the main menu for the next way out.
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        // The quit check left its flag; a real quit ends the game here.
        TGameState::Get()->SetState("pause", "0");
    }
}

// The study left between its last object found and its result screen, by
// the close box's Yes (pressed twice) or the pause screen's Main menu: the
// scene ends as its finish would end it, once, even when its own end comes
// after (the quit question closed again) or the quit is reached again. The
// next start reads the end whole, as a natural end leaves it: counted done
// with its result, the HUD's reserve and batteries, no saved scene, and Play
// resumes the finished scene there.
TEST_F(SceneLeaveTest, ASceneLeftAfterItsLastObjectEndsAsItsFinishEndsIt)
{
    // The natural end, for a player of their own: what it leaves.
    ASSERT_TRUE(mSettings->CreateNewUser("Natural"));
    mProfile->SetCurrentChapter(1);
    HiddenView* view = PlayStudy();
    ASSERT_TRUE(view);
    FindTheLastObject(*view);
    for (int i = 0; i < 600 && !Game()->IsEnded(); ++i)
        Frame(*view);
    ASSERT_TRUE(Game()->IsEnded());
    ASSERT_TRUE(TopWindow("gameover"));
    const auto natural = EndOnDisk(GameCurrentUser());
    ASSERT_EQ(natural.at("activity_completed"), "1");
    ASSERT_EQ(natural.at("num_reserve"), std::to_string(kReserve));
    ASSERT_EQ(natural.at(std::string(kStudy) + "total"), std::to_string(kScore));
    ASSERT_EQ(natural.at("chapter_1hogtotal"), std::to_string(kScore));
    mLevels->Launch("scripts/mainmenu.lua");
    EndTransition();

    const struct
    {
        const char* what;
        int frames;     // of play after the last find
        bool finishing; // played on until the scene finishes
    } moments[] = {{"in the frame of the last find", 0, false},
                   {"0.1 s after the last find", 7, false},
                   {"the scene finishing, its list crossing the last off", 0, true}};
    int player = 0;
    for (const auto& m : moments)
        for (bool byQuit : {true, false})
        {
            SCOPED_TRACE(std::string(m.what) + (byQuit ? ", the close box" : ", the pause screen"));
            ASSERT_TRUE(mSettings->CreateNewUser(TString::Format("P%d", ++player)));
            mProfile->SetCurrentChapter(1);
            view = PlayStudy();
            ASSERT_TRUE(view);
            FindTheLastObject(*view);
            for (int i = 0; i < m.frames; ++i)
                Tick();
            for (int i = 0; i < 600 && m.finishing && view->GetMode() != HiddenView::kModeFinish; ++i)
                Frame(*view);
            ASSERT_EQ(view->GetMode() == HiddenView::kModeFinish, m.finishing);
            ASSERT_FALSE(Game()->IsEnded());
            const int user = GameCurrentUser();
            Leave(byQuit, true);
            RecordReachedEnd();
            EXPECT_EQ(EndOnDisk(user), natural);
            // The result screen opened over the scene, as at its end.
            bool shown = false;
            for (TModalWindow* layer : mManager->GetModalStack())
                shown = shown || layer->FindChild("gameover", -1);
            EXPECT_TRUE(shown || !byQuit);
            if (byQuit && TopWindow("no"))
                Click("no");
            for (int i = 0; i < 120; ++i)
                Tick();
            EndTransition();
            EXPECT_EQ(EndOnDisk(user), natural);
            // The next start's Play resumes the finished scene.
            mProfile->ResumeSavedGame();
            EndTransition();
            EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), kStudy);
            mLevels->Launch("scripts/mainmenu.lua");
            EndTransition();
            TGameState::Get()->SetState("pause", "0");
        }
}

// A focus loss while the patrol arrives opens the pause screen; its Main
// menu leaves the scene caught, so the save made before stays, and the next
// Continue goes on from it without the patrol at the door.
TEST_F(SceneLeaveTest, LeavingDuringThePatrolsArrivalKeepsTheSaveBeforeIt)
{
    mProfile->ClearLevelProgress(kStudy);
    ASSERT_TRUE(PlayStudy());
    Leave(false);
    EndTransition();
    ASSERT_EQ(SavedInt("_progress"), 1);
    const int state = SavedInt("_state");
    ASSERT_NE(state, HiddenViewPatrol::kStateAtDoor);

    HiddenView* view = PlayStudy();
    ASSERT_TRUE(view);
    // Four finds in the study bring the patrol; it reaches the door 20 s on.
    TGameState::Get()->SetState("num_found", "4");
    for (int i = 0; i < 200 && view->GetMode() != HiddenView::kModePatrolArrival; ++i)
    {
        // A lesson stops the clock until it is clicked away.
        if (view->GetMode() == HiddenView::kModeTutorialPause)
        {
            Send(kEventLeftDown, 0, 400, 300);
            Send(kEventLeftUp, 0, 400, 300);
        }
        Tick(250);
    }
    ASSERT_EQ(view->GetMode(), HiddenView::kModePatrolArrival);
    Leave(false);
    EXPECT_EQ(SavedInt("_state"), state);
    EXPECT_EQ(SavedInt("_num_found"), 0);
    EndTransition();

    view = PlayStudy();
    ASSERT_TRUE(view);
    for (int i = 0; i < 20; ++i)
        Tick(250);
    EXPECT_NE(view->GetMode(), HiddenView::kModePatrolArrival);
    EXPECT_EQ(State("num_found"), "0");
}

} // namespace

// A limit of the game's own reached in the middle of the study (memory the
// system refused, which reached the main loop, or the CPU-time limit's
// SIGXCPU) ends the game as the quit check's Yes would: the scene is kept
// for the next Continue and the store is committed. The limit is said on
// the terminal and in the log, and the end's status is not 0.
class LimitEndTest : public SceneLeaveTest
{
public:
    void TearDown() override
    {
        compat::ReleaseEndReserve();
        compat::test::SetMemoryLimits(-1, 0);
        compat::test::ForgetCpuLimit();
        signal(SIGXCPU, SIG_DFL);
        SceneLeaveTest::TearDown();
    }
    // Plays the study, finds its first object, then runs the loop's turn.
    void EndInTheStudy(const std::function<void()>& turn, const std::string& said)
    {
        mProfile->ClearLevelProgress(kStudy);
        HiddenView* view = PlayStudy();
        ASSERT_TRUE(view);
        const int found = FirstListed(*view);
        ASSERT_GE(found, 0);
        view->GetObjects()[found]->SetState(HiddenObject::kStateDone);
        TGameState::Get()->SetState("num_found", "1");
        const int user = GameCurrentUser();

        // Held as under an address-space limit: a refusal of memory gives
        // it back for the end, which needs it at the limit; the CPU-time
        // limit leaves it.
        compat::test::HoldEndReserve();
        const TString limit = LimitReachedIn(turn);
        EXPECT_EQ(std::string(limit.CStr()), said);
        EXPECT_EQ(compat::test::HoldsEndReserve(), said.rfind("out of memory", 0) != 0);
        ::testing::internal::CaptureStderr();
        EXPECT_NE(EndAtLimit(limit), 0);
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        // The reason first; that the progress is kept, once it is.
        const std::string lines =
            "The game cannot go on: " + said + ".\nThe progress is kept, and the game ends.\n";
        EXPECT_NE(terminal.find(lines), std::string::npos) << terminal;
        EXPECT_NE(Log().find("The game cannot go on: " + said + ".\n"), std::string::npos) << Log();
        EXPECT_NE(Log().find(": The progress is kept, and the game ends.\n"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("could not be kept"), std::string::npos) << Log();
        // The services are gone, as after a quit; the store as the next start reads it.
        mSettings = nullptr;
        mProfile = nullptr;
        TPrefsDB prefs(true);
        const TString level(kStudy);
        EXPECT_EQ(prefs.GetIntValue(level + "_progress", -99, user), 1);
        EXPECT_EQ(prefs.GetIntValue(level + TString::Format("_object_%d", found), -99, user),
                  HiddenObject::kStateDone);
        EXPECT_EQ(prefs.GetIntValue(level + "_num_found", -99, user), 1);
    }
    // The study played with three of its listed objects found and a hint
    // used, then left through the pause screen's Main menu, which saves it.
    void LeaveTheStudyHalfDone()
    {
        mProfile->ClearLevelProgress(kStudy);
        HiddenView* view = PlayStudy();
        ASSERT_TRUE(view);
        for (int i = 0; i < 3; ++i)
        {
            const int found = FirstListed(*view);
            ASSERT_GE(found, 0);
            view->GetObjects()[found]->SetState(HiddenObject::kStateDone);
        }
        TGameState::Get()->SetState("num_found", "3");
        TGameState::Get()->SetState("hintused", "1");
        Leave(false);
        EndTransition();
    }
    // Runs a line of script with RefuseMemory(): a call whose memory the
    // system refuses, as a library's buffer that cannot grow is.
    void RunRefused(const char* text)
    {
        TWindowScript* script = mManager->GetWindowScript();
        lua_register(script->GetState(), "RefuseMemory", [](lua_State*) -> int { throw std::bad_alloc(); });
        script->DoLuaString(text, -1, 0);
    }
};

TEST_F(LimitEndTest, MemoryRefusedInTheMainLoopKeepsTheSceneAndEndsNamingTheLimit)
{
    compat::test::SetMemoryLimits(100000, 0);
    EndInTheStudy(
        [this]
        {
            Tick();
            throw std::bad_alloc();
        },
        "out of memory: the program's own address-space limit (ulimit -v, 100000 kB) is reached");
}

// The CPU-time limit reached between the study's last object and its
// result screen ends the scene as its finish would, and the game says the
// progress is kept.
TEST_F(LimitEndTest, ALimitReachedAfterTheLastObjectEndsTheScene)
{
    mProfile->SetCurrentChapter(1);
    HiddenView* view = PlayStudy();
    ASSERT_TRUE(view);
    FindTheLastObject(*view);
    for (int i = 0; i < 6; ++i)
        Tick();
    ASSERT_FALSE(Game()->IsEnded());
    const int user = GameCurrentUser();
    compat::WatchCpuLimit();
    const TString limit = LimitReachedIn([] { raise(SIGXCPU); });
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EndAtLimit(limit), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(terminal.find("The progress is kept, and the game ends.\n"), std::string::npos) << terminal;
    mSettings = nullptr;
    mProfile = nullptr;
    const auto end = EndOnDisk(user);
    const std::string level(kStudy);
    EXPECT_EQ(end.at(level), "1");
    EXPECT_EQ(end.at("activity_completed"), "1");
    EXPECT_EQ(end.at("num_reserve"), std::to_string(kReserve));
    EXPECT_EQ(end.at("num_battery"), std::to_string(kBatteries));
    EXPECT_EQ(end.at(level + "total"), std::to_string(kScore));
    EXPECT_EQ(end.at(level + "_progress"), "-1");
    EXPECT_EQ(end.at(level + "_numobjects"), "-99");
    EXPECT_EQ(end.at("curgame"), level);
}

TEST_F(LimitEndTest, TheCpuTimeLimitReachedKeepsTheSceneAndEnds)
{
    compat::WatchCpuLimit();
    EndInTheStudy(
        [this]
        {
            Tick();
            raise(SIGXCPU);
        },
        "the program's own CPU-time limit is reached");
}

// A script refused memory has stopped partway, and the game cannot play on
// from what it left: the turn ends the game as a refusal that reached the
// loop does.
TEST_F(LimitEndTest, AScriptRefusedMemoryInTheMainLoopKeepsTheSceneAndEnds)
{
    compat::test::SetMemoryLimits(100000, 0);
    EndInTheStudy(
        [this]
        {
            Tick();
            RunRefused("RefuseMemory()");
        },
        "out of memory: the program's own address-space limit (ulimit -v, 100000 kB) is reached");
}

// The scene's own save refused memory: the end says the progress could not
// be kept, and why.
TEST_F(LimitEndTest, ASaveRefusedMemoryAtTheEndIsToldAsProgressNotKept)
{
    compat::test::SetMemoryLimits(100000, 0);
    ASSERT_TRUE(PlayStudy());
    RunRefused("HiddenViewSaveProgress = function() RefuseMemory() end");
    const TString limit = LimitReachedIn([] { throw std::bad_alloc(); });
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EndAtLimit(limit), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    const std::string line = "The progress could not be kept: out of memory: the program's own address-space "
                             "limit (ulimit -v, 100000 kB) is reached";
    EXPECT_NE(terminal.find(line), std::string::npos) << terminal;
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
    mSettings = nullptr;
    mProfile = nullptr;
}

namespace
{

// The list of a scene opened while the system refuses memory: the refusal
// is thrown out of its making, and the controller never finishes the scene
// around it (the script that makes the scene stops there, told as "not
// enough memory").
class RefusedList : public HiddenList
{
public:
    static TWindow* Create() { return new RefusedList; }
    void Init(TWindowStyle& style) override
    {
        HiddenList::Init(style);
        throw std::bad_alloc();
    }
};

// Everything the study's save holds, by key, as `number` and `text` read
// them from the store.
template <class Number, class Text> std::map<std::string, std::string> SavedStudy(Number number, Text text)
{
    const TString level(kStudy);
    std::map<std::string, std::string> saved;
    auto keep = [&](const TString& key) { saved[key.CStr()] = std::to_string(number(key)); };
    // Whether the scene counts solved, and its random draws.
    keep(level);
    keep(level + "_randseed");
    for (const char* field : {"_progress", "_hints", "_batteries", "_found", "_time", "_combo", "_comboscore",
                              "_score", "_missed", "_hintmeter", "_isdark", "_numobjects", "_numinventory"})
        keep(level + field);
    for (int i = 0; i < number(level + "_numobjects"); ++i)
        keep(level + TString::Format("_object_%d", i));
    for (int i = 0; i < number(level + "_numinventory"); ++i)
    {
        keep(level + TString::Format("_inventorycount_%d", i));
        for (const char* field : {"_inventoryname_%d", "_inventoryicon_%d"})
        {
            const TString key = level + TString::Format(field, i);
            saved[key.CStr()] = text(key).CStr();
        }
    }
    for (const char* key : HiddenView::kSceneKeys)
        keep(HiddenView::SceneKey(level, key));
    return saved;
}

std::map<std::string, std::string> SceneLeaveTest::EndOnDisk(int user)
{
    TPrefsDB disk(false);
    auto end = SavedStudy([&](const TString& key) { return disk.GetIntValue(key, -99, user); },
                          [&](const TString& key) { return disk.GetValue(key, "-", user); });
    end.erase(std::string(kStudy) + "_randseed");
    const TString level(kStudy);
    for (const TString& key : {TString("activity_completed"), TString("num_reserve"), TString("num_battery"),
                               level + "total", level + "bellfound", level + "hintused", level + "missclick",
                               TString("chapter_1hogtotal"), TString("chapter_1highcombo")})
        end[key.CStr()] = std::to_string(disk.GetIntValue(key, -99, user));
    end["curgame"] = disk.GetValue("curgame", "-", user).CStr();
    return end;
}

// The study's save as the game's store holds it for the player now.
std::map<std::string, std::string> SavedStudyOf(int user)
{
    return SavedStudy([user](const TString& key) { return PrefsGetInt(key, -99, user); },
                      [user](const TString& key) { return PrefsGetText(key, "-", user); });
}

} // namespace

// Memory refused while a saved scene opens leaves the scene in play not what
// the player saved (objects not restored or never listed, which a save would
// store as found): the limit's end keeps the saved scene as it was, field by
// field, and counts nothing solved.
TEST_F(LimitEndTest, MemoryRefusedWhileASavedSceneOpensKeepsTheSavedSceneAsItWas)
{
    compat::test::SetMemoryLimits(100000, 0);
    LeaveTheStudyHalfDone();
    const int user = GameCurrentUser();
    const auto before = SavedStudyOf(user);
    ASSERT_EQ(before.at(std::string(kStudy) + "_progress"), "1");
    ASSERT_EQ(before.at(std::string(kStudy) + "_num_found"), "3");

    mManager->RegisterWindowType("HiddenList", &RefusedList::Create);
    const TString limit = LimitReachedIn(
        [this]
        {
            mLevels->Launch(kStudy);
            EndTransition();
        });
    EXPECT_EQ(std::string(limit.CStr()),
              "out of memory: the program's own address-space limit (ulimit -v, 100000 kB) is reached");
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EndAtLimit(limit), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Log().find("could not be kept"), std::string::npos) << Log();

    mSettings = nullptr;
    mProfile = nullptr;
    TPrefsDB prefs(true);
    const auto after = SavedStudy([&](const TString& key) { return prefs.GetIntValue(key, -99, user); },
                                  [&](const TString& key) { return prefs.GetValue(key, "-", user); });
    EXPECT_EQ(after, before);
    // Not counted solved either.
    EXPECT_LE(prefs.GetIntValue(kStudy, -1, user), 0);
}

// The study's level table cannot be read as the scene starts (its objects
// are never made), and is read the second time, as the scene lays out its
// view and list: the scene did not open whole. It does not end as played,
// and leaving it keeps the saved scene as it was, field by field, not
// counted solved.
TEST_F(LimitEndTest, ASceneWhoseFirstReadOfItsLevelFailsIsNeverSaved)
{
    LeaveTheStudyHalfDone();
    const int user = GameCurrentUser();
    const auto before = SavedStudyOf(user);
    ASSERT_EQ(before.at(std::string(kStudy) + "_num_found"), "3");

    // The scene's table answers its level's flow from the second read on.
    const char* const firstReadFails = R"(
        local make = HiddenGame
        HiddenGame = function(style)
            local flow, reads = style.flow, 0
            style.flow = nil
            setmetatable(style, { __index = function(_, key)
                if key == "flow" then
                    reads = reads + 1
                    if reads > 1 then return flow end
                end
            end })
            return make(style)
        end)";
    ASSERT_EQ(mManager->GetWindowScript()->DoLuaString(firstReadFails, -1, 0), 0);
    ASSERT_TRUE(PlayStudy());
    EXPECT_NE(Log().find(std::string("HiddenGame: no level table for ") + kStudy), std::string::npos)
        << Log();
    // With none of its objects made, it does not end as played either.
    for (int i = 0; i < 20; ++i)
        Tick(100);
    EXPECT_EQ(TopWindow("gameover"), nullptr);
    Leave(false);
    EndTransition();
    EXPECT_NE(Log().find(std::string("Scene ") + kStudy + " did not open whole"), std::string::npos) << Log();
    EXPECT_EQ(SavedStudyOf(user), before);
}

// The scene's save as the player leaves it, by the pause screen's Main menu
// or the close box's Yes, refused memory in its one commit (as under an
// address-space limit): a refused save like any other, told to the player,
// nothing thrown; the saved game keeps the save before it, and the new save
// waits whole for the next commit.
TEST_F(LimitEndTest, ASaveRefusedMemoryInItsCommitIsToldAndWaitsWholeForTheNext)
{
    for (bool byQuit : {false, true})
    {
        SCOPED_TRACE(byQuit ? "the close box" : "the pause screen");
        LeaveTheStudyHalfDone();
        const int user = GameCurrentUser();
        const auto before = SavedStudyOf(user);
        ASSERT_EQ(before.at(std::string(kStudy) + "_num_found"), "3");

        HiddenView* view = PlayStudy();
        ASSERT_TRUE(view);
        const int found = FirstListed(*view);
        ASSERT_GE(found, 0);
        view->GetObjects()[found]->SetState(HiddenObject::kStateDone);
        TGameState::Get()->SetState("num_found", "4");
        TPrefsDB::RefuseCommitMemory(1);
        Leave(byQuit);
        EXPECT_EQ(GamePrefs()->GetCommitTrouble(), TPrefsTrouble::kMemory);
        const auto onDisk = [user]
        {
            TPrefsDB disk(false);
            return SavedStudy([&](const TString& key) { return disk.GetIntValue(key, -99, user); },
                              [&](const TString& key) { return disk.GetValue(key, "-", user); });
        };
        EXPECT_EQ(onDisk(), before);
        const auto waiting = SavedStudyOf(user);
        EXPECT_EQ(waiting.at(std::string(kStudy) + "_num_found"), "4");
        EXPECT_EQ(waiting.at(std::string(kStudy) + TString::Format("_object_%d", found).CStr()),
                  std::to_string(HiddenObject::kStateDone));
        // The quit check says so too, while the save waits.
        EXPECT_NE(
            std::string(UnsavedProgressText().CStr()).find("the system refused the game the memory to save."),
            std::string::npos)
            << UnsavedProgressText().CStr();
        ASSERT_TRUE(PrefsCommit());
        EXPECT_EQ(onDisk(), waiting);
        EndTransition();
        TGameState::Get()->SetState("pause", "0");
    }
}
