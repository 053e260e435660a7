// The window manager: message order, layer popping, mouse-over routing, frame
// pacing and which layers a frame draws.
#include "windowfixture.h"

#include "app/tplatform.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "ui/twindowscript.h"

#include <cstring>

namespace
{

using Lines = std::vector<std::string>;

class ManagerTest : public WindowTest
{
};

// Posts two messages when it gets the first one of type 100, and one more
// while the second is delivered.
class Poster : public Probe
{
public:
    Poster() : Probe("poster") { mTakesMessages = true; }
    bool OnMessage(TMessage* m) override
    {
        Probe::OnMessage(m);
        TWindowManager* wm = TWindowManager::Get();
        if (m->mType == 100)
        {
            wm->PostMessage(new TMessage(kUserMessageBase, "first", this));
            wm->PostMessage(new TMessage(kUserMessageBase, "second", this));
        }
        if (m->mName == TString("second"))
            wm->PostMessage(new TMessage(kUserMessageBase, "third", this));
        return true;
    }
};

// Pops its layer when it draws.
class PoppingProbe : public Probe
{
public:
    PoppingProbe() : Probe("popper", TRect(0, 0, 10, 10)) {}
    void Draw() override
    {
        Probe::Draw();
        TWindowManager::Get()->PopModal();
    }
};

} // namespace

TEST_F(ManagerTest, MessagesAreDeliveredFirstInFirstOut)
{
    auto* poster = new Poster;
    mScreen->AddChild(poster, false);
    mManager->PostMessage(new TMessage(100, "start", poster));
    TakeLog();
    Send(kEventActivate); // activation delivers nothing
    EXPECT_TRUE(TakeLog().empty());
    Send(kEventKeyUp, 0, 0, 'a');
    Lines log = TakeLog();
    Lines expected{"poster:message 100 start", "poster:message 1000 first", "poster:message 1000 second",
                   "poster:message 1000 third"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(mManager->GetQueuedMessageCount(), 0u);
}

TEST_F(ManagerTest, QuitNowAsksThePlatformToQuit)
{
    mManager->PostMessage(new TMessage(kQuitNow, "quit"));
    Send(kEventIdle);
    EXPECT_EQ(mHost.quits, 1);
}

TEST_F(ManagerTest, MessageForAClosedWindowTakesTheDefaultRoute)
{
    auto* layer = new ProbeLayer("layer");
    mManager->PushModal(layer);
    auto* gone = new Probe("gone");
    layer->AddChild(gone, false);
    mManager->PostMessage(new TMessage(kUserMessageBase, "late", gone));
    layer->RemoveChild(gone);
    mManager->AddClosedWindow(gone);
    TakeLog();
    Send(kEventIdle);
    // Deleted first, then delivered to the focus window, the layer.
    EXPECT_TRUE(Logged("layer:message 1000 late"));
}

TEST_F(ManagerTest, DoPopModalByTheIdOfTheSecondLayerPopsTwo)
{
    auto* first = new ProbeLayer("first");
    auto* second = new ProbeLayer("second");
    auto* third = new ProbeLayer("third");
    mManager->PushModal(first);
    mManager->PushModal(second);
    mManager->PushModal(third);
    TString secondId = second->GetIdText();
    TString thirdId = third->GetIdText();
    EXPECT_TRUE(first->GetClock().IsPaused());

    mManager->DoPopModal(secondId);
    ASSERT_EQ(mManager->GetTopModal(), first);
    EXPECT_EQ(mManager->GetFocus(), first);
    EXPECT_FALSE(first->GetClock().IsPaused());
    // The popped layers go at the next event; each tells the scripts by id.
    TakeLog();
    Send(kEventActivate);
    Send(kEventIdle);
    Lines log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "first:message 6 " + std::string(secondId.CStr())),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "first:message 6 " + std::string(thirdId.CStr())), log.end());
}

TEST_F(ManagerTest, DoPopModalWithNoMatchPopsNothingButResumesTheTopClock)
{
    auto* first = new ProbeLayer("first");
    mManager->PushModal(first);
    first->GetClock().Pause();
    mManager->DoPopModal("nosuchlayer");
    EXPECT_EQ(mManager->GetTopModal(), first);
    EXPECT_FALSE(first->GetClock().IsPaused());
    // By name, and a close message names the layer to pop.
    mManager->PostMessage(new TMessage(kCloseWindow, "first"));
    Send(kEventIdle);
    EXPECT_EQ(mManager->GetTopModal(), mScreen);
}

TEST_F(ManagerTest, PoppedLayerTellsTheWindowsInsideIt)
{
    auto* layer = new ProbeLayer("layer");
    mManager->PushModal(layer);
    auto* panel = new Probe("panel");
    auto* child = new Probe("child");
    layer->AddChild(panel, false);
    panel->AddChild(child, false);
    TakeLog();
    mManager->PopModal();
    EXPECT_EQ(TakeLog(), (Lines{"child:popped", "panel:popped"}));
}

TEST_F(ManagerTest, MouseOverListTakesEveryMouseEvent)
{
    auto* hover = new Probe("hover", TRect(100, 100, 200, 200));
    auto* other = new Probe("other", TRect(300, 300, 400, 400), true);
    mScreen->AddChild(hover, false);
    mScreen->AddChild(other, false);
    hover->mLeaveRemoves = false;
    mManager->AddMouseOver(hover);
    TakeLog();
    // Inside: the event in its coordinates; no hit test reaches the other window.
    Send(kEventMouseMove, 150, 160);
    EXPECT_EQ(TakeLog(), (Lines{"hover:move 50,60"}));
    // Outside, still on the list: told it left, then given the event anyway.
    Send(kEventLeftDown, 350, 350);
    EXPECT_EQ(TakeLog(), (Lines{"hover:leave", "hover:down 250,250"}));
    // Leaving the list ends the routing to it.
    hover->mLeaveRemoves = true;
    Send(kEventMouseMove, 350, 350);
    EXPECT_EQ(TakeLog(), (Lines{"hover:leave"}));
    Send(kEventMouseMove, 350, 350);
    EXPECT_EQ(TakeLog(), (Lines{"other:move 50,50"}));
}

TEST_F(ManagerTest, CaptureLostTellsEveryMouseOverWindow)
{
    auto* a = new Probe("a", TRect(0, 0, 10, 10));
    auto* b = new Probe("b", TRect(0, 0, 10, 10));
    mScreen->AddChild(a, false);
    mScreen->AddChild(b, false);
    mManager->AddMouseOver(a);
    mManager->AddMouseOver(b);
    TakeLog();
    Send(kEventMouseLeave);
    EXPECT_EQ(TakeLog(), (Lines{"b:leave", "a:leave"}));
}

TEST_F(ManagerTest, PushingALayerEmptiesTheMouseOverList)
{
    auto* a = new Probe("a", TRect(0, 0, 10, 10));
    mScreen->AddChild(a, false);
    a->mLeaveRemoves = false;
    mManager->AddMouseOver(a);
    TakeLog();
    mManager->PushModal(new TModalWindow);
    EXPECT_EQ(TakeLog(), (Lines{"a:leave"}));
    EXPECT_FALSE(mManager->IsMouseOver(a));
}

TEST_F(ManagerTest, FramesArePacedByForegroundAndDrawnOnlyWhenDirty)
{
    struct Case
    {
        bool foreground;
        bool hosted;
        uint32_t interval;
    } cases[] = {{true, false, 12}, {false, false, 200}, {false, true, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        mHost.foreground = c.foreground;
        mHost.hosted = c.hosted;
        mHost.now += 1000;
        mManager->SetDirty();
        int frames = mHost.frames;
        Send(kEventIdle);
        EXPECT_EQ(mHost.frames, frames + 1);
        EXPECT_FALSE(mManager->IsDirty());
        // Dirty, but too soon after the last frame.
        mManager->SetDirty();
        mHost.now += c.interval - 1;
        Send(kEventIdle);
        EXPECT_EQ(mHost.frames, frames + 1);
        mHost.now += 1;
        Send(kEventIdle);
        EXPECT_EQ(mHost.frames, frames + 2);
        // Not dirty: no frame however many idle events come.
        for (int i = 0; i < 5; ++i)
        {
            mHost.now += c.interval;
            Send(kEventIdle);
        }
        EXPECT_EQ(mHost.frames, frames + 2);
    }
}

TEST_F(ManagerTest, IdleEventsFiveMillisecondsApartDrawOneFrame)
{
    mHost.now = 5000;
    Send(kEventIdle);
    int frames = mHost.frames;
    mManager->SetDirty();
    mHost.now += 5;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames);
    mHost.now += 7;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames + 1);

    // In the background the next frame waits 200 ms.
    mHost.foreground = false;
    mManager->SetDirty();
    mHost.now += 199;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames + 1);
    mHost.now += 1;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames + 2);
}

// Frames asked for every millisecond for two seconds, the host answering
// whether each came out like the picture on screen; the frames' times.
std::vector<uint32_t> DrawForTwoSeconds(TestHost& host, TWindowManager* manager, bool unchanged)
{
    host.frameUnchanged = unchanged;
    host.frameTimes.clear();
    for (int ms = 0; ms < 2000; ++ms)
    {
        manager->SetDirty();
        ++host.now;
        TPlatformEvent idle{kEventIdle, 0, 0, 0, 0};
        manager->HandleEvent(idle);
    }
    return host.frameTimes;
}

TEST_F(ManagerTest, FramesLikeTheScreenBackOffAndChangedFramesKeepTheFullRate)
{
    mHost.now = 5000;
    // An animation: every frame changes, one every 12 ms.
    std::vector<uint32_t> times = DrawForTwoSeconds(mHost, mManager, false);
    ASSERT_GT(times.size(), 100u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 12u) << i;

    // A still screen: the frames grow rarer, never more than 200 ms apart.
    times = DrawForTwoSeconds(mHost, mManager, true);
    ASSERT_GT(times.size(), 2u);
    EXPECT_LT(times.size(), 40u);
    EXPECT_EQ(times[1] - times[0], 12u);
    for (size_t i = 2; i < times.size(); ++i)
    {
        EXPECT_GE(times[i] - times[i - 1], times[i - 1] - times[i - 2]) << i;
        EXPECT_LE(times[i] - times[i - 1], 200u) << i;
    }
    EXPECT_EQ(times.back() - times[times.size() - 2], 200u);

    // A frame that changed brings the next one 12 ms later.
    mHost.frameUnchanged = false;
    uint32_t last = times.back();
    mHost.now = last + 200;
    mManager->SetDirty();
    Send(kEventIdle);
    ASSERT_EQ(mHost.frameTimes.back(), last + 200);
    mManager->SetDirty();
    mHost.now += 12;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frameTimes.back(), last + 212);
}

TEST_F(ManagerTest, InputOrAWindowEventOnAStillScreenBringsTheNextFrameAtOnce)
{
    for (int type : {kEventMouseMove, kEventLeftDown, kEventKeyDown, kEventChar, kEventActivate, kEventMouseLeave})
    {
        SCOPED_TRACE(type);
        mHost.now += 1000;
        std::vector<uint32_t> times = DrawForTwoSeconds(mHost, mManager, true);
        ASSERT_EQ(times.back() - times[times.size() - 2], 200u);
        // Well inside the backed-off interval, the event comes.
        mHost.now = times.back() + 20;
        Send(type);
        mManager->SetDirty();
        int frames = mHost.frames;
        Send(kEventIdle);
        EXPECT_EQ(mHost.frames, frames + 1);
        EXPECT_EQ(mHost.frameTimes.back(), times.back() + 20);
    }
}

// Idle events every millisecond from the host's time up to `until`, with the
// scene asking for frames all the while; `change`, when given, may change the
// scene at each millisecond.
template <class Change> void IdleUntil(TestHost& host, TWindowManager* manager, uint32_t until, Change change)
{
    while (host.now < until)
    {
        ++host.now;
        change(host.now);
        manager->SetDirty();
        TPlatformEvent idle{kEventIdle, 0, 0, 0, 0};
        manager->HandleEvent(idle);
    }
}

void IdleUntil(TestHost& host, TWindowManager* manager, uint32_t until)
{
    IdleUntil(host, manager, until, [](uint32_t) {});
}

// A still screen probes its frames and draws none of them while they would
// show the picture on screen; once a second one is drawn all the same.
TEST_F(ManagerTest, OnAStillScreenFramesLikeThePictureOnScreenAreProbedNotDrawn)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    mHost.now = 5000;
    mHost.frameTimes.clear();
    IdleUntil(mHost, mManager, 8000);
    // The first frame is drawn, the ones after it only probed, apart from
    // one a second.
    ASSERT_GE(mHost.frameTimes.size(), 3u);
    EXPECT_LE(mHost.frameTimes.size(), 4u);
    for (size_t i = 1; i < mHost.frameTimes.size(); ++i)
    {
        EXPECT_GE(mHost.frameTimes[i] - mHost.frameTimes[i - 1], 1000u) << i;
        EXPECT_LE(mHost.frameTimes[i] - mHost.frameTimes[i - 1], 1200u) << i;
    }
    EXPECT_GT(mHost.probes, 20);
    // Without probes (a host that cannot run them) every due frame is drawn.
    mHost.probesOn = false;
    const size_t drawn = mHost.frameTimes.size();
    IdleUntil(mHost, mManager, 9000);
    EXPECT_GT(mHost.frameTimes.size(), drawn + 4);
}

// An animation on a still screen: each new picture is drawn, soon after it
// comes and once only, and nothing between.
TEST_F(ManagerTest, EachNewPictureOfAnAnimationOnAStillScreenIsDrawnOnce)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    mHost.now = 5000;
    mHost.frameTimes.clear();
    // A new picture every 150 ms, on a screen still from its first frame on.
    std::vector<uint32_t> changes;
    IdleUntil(mHost, mManager, 8500, [&](uint32_t now) {
        if (now % 150 == 0)
        {
            ++mHost.scene;
            changes.push_back(now);
        }
        // A frame drawn comes out changed only with a new picture.
        mHost.frameUnchanged = mHost.scene == mHost.shownSignature;
    });
    ASSERT_EQ(changes.size(), 23u);
    // The first picture, then a frame like it that makes the screen still.
    ASSERT_EQ(mHost.frameTimes.size(), changes.size() + 2);
    EXPECT_EQ(mHost.frameTimes[0], 5001u);
    EXPECT_EQ(mHost.frameTimes[1], 5013u);
    for (size_t i = 0; i < changes.size(); ++i)
    {
        EXPECT_GE(mHost.frameTimes[i + 2], changes[i]) << i;
        // At the latest when the backed-off frame after 150 still ms is due.
        EXPECT_LE(mHost.frameTimes[i + 2] - changes[i], 12u + 150u / 8u) << i;
    }
}

// A screen that changes frame after frame stops probing: probing would only
// add to drawing every frame.
TEST_F(ManagerTest, AScreenChangingEveryFrameIsDrawnWithoutProbes)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    mHost.now = 5000;
    IdleUntil(mHost, mManager, 5500);
    mHost.frameUnchanged = false;
    IdleUntil(mHost, mManager, 5700, [&](uint32_t) { ++mHost.scene; });
    const int probes = mHost.probes;
    mHost.frameTimes.clear();
    IdleUntil(mHost, mManager, 6700, [&](uint32_t) { ++mHost.scene; });
    EXPECT_EQ(mHost.probes, probes);
    ASSERT_GT(mHost.frameTimes.size(), 80u);
    for (size_t i = 1; i < mHost.frameTimes.size(); ++i)
        EXPECT_EQ(mHost.frameTimes[i] - mHost.frameTimes[i - 1], 12u) << i;
}

// Input on a still screen is answered by a frame drawn at once, probe or
// not: a mouse over a button lights it, and a cursor moves, whatever the
// windows draw.
TEST_F(ManagerTest, InputOnAStillScreenIsDrawnWithoutAProbe)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    for (int type : {kEventMouseMove, kEventLeftDown, kEventKeyDown, kEventChar, kEventMouseLeave})
    {
        SCOPED_TRACE(type);
        IdleUntil(mHost, mManager, mHost.now + 500);
        const int frames = mHost.frames, probes = mHost.probes;
        mHost.now += 20;
        Send(type);
        mManager->SetDirty();
        Send(kEventIdle);
        EXPECT_EQ(mHost.frames, frames + 1);
        EXPECT_EQ(mHost.probes, probes);
        EXPECT_EQ(mHost.frameTimes.back(), mHost.now);
    }
}

// The mouse resting (told again and again while it rests) moves nothing:
// the next frame comes at once, but is only probed; what the hover changes
// is drawn.
TEST_F(ManagerTest, AHoverOnAStillScreenIsProbedAtOnce)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    IdleUntil(mHost, mManager, mHost.now + 500);
    const int frames = mHost.frames, probes = mHost.probes;
    mHost.now += 20;
    Send(kEventMouseHover);
    mManager->SetDirty();
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames);
    EXPECT_EQ(mHost.probes, probes + 1);
    // The still screen's back-off goes on: a hover every 400 ms does not bring
    // probes back to every frame.
    const int after = mHost.probes;
    IdleUntil(mHost, mManager, mHost.now + 150);
    EXPECT_LE(mHost.probes - after, 3);
    // A hover that shows something (a tip) is drawn with the next frame due.
    mHost.now += 20;
    Send(kEventMouseHover);
    ++mHost.scene;
    mManager->SetDirty();
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, frames + 1);
    EXPECT_EQ(mHost.frameTimes.back(), mHost.now);
}

// A screen changing in a small part frame after frame keeps probing: a
// change the probe let be drawn in part costs less than the whole.
TEST_F(ManagerTest, AScreenChangingInPartEveryFrameKeepsProbing)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    mHost.now = 5000;
    IdleUntil(mHost, mManager, 5500);
    mHost.frameUnchanged = false;
    mHost.framePartial = true;
    const int probes = mHost.probes;
    mHost.frameTimes.clear();
    IdleUntil(mHost, mManager, 6000, [&](uint32_t) { ++mHost.scene; });
    EXPECT_GT(mHost.frameTimes.size(), 35u);
    EXPECT_GE(mHost.probes - probes, static_cast<int>(mHost.frameTimes.size()));
}

// Nothing is known of the picture on screen (nothing presented yet, or the
// last present failed): the frame is drawn.
TEST_F(ManagerTest, AFrameIsDrawnWhileThePictureOnScreenIsUnknown)
{
    mHost.probesOn = true;
    mHost.frameUnchanged = true;
    IdleUntil(mHost, mManager, mHost.now + 500);
    mHost.shownSignature = 0;
    const int frames = mHost.frames;
    IdleUntil(mHost, mManager, mHost.now + 300);
    EXPECT_EQ(mHost.frames, frames + 1);
}

TEST_F(ManagerTest, FailedBeginDrawKeepsTheFrameDue)
{
    mHost.now += 1000;
    mHost.beginOk = false;
    Send(kEventIdle);
    EXPECT_EQ(mHost.begins, 1);
    EXPECT_EQ(mHost.frames, 0);
    EXPECT_TRUE(mManager->IsDirty());
    mHost.beginOk = true;
    mHost.now += 12;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, 1);
    // A frame still drawing, suspended drawing: nothing.
    mManager->SetDirty();
    mHost.now += 12;
    mHost.frameReady = false;
    Send(kEventIdle);
    mHost.frameReady = true;
    mManager->mDrawingSuspended = true;
    Send(kEventIdle);
    EXPECT_EQ(mHost.frames, 1);
    mManager->mDrawingSuspended = false;
    Send(kEventPaint);
    EXPECT_EQ(mHost.frames, 2);
}

TEST_F(ManagerTest, LayersUnderAnOpaqueFullScreenLayerAreNotDrawn)
{
    auto* low = new ProbeLayer("low");
    mManager->PushModal(low);
    auto* cover = new ProbeLayer("cover");
    mManager->PushModal(cover);
    auto* picture = new Probe("picture", TRect(0, 0, 800, 600));
    cover->AddChild(picture, true);
    picture->SetFlags(picture->GetFlags() | kWindowOpaque);
    EXPECT_TRUE(cover->GetFlags() & kWindowOpaque);
    auto* dialog = new ProbeLayer("dialog", TRect(200, 200, 400, 300));
    mManager->PushModal(dialog);

    TakeLog();
    mHost.now += 1000;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"cover:draw", "picture:draw", "dialog:draw"}));
    // The covered base screen is not drawn, so it does not fill either.
    EXPECT_TRUE(mHost.fills.empty());

    // Without the opaque picture everything from the base screen up is drawn.
    picture->SetFlags(picture->GetFlags() & ~kWindowOpaque);
    EXPECT_FALSE(cover->GetFlags() & kWindowOpaque);
    mManager->SetDirty();
    mHost.now += 1000;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"low:draw", "cover:draw", "picture:draw", "dialog:draw"}));
    // Nothing above covers the frame: the base screen clears all of it first,
    // so that no part keeps the last frame's pixels.
    ASSERT_EQ(mHost.fills.size(), 1u);
    EXPECT_EQ(mHost.fills[0].left, 0);
    EXPECT_EQ(mHost.fills[0].top, 0);
    EXPECT_EQ(mHost.fills[0].right, 800);
    EXPECT_EQ(mHost.fills[0].bottom, 600);

    mManager->SetTopModalOnly(true);
    mManager->SetDirty();
    mHost.now += 1000;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"dialog:draw"}));
}

TEST_F(ManagerTest, ALayerPoppedDuringAFrameStopsTheLayerLoop)
{
    auto* low = new ProbeLayer("low");
    mManager->PushModal(low);
    low->AddChild(new PoppingProbe, false);
    auto* top = new ProbeLayer("top");
    mManager->PushModal(top);
    // The prober pops "top" while "low" draws.
    TakeLog();
    mHost.now += 1000;
    Send(kEventIdle);
    Lines log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "top:draw"), 0);
    EXPECT_EQ(mManager->GetTopModal(), low);
}

TEST_F(ManagerTest, BaseScreenFillsWhenItIsTheTopLayer)
{
    mHost.now += 1000;
    Send(kEventIdle);
    ASSERT_EQ(mHost.fills.size(), 1u);
    EXPECT_EQ(mHost.fills[0].right, 800);
    EXPECT_EQ(mHost.fills[0].bottom, 600);
}

TEST_F(ManagerTest, CoveredLayerTasksPauseAndContinueAfterThePop)
{
    SetManualTime(0);
    auto* low = new ProbeLayer("low");
    mManager->PushModal(low);
    auto* w = new Probe("w");
    low->AddChild(w, true);
    w->StartAnimation(16, true, false, false);
    StepManualTime(16);
    Send(kEventIdle);
    EXPECT_EQ(w->mUpdates, 1);
    mManager->PushModal(new ProbeLayer("top"));
    StepManualTime(1000);
    Send(kEventIdle);
    low->UpdateTasks(0);
    EXPECT_EQ(w->mUpdates, 1);
    mManager->DoPopModal("top");
    StepManualTime(15);
    Send(kEventIdle);
    EXPECT_EQ(w->mUpdates, 1);
    StepManualTime(1);
    Send(kEventIdle);
    EXPECT_EQ(w->mUpdates, 2);
}

TEST_F(ManagerTest, ShutdownDeletesLayersOverlaysAndQueuedMessages)
{
    mManager->PushModal(new ProbeLayer("a"));
    mManager->PushModal(new ProbeLayer("b"));
    mManager->AddOverlay(new Probe("overlay"));
    mManager->PostMessage(new TMessage(kGeneric, "pending"));
    delete mManager;
    mManager = nullptr;
    EXPECT_EQ(TWindowManager::Get(), nullptr);
}

namespace
{

class WindowScriptTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mScript = new TWindowScript(nullptr);
        mManager->SetWindowScript(mScript);
    }
    // Runs a chunk; one that returns a function starts it as the script's coroutine.
    void Run(const char* text)
    {
        lua_State* L = mScript->GetState();
        ASSERT_EQ(luaL_loadbuffer(L, text, std::strlen(text), "test"), 0);
        mScript->RunFunction(0, 1);
        lua_settop(L, 0);
    }
    double Global(const char* name)
    {
        lua_State* L = mScript->GetState();
        lua_pushstring(L, name);
        lua_gettable(L, LUA_GLOBALSINDEX);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    TWindowScript* mScript = nullptr;
};

} // namespace

TEST_F(WindowScriptTest, ManagerOwnsTheScriptAndThePlatformListHoldsOnlyAnEntry)
{
    EXPECT_FALSE(mHost.tasks.IsEmpty());
    delete mManager; // deletes the script once, and takes its entry off the list
    mManager = nullptr;
    EXPECT_TRUE(mHost.tasks.IsEmpty());
}

TEST_F(WindowScriptTest, CloseRequestWakesOnlyAWaitingScript)
{
    // Not waiting, with a function left on its stack: nothing runs.
    lua_State* L = mScript->GetState();
    ASSERT_EQ(luaL_loadbuffer(L, "stray = 1", 9, "stray"), 0);
    Send(kEventClose);
    EXPECT_EQ(Global("stray"), 0);
    lua_settop(L, 0);

    Run("return function() coroutine.yield() woke = 1 end");
    ASSERT_TRUE(mScript->IsYielded());
    Send(kEventClose);
    EXPECT_EQ(Global("woke"), 1);
}

TEST_F(WindowScriptTest, SetTopModalOnlyFromScripts)
{
    auto* low = new ProbeLayer("low");
    mManager->PushModal(low);
    mManager->PushModal(new ProbeLayer("top"));
    mScript->DoLuaString("SetTopModalOnly( true )", -1, 0);
    TakeLog();
    mHost.now += 1000;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"top:draw"}));
}

TEST_F(WindowScriptTest, ParentStackFollowsTheTopLayer)
{
    EXPECT_EQ(mScript->GetCurrentParent(), mScreen);
    auto* layer = new ProbeLayer("layer");
    mManager->PushModal(layer);
    EXPECT_EQ(mScript->GetCurrentParent(), layer);
    mManager->PopModal();
    EXPECT_EQ(mScript->GetCurrentParent(), mScreen);
    mManager->PopModal();
    EXPECT_EQ(mScript->GetCurrentParent(), nullptr);
}

namespace
{

// Opens a layer when the mouse leaves it.
class LeavePusher : public Probe
{
public:
    LeavePusher(const char* name, TRect rect) : Probe(name, rect) { mLeaveRemoves = false; }
    bool OnMouseLeave() override
    {
        Probe::OnMouseLeave();
        if (!mPushed)
        {
            mPushed = true;
            TWindowManager::Get()->PushModal(new ProbeLayer("opened"));
        }
        return false;
    }
    bool mPushed = false;
};

class OverlayTest : public ManagerTest
{
protected:
    void TearDown() override
    {
        TPlatform::SetSetting("overlaymouse", "0");
        ManagerTest::TearDown();
    }
};

} // namespace

TEST_F(ManagerTest, MouseOverWalkStopsWhenTheTopLayerChanges)
{
    auto* first = new LeavePusher("first", TRect(0, 0, 10, 10));
    auto* second = new Probe("second", TRect(0, 0, 10, 10));
    mScreen->AddChild(first, false);
    mScreen->AddChild(second, false);
    second->mLeaveRemoves = false;
    mManager->AddMouseOver(second);
    mManager->AddMouseOver(first);
    TakeLog();
    Send(kEventMouseMove, 500, 500);
    // "first" opened a layer on leaving; the push empties the list, telling
    // both, and nothing more of the walk runs.
    EXPECT_EQ(TakeLog(), (Lines{"first:leave", "first:leave", "second:leave"}));
    EXPECT_STREQ(mManager->GetTopModal()->GetName().CStr(), "opened");
    EXPECT_FALSE(mManager->IsMouseOver(second));
    EXPECT_TRUE(mManager->IsMouseOverChanged());
}

TEST_F(OverlayTest, OverlaysDrawAboveTheLayersAndTakeTheMouseWhenAskedTo)
{
    auto* layer = new ProbeLayer("layer");
    mManager->PushModal(layer);
    auto* under = new Probe("under", TRect(0, 0, 100, 100), true);
    layer->AddChild(under, false);
    auto* overlay = new Probe("overlay", TRect(0, 0, 50, 50), true);
    mManager->AddOverlay(overlay);
    TakeLog();
    mHost.now += 1000;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"layer:draw", "under:draw", "overlay:draw"}));

    // Off: overlays take no mouse events.
    Send(kEventLeftDown, 10, 10);
    EXPECT_EQ(TakeLog(), (Lines{"under:down 10,10"}));
    TPlatform::SetSetting("overlaymouse", "1");
    Send(kEventLeftDown, 10, 10);
    EXPECT_EQ(TakeLog(), (Lines{"overlay:down 10,10"}));
    // An overlay is hit wherever its tree has no child at the point. An
    // unhandled left-up is announced by the manager, not the layer.
    overlay->mHandles = false;
    under->mHandles = false;
    Send(kEventLeftUp, 80, 80);
    EXPECT_EQ(TakeLog(), (Lines{"overlay:up 80,80", "under:up 80,80", "layer:message 4 mouse:up"}));
    EXPECT_TRUE(mManager->RemoveOverlay(overlay));
    EXPECT_FALSE(mManager->RemoveOverlay(overlay));
    delete overlay;
}
