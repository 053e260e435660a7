// The mini-game controllers on the screens' fixture: the sample game's
// scripts, strings and pictures, the game's window types, a stand-in view
// that finishes when a test says so (registered under every game's view
// type, so the sample screen scripts build it), a game-state handler that
// records every write, and frames of game time driven by hand.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tgamestate.h"
#include "app/tgamestatehandler.h"
#include "data/stringtable.h"
#include "game/framework/gamehud.h"
#include "game/framework/windowtypes.h"
#include "game/minigames/minigame.h"
#include "game/minigames/minigameover.h"
#include "game/minigames/minigameview.h"
#include "tests/screens/screensfixture.h"
#include "ui/tluaobject.h"

// A view with no puzzle: it counts its builds and steps, keeps the level
// table's "marker", and reports its outcome and finished once told to.
class StubView : public MiniGameView
{
public:
    static TWindow* Create() { return new StubView; }
    const char* GetClassName() const override { return "StubView"; }

    void BuildView(const TLuaTable* level) override
    {
        ++builds;
        marker = level ? level->GetString("marker").CStr() : "<none>";
        TModalWindow* layer = GetModalParent();
        hud = GameHud::Create(1, layer ? &layer->GetClock() : nullptr);
    }
    void StepView() override { ++steps; }
    bool IsViewFinished() override { return finished; }
    Outcome GetViewOutcome() const override { return outcome; }
    std::shared_ptr<GameHud> GetViewHud() const override { return hud; }

    int builds = 0;
    int steps = 0;
    bool finished = false;
    Outcome outcome = Outcome::kOpen;
    std::string marker;
    std::shared_ptr<GameHud> hud;
};

// Every game-state write, in order, into a list the test keeps.
class RecordingStateHandler : public TGameStateHandler
{
public:
    explicit RecordingStateHandler(std::shared_ptr<std::vector<std::pair<std::string, std::string>>> seen)
        : mSeen(std::move(seen))
    {
    }
    bool HandleEvent(const char* key, const char* value) override
    {
        mSeen->emplace_back(key, value);
        return false;
    }

private:
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> mSeen;
};

class MiniGameTest : public ScreensTest
{
protected:
    // The view types of the nine games, each built by the stand-in here.
    static constexpr const char* kViewTypes[] = {"EquipmentView",   "HeadlineView",   "LineView",
                                                 "PhotoExposeView", "PhotoPourView",  "PhotoShakeView",
                                                 "TornPictureView", "WordSearchView", "WriteView"};

    void SetUp() override
    {
        ScreensTest::SetUp();
        UseSampleFiles({"scripts", "strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        RegisterWindowTypes();
        mManager->RegisterWindowType("StubView", &StubView::Create);
        for (const char* type : kViewTypes)
            mManager->RegisterWindowType(type, &StubView::Create);
        mManager->GetWindowScript()->SetTranslateLabels(true);
        mState = TGameState::Get();
        ASSERT_TRUE(mState);
        TGameState::AddHandler(new RecordingStateHandler(mSeen));
    }

    // The level "name" in a one-level flow (its next level "next"), made
    // current, and the controller of the type over a stand-in view with a
    // "skip" button. The frame clock starts from here.
    MiniGame* OpenGame(const std::string& type, const std::string& name, const std::string& table = "",
                       const std::string& next = "map_next01")
    {
        Run("gTestFlow = { { name = '" + name + "', next = '" + next + "', table = { marker = '" + name +
            "', " + table + " } } }");
        mLevels->Launch(name.c_str());
        mChanger.mScripts.clear();
        mLayer = Open("MakeDialog{ " + type +
                      "{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gTestFlow, "
                      "StubView{ name = 'view', x = 0, y = 0, w = 800, h = 600 }, "
                      "Window{ name = 'skip', x = 10, y = 10, w = 50, h = 20 } } }");
        TWindow* window = mLayer->FindChild("basewindow", -1);
        EXPECT_TRUE(window && window->IsKindOf(MiniGame::ClassId)) << type << Log();
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        mView = mGame ? static_cast<StubView*>(mGame->GetView()) : nullptr;
        mSettings->RestartFrameClock();
        mSeen->clear();
        return mGame;
    }

    // Frames of `ms` of game time each, as the controller's task runs them.
    void Frames(int count, uint32_t ms)
    {
        for (int i = 0; i < count; ++i)
        {
            StepManualTime(ms);
            mGame->Update();
        }
    }

    std::string Key(const char* key) { return mState->GetState(key).CStr(); }
    void SetKey(const char* key, const std::string& value) { mState->SetState(key, value.c_str()); }

    // Frames of 100 ms until the play time reaches `ms`.
    void PlayUntil(int ms)
    {
        for (int i = 0; i < 400 && mGame->GetPlayTime() < ms; ++i)
            Frames(1, 100);
    }

    // For a puzzle settled before the skip button's delay: plays on past the
    // delay, and no skip is offered: the button stays hidden and its script
    // global asks nothing.
    void ExpectNoSkipPastItsDelay(const std::string& global)
    {
        const int delay = BaseWindow::kSkipDelay;
        ASSERT_LT(mGame->GetPlayTime(), delay) << "settled before the delay";
        PlayUntil(delay + 100);
        TWindow* skip = mLayer->FindChild("skip", -1);
        ASSERT_TRUE(skip);
        EXPECT_FALSE(skip->GetFlags() & kWindowShown);
        Run(global + "()");
        EXPECT_EQ(Key("minigame_skip"), "0");
        EXPECT_EQ(ResultScreen(), nullptr);
    }

    // The result screen on the top layer, or null.
    MiniGameOver* ResultScreen()
    {
        TModalWindow* top = mManager->GetTopModal();
        TWindow* window = top ? top->FindChild("minigameover", -1) : nullptr;
        return window && window->IsKindOf(MiniGameOver::ClassId) ? static_cast<MiniGameOver*>(window)
                                                                 : nullptr;
    }

    // The game-state writes of a status record's command keys, in order.
    std::vector<std::pair<std::string, std::string>> StatusWrites() const
    {
        std::vector<std::pair<std::string, std::string>> writes;
        for (const auto& w : *mSeen)
            if (w.first == "begin-status" || w.first == "add-state" || w.first == "add-timer" ||
                w.first == "end-status")
                writes.push_back(w);
        return writes;
    }

    TGameState* mState = nullptr;
    TModalWindow* mLayer = nullptr;
    MiniGame* mGame = nullptr;
    StubView* mView = nullptr;
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> mSeen =
        std::make_shared<std::vector<std::pair<std::string, std::string>>>();
};
