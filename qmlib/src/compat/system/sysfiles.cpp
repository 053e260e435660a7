/*
 * Wraps the Linux and POSIX calls for paths, files, descriptors, modules and locks, and turns
 * their failures into plain results: an empty string, false, -1 or a null. Content files pass
 * through OpenRegularFile, on which the stream and the mapping functions build, so its checks hold
 * for them too. When an open there meets an open-files limit, the refusal is kept under a mutex
 * until TakeOpenFilesRefusal collects it; this is the one state the functions share. The path
 * functions differ in what they consult: NormalisePath works on the text alone, while FollowLinks,
 * MissingLinkEnd and RealCasePath ask the file system.
 */
#include "compat/system/sysfiles.h"

#include "compat/system/hostprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace compat
{

namespace
{

// Works on the text alone, so the parts need not exist and a ".." after a link removes the link's
// name, not a folder of its target. "/a/./b//../c" gives "/a/c"; a ".." at the root is dropped.
std::string NormalisePath(const std::string& path)
{
    // Collapse "." and "x/.." parts and repeated separators of an absolute path.
    std::vector<std::string> parts;
    size_t i = 0;
    // The end itself is a valid start: after a trailing separator one last empty part is cut and
    // skipped, and i then passes the size and ends the loop.
    while (i <= path.size())
    {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// An unset HOME and an empty one give the same empty string, so callers have one case to test.
std::string HomeFolder()
{
    const char* home = getenv("HOME");
    return home && *home ? home : "";
}

// Makes each missing folder from the top down: for "/a/b" first "/a", then "/a/b". The loop starts
// at 1 so that the leading separator is not taken for a part of its own.
bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i == path.size() || path[i] == '/')
        {
            std::string part = path.substr(0, i);
            struct stat st;
            // EEXIST is no failure: another process may have made the folder between the stat and
            // the mkdir.
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    // The loop accepts whatever exists under a name, a plain file too, so the last word is whether
    // the whole path is a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first entry that comes to an absolute path wins; an entry that does not is passed over and
// the reading goes on. A missing file reads as one with no lines and gives an empty string.
std::string DesktopFromUserDirs()
{
    // user-dirs.dirs holds lines like XDG_DESKTOP_DIR="$HOME/Desktop".
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string file = config && *config ? std::string(config) : HomeFolder() + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line))
    {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Only a leading $HOME is replaced, as no shell reads the line: with HOME set to /home/u,
        // "$HOME/Desktop" becomes "/home/u/Desktop".
        if (value.compare(0, 5, "$HOME") == 0)
            value = HomeFolder() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return "";
}

} // namespace

std::string FullPath(const std::string& path)
{
    if (path.empty())
        return "";
    if (path[0] == '/')
        return NormalisePath(path);
    // The heap's, not a buffer of PATH_MAX on a stack that may be small.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return "";
    std::string joined = std::string(cwd) + "/" + path;
    free(cwd);
    return NormalisePath(joined);
}

// A folder named by the environment counts only when it starts with "/"; a relative one is treated
// as if it were not set, and the next source is tried.
std::string GetSpecialFolder(SpecialFolder which, bool create)
{
    std::string folder;
    if (which == SpecialFolder::kDesktop)
    {
        const char* env = getenv("XDG_DESKTOP_DIR");
        folder = env && *env == '/' ? env : DesktopFromUserDirs();
        if (folder.empty() && !HomeFolder().empty())
            folder = HomeFolder() + "/Desktop";
    }
    else
    {
        const char* env = getenv("XDG_DATA_HOME");
        if (env && *env == '/')
            folder = env;
        else if (!HomeFolder().empty())
            folder = HomeFolder() + "/.local/share";
        if (!folder.empty() && which == SpecialFolder::kCommonData)
            folder += "/common";
    }
    if (folder.empty())
        return "";
    folder = NormalisePath(folder);
    if (create && !MakeFolders(folder))
        return "";
    return folder;
}

// Unlike MakeFolders it makes the last part only, so a missing parent is a failure. Trying mkdir
// first leaves no gap between a check and the making; the stat then accepts a folder that was
// already there.
bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that does not exist is no link here, which is what lets FollowLinks end at a missing file
// and call it a success.
bool IsLink(const std::string& path)
{
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FollowLinks(const std::string& path, std::string& end)
{
    const int kMostLinks = 40; // as many as the kernel follows in one path
    end = path;
    // One round more than the links allowed: rounds 0 to 39 may each read a link, and round 40
    // only checks whether the fortieth led to something that is no link.
    for (int i = 0; i <= kMostLinks; ++i)
    {
        if (!IsLink(end))
            return true;
        if (i == kMostLinks)
            break;
        std::string next(PATH_MAX, '\0');
        ssize_t n = readlink(end.c_str(), next.data(), next.size());
        // readlink cuts a long target without a word, so a buffer filled to the brim may hold only
        // part of it and is refused. For a negative result errno is already readlink's own.
        if (n <= 0 || static_cast<size_t>(n) >= next.size())
        {
            if (n > 0)
                errno = ENAMETOOLONG;
            return false;
        }
        next.resize(static_cast<size_t>(n));
        size_t slash = end.rfind('/');
        // A relative target replaces the link's last part: "/a/b" pointing to "c" gives "/a/c". A
        // link named without any folder leaves its target relative to the working folder too.
        end = next[0] == '/' || slash == std::string::npos ? next : end.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

// The result of FollowLinks is not needed: even when it fails, `at` holds the name reached so far,
// and that is still worth telling.
std::string MissingLinkEnd(const std::string& link)
{
    std::string at;
    FollowLinks(link, at);
    // Tries ever shorter folders until one resolves. If "/mnt/disk/data" ends the chain and only
    // "/mnt" is there, "/mnt/disk" fails, "/mnt" resolves, and "disk/data" is put back behind its
    // real path. The root is not tried, so with nothing found the name is returned as it is.
    for (size_t slash = at.rfind('/'); slash != std::string::npos && slash > 0;
         slash = at.rfind('/', slash - 1))
    {
        if (char* found = realpath(at.substr(0, slash).c_str(), nullptr))
        {
            const std::string folder = found;
            free(found);
            // The separator is left out when the real folder is "/" itself, which would otherwise
            // give "//".
            return folder + (folder.size() > 1 ? "/" : "") + at.substr(slash + 1);
        }
    }
    return at;
}

bool CanAccess(const std::string& path, bool write)
{
    return !path.empty() && access(path.c_str(), write ? (R_OK | W_OK) : R_OK) == 0;
}

bool MakeWritableLike(const std::string& path, const std::string& model)
{
    struct stat like;
    // The model must be writable by this user at this moment; otherwise its permission bits say
    // nothing useful for the file.
    if (path.empty() || stat(model.c_str(), &like) != 0 || access(model.c_str(), R_OK | W_OK) != 0)
        return false;
    // Looked at and changed through one descriptor, so the file checked is
    // the file changed; a link is not opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat file;
    // The mask 0777 takes over the permission bits but no set-user, set-group or sticky bit, and
    // the owner's two are added: a model of 0460 gives 0660.
    bool changed = false;
    // Only the file's owner may change it: another user's is refused here.
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && access(path.c_str(), R_OK | W_OK) != 0)
        changed = fchmod(fd, (like.st_mode & 0777) | S_IRUSR | S_IWUSR) == 0;
    close(fd);
    return changed;
}

namespace
{

// Guards the two values below, which belong together; an error of 0 means that no refusal is held.
std::mutex gRefusalMutex;
std::string gRefusedPath;
int gRefusedError = 0;

// The first refusal is kept: the files after it were refused for the same
// reason.
void NoteOpenFilesRefusal(const std::string& path, int error)
{
    std::lock_guard<std::mutex> lock(gRefusalMutex);
    if (gRefusedError != 0)
        return;
    gRefusedPath = path;
    gRefusedError = error;
}

} // namespace

bool IsOpenFilesLimit(int error)
{
    return error == EMFILE || error == ENFILE;
}

// The limit is read when the text is made, not when the open failed, so a limit changed in between
// is told with its new number.
std::string OpenFailureText(int error)
{
    if (error == EMFILE)
    {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return "too many open files: the program's own open-files limit (" +
                   std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) + ") is reached";
        return "too many open files: the program's own open-files limit is reached";
    }
    if (error == ENFILE)
        return "too many open files: the system's open-files limit is reached";
    return std::generic_category().message(error);
}

std::string WriteFailureText(int error)
{
    if (error == EFBIG)
    {
        // EFBIG also comes from a file system's own largest file size, so the program's limit is
        // named only when one is set.
        const uint64_t limit = FileSizeLimit();
        if (limit != UINT64_MAX)
            return "file too large: the program's own file-size limit (" +
                   std::to_string(static_cast<unsigned long long>(limit)) + " bytes) is reached";
        return "file too large";
    }
    return std::generic_category().message(error);
}

// With a limit of 64 and 10 descriptors open below it the answer is 54. It holds only for the
// moment, as other threads may open files meanwhile.
int SpareDescriptors()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    // The limit bounds descriptor numbers: what is free below it can be
    // opened, and a descriptor above it (one inherited) takes no room.
    const int most = static_cast<int>(limit.rlim_cur);
    int used = 0;
    if (DIR* folder = opendir("/proc/self/fd"))
    {
        // The listing needs a descriptor itself, which is closed again before the result is used,
        // so it is not counted.
        const int own = dirfd(folder);
        while (const dirent* entry = readdir(folder))
        {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (entry->d_name[0] != '.' && end && *end == 0 && fd != own && fd < most)
                ++used;
        }
        closedir(folder);
    }
    else if (IsOpenFilesLimit(errno))
        return 0;
    else
    {
        // No /proc: each descriptor below the limit is asked in turn.
        const int asked = std::min(most, 65536);
        for (int fd = 0; fd < asked; ++fd)
            if (fcntl(fd, F_GETFD) >= 0)
                ++used;
    }
    return std::max(most - used, 0);
}

long long OpenFilesLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > LLONG_MAX)
        return -1;
    return static_cast<long long>(limit.rlim_cur);
}

// Taking the refusal clears it, so the next one is recorded afresh. With nothing held, the
// caller's path and error stay untouched.
bool TakeOpenFilesRefusal(std::string& path, int& error)
{
    std::lock_guard<std::mutex> lock(gRefusalMutex);
    if (gRefusedError == 0)
        return false;
    path.swap(gRefusedPath);
    error = gRefusedError;
    // The swap left the caller's old text here.
    gRefusedPath.clear();
    gRefusedError = 0;
    return true;
}

int OpenRegularFile(const std::string& path, FileAccess access, FileOpenResult* result, bool followLastLink)
{
    // Stands in when the caller wants no result, so that the code below can set the outcome
    // without testing for null.
    FileOpenResult ignored;
    FileOpenResult& outcome = result ? *result : ignored;
    outcome = FileOpenResult::kCannotOpen;
    if (path.empty())
        return -1;
    int flags = O_CLOEXEC | O_NONBLOCK | (followLastLink ? 0 : O_NOFOLLOW);
    switch (access)
    {
    case FileAccess::kRead:
        flags |= O_RDONLY;
        break;
    case FileAccess::kWrite:
        // O_TRUNC leaves a FIFO or a device as it is; it is refused below.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case FileAccess::kAppend:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    int fd;
    // A signal may interrupt the open, which is then simply repeated. The process's umask takes
    // bits from 0666: with 022 a new file gets 0644.
    do
        fd = open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        // Noting the refusal locks a mutex and copies a string, either of which may change errno,
        // and callers read the reason from it afterwards.
        const int error = errno;
        if (IsOpenFilesLimit(error))
            NoteOpenFilesRefusal(path, error);
        errno = error;
        // Writing to a FIFO that no one reads fails at once with ENXIO; a
        // folder opened for writing fails with EISDIR. Neither is a file.
        if (errno == ENXIO || errno == EISDIR)
            outcome = FileOpenResult::kNotRegular;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        outcome = FileOpenResult::kNotRegular;
        return -1;
    }
    // Reads of a regular file wait for the disk as they always do.
    int status = fcntl(fd, F_GETFL);
    // O_NONBLOCK was needed for the open alone. If the flags cannot be read the file still counts
    // as opened.
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    outcome = FileOpenResult::kOpened;
    return fd;
}

// On success the stream owns the descriptor, and fclose closes both.
std::FILE* OpenRegularStream(const std::string& path, FileAccess access, FileOpenResult* result)
{
    int fd = OpenRegularFile(path, access, result);
    if (fd < 0)
        return nullptr;
    // With fdopen "wb" does not empty the file; O_TRUNC already did that in the open. The mode
    // only has to agree with how the descriptor was opened.
    std::FILE* stream = fdopen(fd, access == FileAccess::kRead    ? "rb"
                                   : access == FileAccess::kWrite ? "wb"
                                                                  : "ab");
    if (!stream)
    {
        // A failed fdopen leaves the descriptor with us, and the kOpened set by OpenRegularFile
        // must be taken back.
        close(fd);
        if (result)
            *result = FileOpenResult::kCannotOpen;
    }
    return stream;
}

bool GetFileIdentity(const std::string& path, FileIdentity& out)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

// An empty path means the working folder. The output is cleared first, so it holds no old entries
// after a failure either.
bool ListFolder(const std::string& path, std::vector<DirEntry>& out)
{
    out.clear();
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (!dir)
        return false;
    while (struct dirent* e = readdir(dir))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        DirEntry entry;
        entry.name = e->d_name;
        // The type in the entry saves a stat for most names. A link, or a file system that gives
        // no type, needs one: it follows links, so a link to a folder counts as a folder, while a
        // dangling link is listed as none.
        if (e->d_type == DT_DIR)
            entry.isFolder = true;
        else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
        {
            struct stat st;
            entry.isFolder = fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

// With "Data/map.dat" on disk, "data/MAP.dat" comes back as "Data/map.dat". Each corrected part is
// added to `current`, so the next one is looked for in the folder that really exists.
std::string RealCasePath(const std::string& path)
{
    if (path.empty())
        return path;
    // Empty parts are kept, so joining them again restores leading, doubled and trailing
    // separators as they were given.
    std::vector<std::string> parts;
    size_t i = 0;
    while (true)
    {
        size_t j = path.find('/', i);
        parts.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    // The folder looked at so far, as the file system knows it.
    std::string current = path[0] == '/' ? "" : ".";
    bool matching = true;
    for (auto& part : parts)
    {
        if (part.empty() || part == "." || part == "..")
        {
            if (!part.empty())
                current += "/" + part;
            continue;
        }
        struct stat st;
        // A name that exists as given wins before any listing is read. lstat rather than stat, so
        // that a dangling link counts as there.
        if (matching && lstat((current + "/" + part).c_str(), &st) != 0)
        {
            std::vector<DirEntry> entries;
            bool found = false;
            if (ListFolder(current.empty() ? "/" : current, entries))
            {
                for (const auto& e : entries)
                {
                    if (strcasecmp(e.name.c_str(), part.c_str()) == 0)
                    {
                        part = e.name;
                        found = true;
                        break;
                    }
                }
            }
            // Below a part that exists in no case nothing can exist.
            matching = found;
        }
        current += "/" + part;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k)
        out += (k ? "/" : "") + parts[k];
    return out;
}

uint64_t FileSizeLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return static_cast<uint64_t>(limit.rlim_cur);
}

// getrandom may give fewer bytes than asked for, so the loop goes on behind those received. After
// a failure the buffer may be partly filled and must not be used.
bool RandomBytes(void* buffer, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (count > 0)
    {
        ssize_t n = getrandom(p, count, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool FirstHardwareAddress(uint8_t out[8], size_t* length)
{
    memset(out, 0, 8);
    if (length)
        *length = 0;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    // The system's list has no promised order; the map sorts it by name, so the same interfaces
    // give the same choice.
    std::map<std::string, std::vector<uint8_t>> byName;
    for (struct ifaddrs* a = list; a; a = a->ifa_next)
    {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
        // Some interfaces, such as tunnels, have no hardware address.
        if (ll->sll_halen == 0)
            continue;
        // The length may be larger than the 8 bytes that sll_addr and the output have. A common
        // 6-byte address leaves the last two output bytes zero.
        size_t n = std::min<size_t>(ll->sll_halen, 8);
        byName.emplace(a->ifa_name, std::vector<uint8_t>(ll->sll_addr, ll->sll_addr + n));
    }
    freeifaddrs(list);
    if (byName.empty())
        return false;
    const auto& first = byName.begin()->second;
    memcpy(out, first.data(), first.size());
    if (length)
        *length = first.size();
    return true;
}

bool MapFileReadOnly(const std::string& path, MappedFile& out)
{
    // This forgets an earlier mapping without unmapping it, so a MappedFile in use has to go
    // through UnmapFile first.
    out = MappedFile();
    int fd = OpenRegularFile(path, FileAccess::kRead, nullptr);
    if (fd < 0)
        return false;
    struct stat st;
    // mmap refuses a length of zero, so an empty file fails here already.
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
    {
        close(fd);
        return false;
    }
    void* base = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (base == MAP_FAILED)
        return false;
    out.base = static_cast<const uint8_t*>(base);
    out.size = static_cast<size_t>(st.st_size);
    return true;
}

// The reset makes a second call on the same object do nothing.
void UnmapFile(MappedFile& file)
{
    if (file.base)
        munmap(const_cast<uint8_t*>(file.base), file.size);
    file = MappedFile();
}

std::string ProgramFolder()
{
    std::string path(PATH_MAX, '\0');
    // readlink writes no closing zero; the length it returns cuts the string to size below.
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return "";
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void* LoadModule(const std::string& absolutePath)
{
    return LoadCheckedModule(absolutePath).module;
}

// A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the whole
// program for the name.
void* ModuleSymbol(void* module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

void FreeModule(void* module)
{
    if (module)
        dlclose(module);
}

// The lock belongs to this opening of the folder, so the descriptor is the claim and must stay
// open. A second claim within the same process opens the folder anew and also gets
// kClaimedElsewhere.
int ClaimFolder(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    // Kept because close may change errno, and EWOULDBLOCK alone tells a folder held elsewhere
    // from a real failure.
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? kClaimedElsewhere : -1;
}

// Closing the descriptor drops the lock. Negative values are ignored, so any result of ClaimFolder
// may be passed.
void ReleaseFolder(int handle)
{
    if (handle >= 0)
        close(handle);
}

bool IsLockedByAnotherProcess(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Each line: an ordinal, "->" for a lock still waited for, the kind, the
    // mode, READ or WRITE, the holder's process ("-1" for a lock of an open
    // file rather than of a process), the file as major:minor:inode (the
    // device's numbers in hexadecimal), and the range.
    std::ifstream locks("/proc/locks");
    // Built in the same form as the list's own field, so that comparing the text is enough.
    char device[64];
    snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    const long self = static_cast<long>(getpid());
    std::string line;
    while (std::getline(locks, line))
    {
        std::vector<std::string> fields;
        size_t at = 0;
        // In "1: POSIX ADVISORY WRITE 812 08:01:1234 0 EOF" field 4 is the holder 812 and field 5
        // the file. At the line's last field `end` is npos; the substr then takes the rest and the
        // next search ends the loop.
        while (fields.size() < 8)
        {
            at = line.find_first_not_of(' ', at);
            if (at == std::string::npos)
                break;
            const size_t end = line.find(' ', at);
            fields.push_back(line.substr(at, end - at));
            at = end;
        }
        // A waiting entry holds nothing yet, and its arrow shifts the fields after it by one.
        if (fields.size() > 1 && fields[1] == "->")
            continue;
        if (fields.size() < 6 || fields[5] != device)
            continue;
        // The "-1" of an open file's lock never equals this process's number, so such a lock
        // counts as another's.
        const long holder = strtol(fields[4].c_str(), nullptr, 10);
        if (holder != self)
            return true;
    }
    return false;
}

} // namespace compat
