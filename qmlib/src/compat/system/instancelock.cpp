#include "compat/system/instancelock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>

namespace compat
{

namespace
{

std::string HashName(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A folder only we can use, checked as ssh and systemd check theirs: a real
// directory (not a link), owned by us, mode 0700.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700;
}

// Our folder at a fixed path: made when missing, used only when private.
bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        chmod(path.c_str(), 0700); // whatever the umask took away
    else if (errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

std::string InstanceLock::RuntimeFolder()
{
    std::string xdg = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!xdg.empty() && IsPrivateFolder(xdg))
        return xdg;
    // The shared temporary folder, where another user may have made the name
    // first; then a folder under the user's own cache folder, which nobody else
    // can take. Both names are fixed, so every copy of the program finds the
    // same one.
    std::string temp = AbsoluteEnv("TMPDIR");
    std::string own = (temp.empty() ? std::string("/tmp") : temp) + "/qm-runtime-" + std::to_string(getuid());
    if (MakePrivateFolder(own))
        return own;
    std::string cache = AbsoluteEnv("XDG_CACHE_HOME");
    if (cache.empty())
    {
        std::string home = AbsoluteEnv("HOME");
        if (home.empty())
            return std::string();
        cache = home + "/.cache";
        mkdir(cache.c_str(), 0700);
    }
    own = cache + "/qm-runtime";
    return MakePrivateFolder(own) ? own : std::string();
}

std::string InstanceLock::LockPath(const std::string& instanceName)
{
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return std::string();
    std::string stem = instanceName.size() <= 200 ? instanceName : HashName(instanceName);
    return folder + "/" + stem + "_MUTEX";
}

std::string InstanceLock::SocketPath(const std::string& instanceName)
{
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return std::string();
    // Socket paths are short (108 bytes), so the socket is named by a hash.
    return folder + "/qm" + HashName(instanceName) + "_WNDCLASS";
}

InstanceLock::Result InstanceLock::Acquire(const std::string& instanceName)
{
    std::string lockPath = LockPath(instanceName);
    if (lockPath.empty())
        return Result::Failed;
    // The holder removes the file when it ends; a lock taken on a file that
    // was removed meanwhile is no lock, so it is taken again on the new file.
    for (int attempt = 0; mLockFd < 0; ++attempt)
    {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Result::Failed;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            int err = errno;
            close(fd);
            return err == EWOULDBLOCK ? Result::AlreadyRunning : Result::Failed;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
        {
            mLockFd = fd;
            mLockPath = lockPath;
        }
        else
        {
            close(fd);
            if (attempt >= 10)
                return Result::Failed;
        }
    }

    // We hold the lock, so any socket left at the path is a stale one of ours.
    sockaddr_un addr;
    std::string sockPath = SocketPath(instanceName);
    if (!FillAddress(sockPath, addr))
        return Result::Acquired;
    unlink(sockPath.c_str());
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Result::Acquired;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, 4) != 0)
    {
        close(s);
        return Result::Acquired;
    }
    chmod(sockPath.c_str(), 0600);
    mListenFd = s;
    mSocketPath = sockPath;
    return Result::Acquired;
}

int InstanceLock::PollRaiseRequests()
{
    if (mListenFd < 0)
        return 0;
    // An accept with nobody waiting still makes (and drops) a socket: asking
    // first is far cheaper on every look.
    pollfd waiting{mListenFd, POLLIN, 0};
    if (poll(&waiting, 1, 0) <= 0)
        return 0;
    int count = 0;
    for (;;)
    {
        int c = accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0)
            break;
        // Only our own user may ask us to come to the front.
        ucred cred;
        socklen_t len = sizeof(cred);
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid())
            ++count;
        close(c);
    }
    return count;
}

bool InstanceLock::RequestRaise(const std::string& instanceName)
{
    sockaddr_un addr;
    if (!FillAddress(SocketPath(instanceName), addr))
        return false;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (ok)
    {
        const char msg[] = "raise\n";
        ssize_t n = write(s, msg, sizeof(msg) - 1);
        (void)n;
    }
    close(s);
    return ok;
}

InstanceLock::~InstanceLock()
{
    if (mListenFd >= 0)
    {
        close(mListenFd);
        unlink(mSocketPath.c_str());
    }
    if (mLockFd >= 0)
    {
        // Removed while still held, so no later copy locks the old file.
        unlink(mLockPath.c_str());
        close(mLockFd);
    }
}

} // namespace compat
