// Runs a piece of a test in a plain fork of the test program, under limits of
// its own, as the user nobody when the test runs as root: a program's own
// limits bind an unprivileged one, which cannot raise a hard limit, as they
// do a player. A piece that writes the test's own files may stay the test's
// user (a file-size limit binds every user). The fork's bounded tasks start
// copies of their own, ended with it.
#pragma once

#include "compat/system/boundedtask.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace forkedrun
{

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs `work` in a fork and gives the text it returned; false, with why in
// `text`, when it did not run to its end within `seconds` (the fork is then
// killed).
inline bool RunForked(const std::function<std::string()>& work, std::string& text, int seconds = 120,
                      bool asNobody = true)
{
    text.clear();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        text = "no pipe";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        text = "no fork";
        return false;
    }
    if (pid == 0)
    {
        close(pipeEnds[0]);
        std::string out;
        if (asNobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0))
            out = "cannot become nobody";
        else
            out = work();
        for (size_t done = 0; done < out.size();)
        {
            const ssize_t n = write(pipeEnds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        compat::test::EndBoundedTaskServers();
        _exit(0);
    }
    close(pipeEnds[1]);
    bool whole = false;
    for (int waited = 0; waited < seconds * 10;)
    {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        const int got = poll(&ready, 1, 100);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
        {
            ++waited;
            continue;
        }
        char buffer[512];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            whole = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    if (!whole)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        text = "the fork did not finish (status " + std::to_string(status) + "): " + text;
        return false;
    }
    return true;
}

} // namespace forkedrun
