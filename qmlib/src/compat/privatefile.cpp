/*
 * Replaces a file in one step: the parent folders are made, the data goes to a temporary file
 * beside the target and is forced to disk, and a rename then puts it in place. A reader of the
 * path therefore sees the old content or the new, not a part of it. A failed step gives false, and
 * a temporary file already made is removed.
 */
#include "compat/privatefile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/sysfiles.h"

namespace compat
{

namespace
{

bool MakeParentFolders(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    for (size_t i = 1; i <= slash; ++i)
    {
        if (i == slash || path[i] == '/')
        {
            // For "/a/b/c" this asks for "/a", then "/a/b".
            std::string part = path.substr(0, i);
            if (!MakeFolder(part))
                return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WritePrivateFile(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || path[0] != '/' || !MakeParentFolders(path))
        return false;
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
    {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace compat
