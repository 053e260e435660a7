// The event source: messages fed into the stand-in's queue come out as the
// engine's events, in the order of priority of the pending flags.
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "online/hostmessaging.h"
#include "base/log.h"
#include "app/tgamestate.h"
#include "app/tgamestatehandler.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "win32/tplatformwin32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/platformaccess.h"

namespace
{

class GetEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        compat::ClearMessageQueue();
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        mWin = PlatformObjectOf(mPlatform);
        // The first fetch waits 500 ms; take it here once.
        TPlatformEvent e;
        auto start = std::chrono::steady_clock::now();
        mPlatform->GetEvent(&e);
        mFirstCall = std::chrono::steady_clock::now() - start;
        compat::ClearMessageQueue();
    }
    void TearDown() override
    {
        DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
    }

    TPlatformEvent Next()
    {
        TPlatformEvent e;
        mPlatform->GetEvent(&e);
        return e;
    }
    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        PostMessageA(mWin->GetWindow(), message, wParam, lParam);
    }
    static void Expect(const TPlatformEvent& e, int type, int param = 0, int modifiers = 0)
    {
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.param, param);
        EXPECT_EQ(e.modifiers, modifiers);
    }

    TPlatform* mPlatform = nullptr;
    TPlatformWin32* mWin = nullptr;
    std::chrono::steady_clock::duration mFirstCall{};
};

class PausingHandler : public TGameStateHandler
{
public:
    bool HandleEvent(const char*, const char*) override { return false; }
    bool QueryPaused() override { return mPolls++ < 3; }
    int mPolls = 0;
};

// Records the host commands the window passes on, and holds the game paused
// until the command 5 comes, counting how often it is asked and how often a
// message was still waiting when it was.
class CommandHandler : public TGameStateHandler
{
public:
    bool HandleEvent(const char* key, const char* value) override
    {
        if (std::string(key) == "windowmessage")
            commands.push_back(value);
        return false;
    }
    bool QueryPaused() override
    {
        ++polls;
        MSG waiting;
        if (PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE))
            ++pollsWithMessagesWaiting;
        return holdUntilResumed && std::find(commands.begin(), commands.end(), "5") == commands.end();
    }
    bool holdUntilResumed = false;
    std::vector<std::string> commands;
    int polls = 0;
    int pollsWithMessagesWaiting = 0;
};

// Holds the game paused for `hold` looks; on the 50th the window `leaving`
// (when set) goes the way `leave` makes it go.
class TLeavingPause : public TGameStateHandler
{
public:
    explicit TLeavingPause(std::function<void(HWND)> leave) : mLeave(std::move(leave)) {}
    bool HandleEvent(const char*, const char*) override { return false; }
    bool QueryPaused() override
    {
        if (++polls == 50 && leaving)
            mLeave(leaving);
        return polls <= hold;
    }
    int polls = 0;
    int hold = 0;
    HWND leaving = nullptr;

private:
    std::function<void(HWND)> mLeave;
};

} // namespace

TEST_F(GetEventTest, FirstCallAnnouncesTheGameAndTakesHalfASecond)
{
    EXPECT_GE(mFirstCall, std::chrono::milliseconds(500));
    EXPECT_STREQ(TGameState::Get()->GetState("loadbroadcast").CStr(), "0");
    EXPECT_STREQ(TGameState::Get()->GetState("sessionready").CStr(), "0");
}

TEST_F(GetEventTest, IdleWithoutMessagesQuitAfterTheQuitRequest)
{
    Expect(Next(), kEventIdle);
    mPlatform->Quit(0);
    Expect(Next(), kEventQuit);
}

TEST_F(GetEventTest, KeysAndCharacters)
{
    Post(WM_KEYDOWN, VK_INSERT, KF_EXTENDED << 16);
    Expect(Next(), kEventNone); // Insert alone gives nothing
    Post(WM_KEYDOWN, VK_SHIFT);
    Post(WM_KEYDOWN, VK_INSERT, KF_EXTENDED << 16);
    Post(WM_KEYUP, VK_SHIFT);
    Expect(Next(), kEventKeyDown, VK_SHIFT, kModShift);
    Expect(Next(), kEventKeyDown, -124, kModShift | kModExtended);
    Expect(Next(), kEventKeyUp, VK_SHIFT);

    struct Case
    {
        int vk;
        int code;
    } keys[] = {{VK_UP, -128},      {VK_DOWN, -127},   {VK_LEFT, -126}, {VK_RIGHT, -125},
                {VK_PRIOR, -123},   {VK_NEXT, -122},   {VK_DELETE, -1}, {VK_NUMPAD0 + 7, '7'},
                {VK_SEPARATOR, 10}, {VK_OEM_PLUS, 43}, {VK_OEM_7, 39},  {'A', 'A'},
                {VK_RETURN, 13}};
    for (const Case& c : keys)
    {
        Post(WM_KEYDOWN, static_cast<WPARAM>(c.vk));
        TPlatformEvent e = Next();
        EXPECT_EQ(e.type, kEventKeyDown) << c.vk;
        EXPECT_EQ(e.param, c.code) << c.vk;
    }

    Post(WM_CHAR, 8);
    Post(WM_CHAR, 13);
    Expect(Next(), kEventChar, 8);
    Expect(Next(), kEventChar, 13);
}

TEST_F(GetEventTest, WideCharactersComeAsCodePoints)
{
    PlatformState(mWin).Unicode() = true;
    Post(WM_CHAR, 0xD83D);
    Post(WM_CHAR, 0xDE00);
    Post(WM_CHAR, 0xDC01); // a stray low surrogate
    Post(WM_CHAR, 0xE9);
    Expect(Next(), kEventNone);
    Expect(Next(), kEventUnicodeChar, 0x1F600);
    Expect(Next(), kEventNone);
    Expect(Next(), kEventUnicodeChar, 0xE9);
}

TEST_F(GetEventTest, AltCombinations)
{
    Post(WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN << 16);
    Expect(Next(), kEventFullscreenToggle, 0);
    Post(WM_SYSKEYDOWN, VK_F1, KF_ALTDOWN << 16);
    Expect(Next(), kEventNone);
    Post(WM_SYSKEYDOWN, 'X', KF_ALTDOWN << 16);
    Expect(Next(), kEventKeyDown, 'X', kModAlt);
    Post(WM_SYSKEYUP, 'X', KF_ALTDOWN << 16);
    Expect(Next(), kEventNone);
    Post(WM_SYSKEYDOWN, VK_F10);
    Expect(Next(), kEventKeyDown, VK_F10);
    // In ActiveX mode without "-pq=" Alt+Enter does nothing.
    PlatformState(mWin).ActiveX() = true;
    Post(WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN << 16);
    Expect(Next(), kEventNone);
}

TEST_F(GetEventTest, MouseButtonsWheelHoverAndTheActivatingClick)
{
    Post(WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(3, 4));
    TPlatformEvent e = Next();
    Expect(e, kEventLeftDown, 0, kModShift);
    EXPECT_EQ(e.x, 3);
    EXPECT_EQ(e.y, 4);
    Post(WM_LBUTTONUP, 0);
    Expect(Next(), kEventLeftUp);
    Post(WM_RBUTTONDOWN, MK_CONTROL);
    Expect(Next(), kEventMouseButton, 1, kModCtrl);
    Post(WM_MBUTTONUP, 0);
    Expect(Next(), kEventMouseButton, 2);
    Post(WM_XBUTTONDOWN, static_cast<WPARAM>(XBUTTON2) << 16);
    Expect(Next(), kEventMouseButton, 5);
    Post(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16);
    Expect(Next(), kEventMouseButton, 7);
    Post(WM_MOUSEHOVER, 0, MAKELPARAM(8, 9));
    Expect(Next(), kEventMouseHover);

    // A click that activated the window is swallowed, and so is its release;
    // a click 400 ms or more after it is delivered.
    PlatformState(mWin).ActivationClick() = true;
    PlatformState(mWin).ActivationClickTime() = mPlatform->GetTime();
    Post(WM_LBUTTONDOWN, 0);
    Post(WM_LBUTTONUP, 0);
    Expect(Next(), kEventNone);
    Expect(Next(), kEventNone);
    EXPECT_FALSE(PlatformState(mWin).ActivationClick());
    PlatformState(mWin).ActivationClick() = true;
    PlatformState(mWin).ActivationClickTime() = mPlatform->GetTime() - 400;
    Post(WM_LBUTTONDOWN, 0);
    Expect(Next(), kEventLeftDown);
}

// The guard after the activating click lasts 400 ms: a press, release or wheel
// 399 ms after it is swallowed, one 400 ms or later is delivered.
TEST_F(GetEventTest, TheActivatingClicksGuardEndsAt400Milliseconds)
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        uint32_t age;
        int type; // kEventNone when swallowed
    } cases[] = {
        {WM_LBUTTONDOWN, 0, 0, kEventNone},
        {WM_LBUTTONDOWN, 0, 399, kEventNone},
        {WM_LBUTTONUP, 0, 399, kEventNone},
        {WM_RBUTTONDOWN, 0, 399, kEventNone},
        {WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 399, kEventNone},
        {WM_LBUTTONDOWN, 0, 400, kEventLeftDown},
        {WM_LBUTTONUP, 0, 400, kEventLeftUp},
        {WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 400, kEventMouseButton},
        {WM_LBUTTONDOWN, 0, 5000, kEventLeftDown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.message) + " after " + std::to_string(c.age) + " ms");
        // A swallowed case counts only when the clock did not move while the
        // message was taken (that would have made it older); a busy machine
        // gets further tries.
        bool timed = false;
        for (int attempt = 0; attempt < 200 && !timed; ++attempt)
        {
            PlatformState(mWin).ActivationClick() = true;
            uint32_t before = mPlatform->GetTime();
            PlatformState(mWin).ActivationClickTime() = before - c.age;
            Post(c.message, c.wParam);
            TPlatformEvent e = Next();
            timed = c.type != kEventNone || mPlatform->GetTime() == before;
            if (timed)
            {
                EXPECT_EQ(e.type, c.type);
            }
        }
        EXPECT_TRUE(timed);
        compat::ClearMessageQueue();
    }
}

TEST_F(GetEventTest, PendingFlagsComeFirstInTheirOrder)
{
    Post(WM_KEYDOWN, 'A');
    PlatformState(mWin).MouseLeft() = true;
    PlatformState(mWin).CloseRequested() = true;
    PlatformState(mWin).AppActivationChanged() = true;
    PlatformState(mWin).PaintPending() = true;
    PlatformState(mWin).RenderTargetDropped() = true;
    PlatformState(mWin).ActivationChanged() = true;
    Expect(Next(), kEventActivate, 1);
    Expect(Next(), kEventRenderTargetsDropped);
    Expect(Next(), kEventPaint);
    Expect(Next(), kEventActivate, 1);
    Expect(Next(), kEventClose);
    Expect(Next(), kEventMouseLeave);
    Expect(Next(), kEventKeyDown, 'A');
    Expect(Next(), kEventIdle);
}

TEST_F(GetEventTest, PausedHostHoldsTheLoop)
{
    auto* h = new PausingHandler;
    TGameState::AddHandler(h);
    Post(WM_KEYDOWN, 'B');
    // The key is dispatched during the pause; afterwards the loop goes on idle.
    Expect(Next(), kEventIdle);
    EXPECT_EQ(h->mPolls, 4);
}

// A host that paused the game and then went away: the paused loop notices and
// the game quits, as it does while playing, instead of waiting for a command
// that will never come.
TEST_F(GetEventTest, AGamePausedByItsHostQuitsWhenTheHostWindowGoesAway)
{
    HWND host = CreateWindowExA(0, "Host", "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(IsWindow(host));
    mWin->SetHostWindow(host);
    SetDrovelHostMode(true);
    // Paused for the first 200 looks, then let go; the host may leave on the
    // 50th look.
    class LongPause : public TGameStateHandler
    {
    public:
        bool HandleEvent(const char*, const char*) override { return false; }
        bool QueryPaused() override
        {
            if (++polls == 50 && leaving)
                DestroyWindow(leaving);
            return polls <= 200;
        }
        int polls = 0;
        HWND leaving = nullptr;
    };
    auto* h = new LongPause;
    TGameState::AddHandler(h);
    EXPECT_EQ(Next().type, kEventIdle); // the host stays: the pause runs its course
    EXPECT_EQ(h->polls, 201);

    h->polls = 0;
    h->leaving = host;
    EXPECT_EQ(Next().type, kEventQuit);
    EXPECT_EQ(h->polls, 50);
    SetDrovelHostMode(false);
}

// A hosted game lives inside its host's window whatever the hosting mode, a
// plain "-wnd=" as well as a page taking call texts: when that window goes away
// the game quits, playing or held paused by a handler (a plug-in may hold it).
TEST_F(GetEventTest, AHostedGameQuitsWhenItsHostWindowGoesAwayInEveryMode)
{
    auto* pause = new TLeavingPause(DestroyWindow);
    TGameState::AddHandler(pause);
    for (bool vosk : {false, true})
    {
        if (vosk)
            InstallVoskHandler();
        for (bool paused : {false, true})
        {
            HWND host = CreateWindowExA(0, "Host", "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                        nullptr, nullptr, nullptr);
            ASSERT_TRUE(IsWindow(host));
            mWin->SetHostWindow(host);
            EXPECT_EQ(Next().type, kEventIdle) << "vosk " << vosk << " paused " << paused;
            pause->polls = 0;
            pause->hold = paused ? 200 : 0;
            pause->leaving = paused ? host : nullptr;
            if (!paused)
                DestroyWindow(host);
            EXPECT_EQ(Next().type, kEventQuit) << "vosk " << vosk << " paused " << paused;
            if (paused)
            {
                EXPECT_EQ(pause->polls, 50) << "vosk " << vosk;
            }
        }
    }
    ResetHostState();
}

// Inside its host's window the game's own window can be destroyed alone (by the
// host or any other program of the display) while the host's window stays: the
// game quits as it does when the host goes, in every mode, playing or held
// paused by a handler, and its window's record can still be let go of.
TEST_F(GetEventTest, AHostedGameQuitsWhenItsOwnWindowIsDestroyedInEveryMode)
{
    auto* pause = new TLeavingPause(compat::test::DestroyWindowOutside);
    TGameState::AddHandler(pause);
    for (const char* mode : {"-wnd=", "-vosk", "-drovel"})
    {
        if (std::string(mode) == "-vosk")
            InstallVoskHandler();
        SetDrovelHostMode(std::string(mode) == "-drovel");
        for (bool paused : {false, true})
        {
            SCOPED_TRACE(std::string(mode) + (paused ? " paused" : " playing"));
            HWND host = CreateWindowExA(0, "Host", "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                        nullptr, nullptr, nullptr);
            mWin->SetHostWindow(host);
            pause->hold = 0;
            pause->leaving = nullptr;
            mPlatform->CreateAppWindow();
            HWND own = mWin->GetWindow();
            ASSERT_TRUE(IsWindow(own));
            // What making the window announced (its activation) comes first.
            int type = kEventNone;
            for (int i = 0; i < 10 && type != kEventIdle; ++i)
                type = Next().type;
            ASSERT_EQ(type, kEventIdle);
            pause->polls = 0;
            pause->hold = paused ? 200 : 0;
            pause->leaving = paused ? own : nullptr;
            if (!paused)
                compat::test::DestroyWindowOutside(own);
            EXPECT_EQ(Next().type, kEventQuit);
            if (paused)
            {
                EXPECT_EQ(pause->polls, 50);
            }
            EXPECT_TRUE(IsWindow(host));
            EXPECT_FALSE(IsWindow(own));
            EXPECT_TRUE(DestroyWindow(own));
            PlatformState(mWin).Window() = nullptr;
            DestroyWindow(host);
        }
    }
    SetDrovelHostMode(false);
    ResetHostState();
}

TEST_F(GetEventTest, HostCommandsBeyondThirtyTwoBitsAreIgnored)
{
    // Host commands reach the game through its window's procedure.
    mPlatform->CreateAppWindow();
    ASSERT_NE(mWin->GetWindow(), nullptr);
    auto* h = new CommandHandler;
    TGameState::AddHandler(h);
    for (WPARAM w :
         {WPARAM{5}, WPARAM{0}, WPARAM{0x7fffffff}, WPARAM{0x80000000}, WPARAM{0x100000005}, ~WPARAM{0}})
        SendMessageA(mWin->GetWindow(), WM_USER, w, 0);
    EXPECT_EQ(h->commands, (std::vector<std::string>{"5", "0", "2147483647"}));
}

TEST_F(GetEventTest, EachWakeOfAHostPauseHandlesEveryWaitingMessage)
{
    mPlatform->CreateAppWindow();
    ASSERT_NE(mWin->GetWindow(), nullptr);
    auto* h = new CommandHandler;
    h->holdUntilResumed = true;
    TGameState::AddHandler(h);
    for (int i = 0; i < 200; ++i)
        Post(WM_USER, 99);
    Post(WM_USER, 5);
    Post(WM_KEYDOWN, 'B');
    Next();
    // Asked once before the wait and once after the wake that took all of them.
    EXPECT_EQ(h->commands.size(), 201u);
    EXPECT_EQ(h->polls, 2);
    EXPECT_EQ(h->pollsWithMessagesWaiting, 1);
}

TEST_F(GetEventTest, HostPausesAreNotCountedByTheEngineClock)
{
    InstallVoskHandler();
    uint32_t before = mPlatform->GetTime();
    auto wallBefore = std::chrono::steady_clock::now();
    TGameState::Get()->SetState("windowmessage", 4); // the page pauses the game
    EXPECT_TRUE(TGameState::Get()->QueryPaused());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TGameState::Get()->SetState("windowmessage", 5); // and resumes it
    EXPECT_FALSE(TGameState::Get()->QueryPaused());
    uint32_t engine = mPlatform->GetTime() - before;
    auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallBefore);
    EXPECT_GE(wall.count(), 300);
    EXPECT_LT(engine + 250, static_cast<uint32_t>(wall.count()));
}

TEST_F(GetEventTest, PlatformReactsToSettingsOnceTheFacadeExists)
{
    TPlatform::SetSetting("memorymax", "5000");
    EXPECT_EQ(GetMemoryMax(), 5000);
    TPlatform::SetSetting("viewportscale", "1.5");
    EXPECT_FLOAT_EQ(PlatformState(mWin).ViewportScaleX(), 1.5f);
    float scale = 0;
    EXPECT_FALSE(mWin->GetViewportScale(&scale));
    EXPECT_FLOAT_EQ(scale, 1.5f);
    // An empty setting is returned as stored, not as the default.
    TPlatform::SetSetting("emptykey", "");
    EXPECT_STREQ(TPlatform::GetSetting("emptykey", "default").CStr(), "");
    EXPECT_FALSE(GetSettingBool("emptykey"));
    TPlatform::SetSetting("onekey", "2");
    EXPECT_TRUE(GetSettingBool("onekey"));
    TPlatform::SetSetting("textkey", "abc");
    EXPECT_FALSE(GetSettingBool("textkey"));
}

TEST_F(GetEventTest, HiddenMouseKeepsTheSoftwareCursorOnly)
{
    mPlatform->ShowMouse(false);
    mPlatform->SetCursor(nullptr, 3, 4, false);
    EXPECT_EQ(PlatformState(mWin).SoftwareHotSpot()[0], 3);
    EXPECT_EQ(PlatformState(mWin).SoftwareHotSpot()[1], 4);
    // The system cursor image is loaded only when a cursor is shown.
    EXPECT_EQ(PlatformState(mWin).SystemCursorImage(), nullptr);
}
