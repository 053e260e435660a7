#include "compat/system/privatefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/system/sysfiles.h"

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

const char kTempSuffix[] = ".XXXXXX";
const size_t kTempTail = sizeof kTempSuffix - 2; // the characters mkstemp fills in

// A name that mkstemp made from the file's name: the name, a dot and six
// letters or digits.
bool IsTempOf(const char* entry, const std::string& name)
{
    size_t n = strlen(entry);
    if (n != name.size() + 1 + kTempTail || name.compare(0, name.size(), entry, name.size()) != 0 ||
        entry[name.size()] != '.')
        return false;
    for (size_t i = name.size() + 1; i < n; ++i)
    {
        char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Temporary files that a save cut short (a crash, a kill) left behind; each
// would otherwise stay for ever.
void RemoveStaleTemps(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
        if (IsTempOf(entry->d_name, name))
            unlink((folder + "/" + entry->d_name).c_str());
    closedir(dir);
}

// Makes the rename itself durable: without it a power cut may bring back the
// folder's old entry.
void SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

bool WritePrivateFile(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || path[0] != '/' || path.back() == '/' || !MakeParentFolders(path))
        return false;
    size_t slash = path.rfind('/');
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    RemoveStaleTemps(folder, path.substr(slash + 1));
    std::string temp = path + kTempSuffix;
    int fd = mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
    {
        const int error = errno; // the failure's, not the cleanup's
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace compat
