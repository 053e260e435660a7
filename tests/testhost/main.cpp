// Test host: opens an 800x600 X11 window and starts the game given after the
// options with "-wnd=<window>" added. It prints every WM_USER message the game
// sends ("message <msg> <wParam> <lParam>"); after the first one it sends the
// game a message from a stranger (wParam 13, to be ignored) and one of its own
// (wParam 42), waits two seconds, closes its window and reports how the game ended.
//   qmtesthost <game> [game options...]
// With "--texts" first, it is a page taking call texts instead: the game's
// messages are joined, eight bytes each, into texts printed as "text <text>";
// once "SessionReady(" has come it sends command 5 (resume), and once the game
// has printed "windowmessage 5" (its output passes through the host) it closes
// its window and ends the game.
//   qmtesthost --texts [--flood=N] <game> [game options...]
// With "--flood=N" the page sends N messages that are no command (wParam 99)
// just before the resume.
// With "--leave-paused" first, the page pauses the game (command 4) as soon as
// its window is inside the host's, and once the game has shown it is running
// (its first text, or its report "windowmessage 4" when it posts none) closes
// its window a second later without resuming it. With "--leave-playing" it sends
// command 5 (resume) instead and closes its window a second after the game has
// reported "windowmessage 5", so the game is playing when its host goes. Either
// way it reports "game ended <status>" once the game has ended by itself, or
// "game still running" (and stops it) when it has not within ten seconds.
// With "--destroy-game" after either, the page destroys the game's window inside
// its own instead of closing its own ("game window destroyed"), as a page may;
// its own window stays until the game has ended. Both ways it then reports how
// long the game took to end ("ended after <ms> ms").
//   qmtesthost --leave-paused|--leave-playing [--destroy-game] <game> [game options...]
#include <X11/Xlib.h>

#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Appends a message's eight bytes (little-endian wParam, then lParam) to the
// text being built; true when its terminating zero came with them.
bool AppendPiece(std::string& text, long wParam, long lParam)
{
    unsigned long words[2] = {static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam)};
    for (unsigned long w : words)
    {
        for (int i = 0; i < 4; ++i)
        {
            char c = static_cast<char>((w >> (8 * i)) & 0xff);
            if (c == 0)
                return true;
            text += c;
        }
    }
    return false;
}

// Starts the game with "-wnd=" and the given options, its standard output into
// a pipe whose reading end is returned in `out`; -1 when it cannot start.
pid_t SpawnGame(Window host, int argc, char** argv, int* out)
{
    char wnd[64];
    std::snprintf(wnd, sizeof(wnd), "-wnd=%lx", host);
    std::vector<char*> args;
    args.push_back(argv[0]);
    args.push_back(wnd);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t game = -1;
    int rc = posix_spawn(&game, argv[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        return -1;
    }
    *out = fds[0];
    return game;
}

// Passes what the game printed on to our output; false once it has ended.
bool PassOutput(int fd)
{
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0)
        return false;
    std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
    return true;
}

// The game's window inside the host's, 0 while there is none.
Window ChildWindow(Display* d, Window host)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, host, &root, &parent, &children, &count))
        return 0;
    Window child = count > 0 ? children[0] : 0;
    if (children)
        XFree(children);
    return child;
}

// The "--leave-paused" and "--leave-playing" pages: see the top of the file.
int RunLeavingPage(Display* d, Window host, int argc, char** argv, bool playing, bool destroyGame)
{
    int out = -1;
    pid_t game = SpawnGame(host, argc, argv, &out);
    if (game < 0)
        return 4;
    const long command = playing ? 5 : 4;
    const std::string report = "windowmessage " + std::to_string(command) + "\n";
    Atom atom = XInternAtom(d, "_QM_WM_USER", False);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Window gameWindow = 0;
    bool sent = false, running = false, gameOutput = true;
    std::string output;
    while (!running && gameOutput && std::chrono::steady_clock::now() < until)
    {
        while (XPending(d))
        {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.message_type != atom || e.xclient.data.l[0] != kWmUser)
                continue;
            // A game that posts is running its loop; it may be paused by its own texts.
            if (!gameWindow)
                gameWindow = static_cast<Window>(e.xclient.data.l[3]);
            if (!playing)
                running = true;
        }
        if (!gameWindow)
            gameWindow = ChildWindow(d, host);
        if (gameWindow && !sent)
        {
            SendToGame(d, gameWindow, command, static_cast<long>(host));
            sent = true;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(out, &set);
        timeval tv{0, 50000};
        if (select(out + 1, &set, nullptr, nullptr, &tv) > 0)
        {
            char buf[4096];
            ssize_t n = read(out, buf, sizeof(buf));
            gameOutput = n > 0;
            if (n > 0)
            {
                std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
                std::fflush(stdout);
                output.append(buf, static_cast<size_t>(n));
            }
        }
        running = running || (sent && output.find(report) != std::string::npos);
    }
    // The game takes the command, then the page goes without a word, or takes
    // the game's window away and stays.
    sleep(1);
    if (destroyGame)
    {
        if (!gameWindow)
            gameWindow = ChildWindow(d, host);
        XDestroyWindow(d, gameWindow);
        XSync(d, False);
        std::printf("game window destroyed\n");
        std::fflush(stdout);
    }
    else
    {
        XDestroyWindow(d, host);
        XSync(d, False);
    }
    auto gone = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i)
    {
        ended = waitpid(game, &status, WNOHANG) == game;
        if (!ended)
            usleep(5000);
    }
    auto took = std::chrono::steady_clock::now() - gone;
    // Once the game has ended its output is read to its end.
    while (ended && PassOutput(out))
    {
    }
    if (ended)
    {
        std::printf("game ended %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::printf(
            "ended after %lld ms\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    else
    {
        std::printf("game still running\n");
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    close(out);
    if (destroyGame)
        XDestroyWindow(d, host);
    XCloseDisplay(d);
    return 0;
}

// The "--texts" page: see the top of the file.
int RunTextPage(Display* d, Window host, int argc, char** argv, long flood)
{
    int gameOut = -1;
    pid_t game = SpawnGame(host, argc, argv, &gameOut);
    if (game < 0)
        return 4;

    Atom atom = XInternAtom(d, "_QM_WM_USER", False);
    std::string text, output;
    bool resumeSent = false, resumed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int xfd = ConnectionNumber(d);
    while (!resumed && std::chrono::steady_clock::now() < until)
    {
        while (XPending(d))
        {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.message_type != atom || e.xclient.data.l[0] != kWmUser)
                continue;
            if (!AppendPiece(text, e.xclient.data.l[1], e.xclient.data.l[2]))
                continue;
            std::printf("text %s\n", text.c_str());
            std::fflush(stdout);
            if (!resumeSent && text.rfind("SessionReady(", 0) == 0)
            {
                resumeSent = true;
                for (long i = 0; i < flood; ++i)
                    SendToGame(d, static_cast<Window>(e.xclient.data.l[3]), 99, static_cast<long>(host));
                SendToGame(d, static_cast<Window>(e.xclient.data.l[3]), 5, static_cast<long>(host));
            }
            text.clear();
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(xfd, &set);
        FD_SET(gameOut, &set);
        timeval tv{0, 50000};
        if (select((xfd > gameOut ? xfd : gameOut) + 1, &set, nullptr, nullptr, &tv) <= 0 ||
            !FD_ISSET(gameOut, &set))
            continue;
        char buf[4096];
        ssize_t n = read(gameOut, buf, sizeof(buf));
        // A game that ended before it resumed has failed; nothing more will come.
        if (n <= 0)
            break;
        std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
        std::fflush(stdout);
        output.append(buf, static_cast<size_t>(n));
        resumed = output.find("windowmessage 5\n") != std::string::npos;
    }
    // The page ends its game itself as it leaves; whether a game ends by itself
    // once its host is gone is the leaving pages' question.
    XDestroyWindow(d, host);
    XSync(d, False);
    kill(game, SIGTERM);
    close(gameOut);
    int status = 0;
    waitpid(game, &status, 0);
    std::printf(resumed ? "resumed\n" : "not resumed\n");
    XCloseDisplay(d);
    return 0;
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
    if (std::strcmp(argv[1], "--texts") == 0)
    {
        long flood = 0;
        int first = 2;
        if (argc > 2 && std::strncmp(argv[2], "--flood=", 8) == 0)
        {
            flood = std::strtol(argv[2] + 8, nullptr, 10);
            first = 3;
        }
        return argc <= first ? 2 : RunTextPage(d, host, argc - first, argv + first, flood);
    }
    bool leavePlaying = std::strcmp(argv[1], "--leave-playing") == 0;
    if (leavePlaying || std::strcmp(argv[1], "--leave-paused") == 0)
    {
        bool destroyGame = argc > 2 && std::strcmp(argv[2], "--destroy-game") == 0;
        int first = destroyGame ? 3 : 2;
        return argc <= first ? 2
                             : RunLeavingPage(d, host, argc - first, argv + first, leavePlaying, destroyGame);
    }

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
