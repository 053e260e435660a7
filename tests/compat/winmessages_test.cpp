// The message side of the Win32 stand-in: queue order and filters, the late quit,
// key state following the messages taken, dispatch to the class's procedure, and
// SDL input turned into Windows messages.
#include "compat/window/winmessages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Makes a distinct non-null handle from a small number, with no real window behind it: 1 gives
// 0x1001.
HWND FakeWindow(int n)
{
    return reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + n));
}

// Holds what RecordingProc received, in order of arrival. It is global because a window procedure
// is a plain function with no access to the fixture.
std::vector<MSG> gDispatched;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gDispatched.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    // A nonzero result shows that a dispatch or send passes the procedure's own value back; a
    // window without a class gives 0.
    return 7;
}

class WinMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue outlives a single test, so it is emptied both before and after each one.
        compat::ClearMessageQueue();
        gDispatched.clear();
    }
    void TearDown() override { compat::ClearMessageQueue(); }

    // Window n, bound to a class of that name whose procedure records.
    static HWND RecordingWindow(int n, const char* className)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = className;
        // The result is not checked: SdlInput comes through here before each of its tests with the
        // same name, so the class may already be registered.
        RegisterClassA(&wc);
        // The binding also outlives the test, so whoever calls this must later bind the window to
        // nullptr.
        compat::BindWindowClass(FakeWindow(n), className);
        return FakeWindow(n);
    }

    // Takes messages until a peek finds none. Peeking also turns waiting SDL events into messages,
    // so this is what makes pushed input take effect. The wide flag picks the peek variant and
    // with it the form in which characters arrive.
    std::vector<MSG> Drain(bool wide = false)
    {
        std::vector<MSG> out;
        MSG m;
        while (wide ? PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) : PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            out.push_back(m);
        return out;
    }
};

} // namespace

TEST_F(WinMessages, QueueIsFirstInFirstOutAndQuitComesLast)
{
    // The quit is posted first on purpose: it must still come out after both ordinary messages.
    PostQuitMessage(3);
    PostMessageA(FakeWindow(1), WM_USER, 1, 0);
    PostMessageA(FakeWindow(2), WM_USER + 2, 2, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER);
    // Both ordinary messages are still there after the PM_NOREMOVE peek, and the pending quit is
    // not counted.
    EXPECT_EQ(compat::PendingMessageCount(), 2);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[1].wParam, 2u);
    EXPECT_EQ(got[2].message, WM_QUIT);
    EXPECT_EQ(got[2].wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinMessages, FiltersByWindowAndRange)
{
    PostMessageA(FakeWindow(1), WM_KEYDOWN, 'A', 0);
    PostMessageA(FakeWindow(2), WM_USER, 0, 0);
    PostQuitMessage(0);
    MSG m;
    // Takes the second message from behind the first, which must stay queued for the last peek of
    // this test.
    ASSERT_TRUE(PeekMessageA(&m, FakeWindow(2), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    // A quit-only filter skips the key message but finds the quit.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
}

TEST_F(WinMessages, KeyStateFollowsTheMessagesTaken)
{
    PostMessageA(FakeWindow(1), WM_KEYDOWN, VK_SHIFT, 0);
    PostMessageA(FakeWindow(1), WM_KEYUP, VK_SHIFT, 0);
    // Both key messages are queued but neither is taken, so the key still reads as up. Bit 0x8000
    // is the one that means down.
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(WinMessages, DispatchReachesTheClassProcedure)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "winmessages_test_class";
    ASSERT_NE(RegisterClassA(&wc), 0);
    compat::BindWindowClass(FakeWindow(5), "winmessages_test_class");
    EXPECT_EQ(GetWindowProcedure(FakeWindow(5)), &RecordingProc);
    MSG m{FakeWindow(5), WM_USER, 9, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&m), 7);
    // Sending calls the procedure at once, without the queue, so the WM_PAINT lands between the
    // two dispatches, at index 1.
    EXPECT_EQ(SendMessageA(FakeWindow(5), WM_PAINT, 0, 0), 7);
    EXPECT_EQ(DispatchMessageA(&m), 7);
    ASSERT_EQ(gDispatched.size(), 3u);
    EXPECT_EQ(gDispatched[1].message, WM_PAINT);
    // A window without a class gets nothing.
    MSG other{FakeWindow(6), WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&other), 0);
    compat::BindWindowClass(FakeWindow(5), nullptr);
}

TEST_F(WinMessages, CaptureChangesAreSentToTheLosingWindow)
{
    RecordingWindow(7, "winmessages_capture_class");
    SetCapture(FakeWindow(7));
    EXPECT_EQ(GetCapture(), FakeWindow(7));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(gDispatched.size(), 1u);
    EXPECT_EQ(gDispatched[0].message, WM_CAPTURECHANGED);
    // For WM_CAPTURECHANGED, lParam names the window gaining the capture; after a plain release
    // there is none.
    EXPECT_EQ(gDispatched[0].lParam, 0);
    // The notice reached the procedure by being sent, so nothing may be left in the queue.
    EXPECT_EQ(compat::PendingMessageCount(), 0);
    compat::BindWindowClass(FakeWindow(7), nullptr);
}

// The commands of a host that knows the numbers 1 to 10.
bool TenCommands(UINT message, WPARAM wParam)
{
    // Both parts matter: the flood below contains WM_USER with 99 as well as WM_USER + 100 with 1,
    // and neither is a command.
    return message == WM_USER && wParam >= 1 && wParam <= 10;
}

// A host floods the game: its commands are never lost among the junk, come in
// their order, and the queue holds no more host messages than its limit.
TEST_F(WinMessages, AFloodOfHostMessagesKeepsEveryCommandInOrder)
{
    RecordingWindow(11, "winmessages_host_class");
    // The predicate stays installed until it is replaced, hence the reset to nullptr at the end of
    // the test.
    compat::SetHostCommandTest(TenCommands);
    // Posted the ordinary way and before any host message, so it must survive the flood and still
    // come out first.
    PostMessageA(FakeWindow(11), WM_KEYDOWN, 'A', 0);
    compat::PostHostMessage(WM_USER, 4, 0);
    for (int i = 0; i < 70000; ++i)
        compat::PostHostMessage(WM_USER, 99, 0);
    compat::PostHostMessage(WM_USER, 5, 0);
    for (int i = 0; i < 30000; ++i)
        compat::PostHostMessage(WM_USER + 100, 1, 0);
    compat::PostHostMessage(WM_USER, 7, 0);
    // 100003 host messages went in, three of them commands; the excess must have been dropped from
    // the junk.
    EXPECT_EQ(compat::PendingHostMessageCount(), compat::kHostMessageLimit);

    std::vector<WPARAM> commands;
    int others = 0;
    for (const MSG& m : Drain())
    {
        if (TenCommands(m.message, m.wParam))
            commands.push_back(m.wParam);
        else if (m.message == WM_KEYDOWN)
            EXPECT_EQ(others, 0) << "the key came after host messages posted later";
        else
            ++others;
    }
    EXPECT_EQ(commands, (std::vector<WPARAM>{4, 5, 7}));
    // The three commands count towards the limit too, so junk fills just the remaining places.
    EXPECT_EQ(others, compat::kHostMessageLimit - 3);
    EXPECT_EQ(compat::PendingHostMessageCount(), 0);

    // Up to the limit nothing is dropped; one more drops the oldest junk.
    for (int i = 0; i < compat::kHostMessageLimit; ++i)
        compat::PostHostMessage(WM_USER, i == 0 ? 99 : 3, 0);
    // The queue is now exactly full: one junk 99 at the front, then commands with the value 3.
    EXPECT_EQ(compat::PendingHostMessageCount(), compat::kHostMessageLimit);
    compat::PostHostMessage(WM_USER, 2, 0);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), static_cast<size_t>(compat::kHostMessageLimit));
    // The 99 made room for the new command, so the front is now a 3 and the 2 stands at the back.
    EXPECT_EQ(got.front().wParam, 3u);
    EXPECT_EQ(got.back().wParam, 2u);

    compat::SetHostCommandTest(nullptr);
    compat::BindWindowClass(FakeWindow(11), nullptr);
}

// Feeds synthetic SDL events to the message queue. Tests push events, call Drain to have them
// translated, then compare the messages returned with what gDispatched recorded as sent straight
// to window 9.
class SdlInput : public WinMessages
{
protected:
    void SetUp() override
    {
        WinMessages::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        RecordingWindow(9, "winmessages_input_class");
        // Starting the video subsystem can queue events of its own, which would otherwise show up
        // among a test's messages.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Each test starts with a window that has not got the focus.
        SDL_Event lost{};
        lost.type = SDL_WINDOWEVENT;
        lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&lost);
        // The focus loss takes effect when the event is pumped, not when it is pushed. Records are
        // cleared after that, so that nothing it caused is counted by the test.
        Drain();
        gDispatched.clear();
    }
    void TearDown() override
    {
        compat::BindWindowClass(FakeWindow(9), nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The base teardown runs last, to clear whatever is still queued once the window and SDL
        // are gone.
        WinMessages::TearDown();
    }
    static void Key(SDL_Scancode sc, bool down, Uint16 mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        // The key symbol follows the current keyboard layout, while the scancode names the
        // physical key.
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void Text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event holds its text in a small fixed array; longer text would be cut to fit.
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        SDL_PushEvent(&e);
    }
};

// Backspace and Return yield their characters from the key press itself, whereas 'a' comes from
// the separate text event. The exact count of eight proves that pressing A adds no second
// character and that Insert gives none.
TEST_F(SdlInput, KeysBecomeKeyAndCharacterMessages)
{
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_A, true);
    Text("a");
    Key(SDL_SCANCODE_INSERT, true);
    std::vector<MSG> got = Drain();
    struct Want
    {
        UINT message;
        WPARAM wParam;
    } want[] = {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8},      {WM_KEYUP, VK_BACK}, {WM_KEYDOWN, VK_RETURN},
                {WM_CHAR, 13},         {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},      {WM_KEYDOWN, VK_INSERT}};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
    }
    // Insert is an extended key. The KF_ flags describe the high word of lParam, hence the shift
    // by 16.
    EXPECT_EQ(got[7].lParam & (KF_EXTENDED << 16), KF_EXTENDED << 16);
}

TEST_F(SdlInput, AltCombinationsAreSystemKeysWithoutCharacters)
{
    Key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    Key(SDL_SCANCODE_LALT, false);
    Key(SDL_SCANCODE_F10, true);
    std::vector<MSG> got = Drain();
    // Five key events give five messages, so Alt+Return produced no WM_CHAR.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_NE(got[1].lParam & (KF_ALTDOWN << 16), 0);
    EXPECT_EQ(got[2].message, WM_SYSKEYUP);
    EXPECT_EQ(got[4].message, WM_SYSKEYDOWN);
    // F10 is a system key even without Alt, so its message type is the same but the Alt flag must
    // be clear.
    EXPECT_EQ(got[4].lParam & (KF_ALTDOWN << 16), 0);
}

TEST_F(SdlInput, CtrlLetterGivesItsControlCharacter)
{
    Key(SDL_SCANCODE_C, true, KMOD_LCTRL);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message, WM_CHAR);
    // C is the third letter, so Ctrl+C gives 3. No text event was pushed; the character comes from
    // the key press alone.
    EXPECT_EQ(got[1].wParam, 3u);
}

TEST_F(SdlInput, CharactersBeyondSixteenBitsAreSurrogatePairsWhenWide)
{
    Text("\xF0\x9F\x98\x80\xC3\xA9"); // U+1F600, U+00E9
    std::vector<MSG> wide = Drain(true);
    ASSERT_EQ(wide.size(), 3u);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D; its
    // lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(wide[0].wParam, 0xD83Du);
    EXPECT_EQ(wide[1].wParam, 0xDE00u);
    EXPECT_EQ(wide[2].wParam, 0xE9u);
    // The first drain used up the text, so it is pushed again for the narrow reading.
    Text("\xF0\x9F\x98\x80\xC3\xA9");
    std::vector<MSG> narrow = Drain(false);
    // The emoji becomes a single '?', not one for each surrogate half, while U+00E9 still fits in
    // one byte.
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0].wParam, static_cast<WPARAM>('?'));
    EXPECT_EQ(narrow[1].wParam, 0xE9u);
}

TEST_F(SdlInput, MouseButtonsWheelAndClose)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before reuse to keep the button's fields out of the
    // next event.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_RBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 20);
    EXPECT_EQ(got[1].message, WM_MOUSEWHEEL);
    // Scrolling by -1 must keep its sign, which means the delta has to be read as a signed value.
    EXPECT_LT(GET_WHEEL_DELTA_WPARAM(got[1].wParam), 0);
    EXPECT_EQ(got[2].message, WM_CLOSE);
    // The press on the inactive window was preceded by a mouse-activate, sent.
    ASSERT_FALSE(gDispatched.empty());
    EXPECT_EQ(gDispatched[0].message, WM_MOUSEACTIVATE);
}

// Where nothing gives the window the focus (no window manager), the click into
// it activates it: only the first press comes with a mouse-activate.
TEST_F(SdlInput, AClickActivatesTheWindowItFalls)
{
    auto press = [](Uint32 type)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 5;
        e.button.y = 6;
        SDL_PushEvent(&e);
    };
    auto activations = []
    {
        // The records are not cleared during this test, so this is a running total: 1 after the
        // first click, still 1 after the second, 2 after the focus is lost.
        return std::count_if(gDispatched.begin(), gDispatched.end(),
                             [](const MSG& m) { return m.message == WM_MOUSEACTIVATE; });
    };
    press(SDL_MOUSEBUTTONDOWN);
    press(SDL_MOUSEBUTTONUP);
    EXPECT_EQ(Drain().size(), 2u);
    EXPECT_EQ(activations(), 1);
    // The second click comes at least 150 ms after the first and must still find the window
    // active.
    SDL_Delay(150);
    press(SDL_MOUSEBUTTONDOWN);
    press(SDL_MOUSEBUTTONUP);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(activations(), 1);

    // Losing the focus makes the next click an activating one again.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    press(SDL_MOUSEBUTTONDOWN);
    Drain();
    EXPECT_EQ(activations(), 2);
    SDL_PushEvent(&lost);
    Drain();
}

// The focus the activating click asked for arrives after it; neither that focus
// nor the click itself makes the next press (a double click's second) activate
// the window again.
TEST_F(SdlInput, TheFocusAClickGaveMakesNoSecondActivatingClick)
{
    auto push = [](Uint32 type, Uint8 windowEvent)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        if (type == SDL_WINDOWEVENT)
            e.window.event = windowEvent;
        SDL_PushEvent(&e);
    };
    auto activations = []
    {
        return std::count_if(gDispatched.begin(), gDispatched.end(),
                             [](const MSG& m) { return m.message == WM_MOUSEACTIVATE; });
    };
    // The expected count is the same in both passes: one activation for two presses, whether or
    // not a focus event comes between them.
    for (bool focusArrives : {false, true})
    {
        SCOPED_TRACE(focusArrives ? "focus arrives between the clicks" : "clicks only");
        push(SDL_MOUSEBUTTONDOWN, 0);
        push(SDL_MOUSEBUTTONUP, 0);
        if (focusArrives)
            push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
        push(SDL_MOUSEBUTTONDOWN, 0);
        push(SDL_MOUSEBUTTONUP, 0);
        // All the events are queued before this single drain, so their order in the SDL queue
        // alone decides what the second press finds.
        Drain();
        EXPECT_EQ(activations(), 1);
        // Makes the window inactive again for the next pass; without this and the clearing below,
        // its count would depend on the pass before.
        push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
        Drain();
        gDispatched.clear();
    }
}
