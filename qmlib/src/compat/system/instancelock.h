// Single-instance rule of the run routine on this platform: a lock file in the
// user's runtime folder stands in for the named mutex, and a local socket beside it
// stands in for finding the first instance's window and bringing it to the front.
#pragma once

#include <string>

namespace compat
{

class InstanceLock
{
public:
    enum class Result
    {
        Acquired,
        AlreadyRunning,
        Failed
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named after the instance name ("<name>_MUTEX") and, when it is
    // ours, starts listening for requests of later instances ("<name>_WNDCLASS").
    Result Acquire(const std::string& instanceName);
    bool IsHeld() const { return mLockFd >= 0; }

    // Number of requests to come to the front received since the last call; never blocks.
    int PollRaiseRequests();

    // Asked by a second instance: tells the first one to come to the front.
    // False when no first instance listens.
    static bool RequestRaise(const std::string& instanceName);

    // The user's private runtime folder: $XDG_RUNTIME_DIR, else "qm-runtime-<uid>"
    // in $TMPDIR or /tmp, else "qm-runtime" in the user's cache folder; each
    // used only when it is a real folder owned by the user with mode 0700.
    // Empty when none can be had. Lock files are removed when their holder ends.
    static std::string RuntimeFolder();
    static std::string LockPath(const std::string& instanceName);
    static std::string SocketPath(const std::string& instanceName);

private:
    int mLockFd = -1;
    int mListenFd = -1;
    std::string mLockPath;
    std::string mSocketPath;
};

} // namespace compat
