// Test host: opens an 800x600 X11 window and starts the game given after the
// options with "-wnd=<window>" added. It prints every WM_USER message the game
// sends ("message <msg> <wParam> <lParam>"); after the first one it sends the
// game a message from a stranger (wParam 13, to be ignored) and one of its own
// (wParam 42), waits two seconds, closes its window and reports how the game ended.
//   qmtesthost <game> [game options...]
#include <X11/Xlib.h>

#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace
{

constexpr long kWmUser = 0x400;

void SendToGame(Display* d, Window game, long wParam, long sender)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = game;
    e.xclient.message_type = XInternAtom(d, "_QM_WM_USER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = kWmUser;
    e.xclient.data.l[1] = wParam;
    e.xclient.data.l[2] = 0;
    e.xclient.data.l[3] = sender;
    XSendEvent(d, game, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 3;
    Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 800, 600, 0, 0, 0);
    XSelectInput(d, host, SubstructureNotifyMask | StructureNotifyMask);
    XMapWindow(d, host);
    XSync(d, False);
    std::printf("host %lx\n", host);
    std::fflush(stdout);

    char wnd[64];
    std::snprintf(wnd, sizeof(wnd), "-wnd=%lx", host);
    std::vector<char*> args;
    args.push_back(argv[1]);
    args.push_back(wnd);
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t game = -1;
    if (posix_spawn(&game, argv[1], nullptr, nullptr, args.data(), environ) != 0)
        return 4;

    Atom atom = XInternAtom(d, "_QM_WM_USER", False);
    bool sent = false;
    auto start = std::chrono::steady_clock::now();
    auto closeAt = start + std::chrono::seconds(60);
    int fd = ConnectionNumber(d);
    while (std::chrono::steady_clock::now() < closeAt)
    {
        while (XPending(d))
        {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.message_type != atom)
                continue;
            std::printf("message %ld %ld %ld\n", e.xclient.data.l[0], e.xclient.data.l[1],
                        e.xclient.data.l[2]);
            std::fflush(stdout);
            if (!sent)
            {
                sent = true;
                Window game = static_cast<Window>(e.xclient.data.l[3]);
                SendToGame(d, game, 13, 0);
                SendToGame(d, game, 42, static_cast<long>(host));
                closeAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            }
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 50000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    XDestroyWindow(d, host);
    XSync(d, False);
    int status = 0;
    waitpid(game, &status, 0);
    std::printf("game ended %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    XCloseDisplay(d);
    return 0;
}
