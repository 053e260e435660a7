#include "compat/system/privatefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/system/sysfiles.h"
#include "compat/testhooks.h"

namespace compat
{

namespace
{

// Faults tests asked for, by path: the system's error number a read (at its
// open or at its first read) or a write of that file fails with. Private
// files and module files are read through them alike.
struct InjectedFaults
{
    std::mutex lock;
    std::map<std::string, std::pair<int, bool>> reads; // error, at the open
    std::map<std::string, std::pair<int, int>> writes; // error, writes let through first
    std::map<std::string, int> keeps;
    std::map<std::string, int> links;
    std::map<std::string, int> putBacks;
    int noReplace = 0; // what the no-replace rename answers (0: the system's answer)
    std::function<void(const char*, const std::string&)> step;
};

InjectedFaults& Faults()
{
    static InjectedFaults faults;
    return faults;
}

} // namespace

int PlantedReadError(const std::string& path, bool* atOpen)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    auto found = f.reads.find(path);
    if (found == f.reads.end())
        return 0;
    *atOpen = found->second.second;
    return found->second.first;
}

namespace
{

// True, with errno set, when a test made writes of the path fail.
bool InjectedWriteFault(const std::string& path)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    auto found = f.writes.find(path);
    if (found == f.writes.end())
        return false;
    if (found->second.second > 0)
    {
        --found->second.second;
        return false;
    }
    errno = found->second.first;
    return true;
}

// True, with errno set, when a test made keeping a previous version of the
// path fail (`keeps`), or the hard link that keeps it (`links`).
bool InjectedFault(std::map<std::string, int> InjectedFaults::*which, const std::string& path)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    auto found = (f.*which).find(path);
    if (found == (f.*which).end())
        return false;
    errno = found->second;
    return true;
}

// Sets or (with an error of 0) clears one of those faults.
void SetFault(std::map<std::string, int> InjectedFaults::*which, const std::string& path, int error)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    if (error == 0)
        (f.*which).erase(path);
    else
        (f.*which)[path] = error;
}

// Tells a test that a step of a change is on the disk (see
// test::OnPrivateFileStep).
void Step(const char* step, const std::string& path)
{
    std::function<void(const char*, const std::string&)> hook;
    {
        InjectedFaults& f = Faults();
        std::lock_guard<std::mutex> hold(f.lock);
        hook = f.step;
    }
    if (hook)
        hook(step, path);
}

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

// The folder of a path, and the last part of it.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// A name that mkstemp made from the file's name: the name, a dot and six
// letters or digits, but never the name of a damaged file moved aside
// ("<name>.bad100" and on), which the writer does not take either.
bool IsTempOf(const char* entry, const std::string& name)
{
    size_t n = strlen(entry);
    if (n != name.size() + 1 + kTempTail || name.compare(0, name.size(), entry, name.size()) != 0 ||
        entry[name.size()] != '.')
        return false;
    bool asideNumber = strncmp(entry + name.size() + 1, "bad", 3) == 0;
    for (size_t i = name.size() + 1; i < n; ++i)
    {
        char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
        asideNumber = asideNumber && (i < name.size() + 4 || (c >= '0' && c <= '9'));
    }
    return !asideNumber;
}

// A temporary file a run left that no lock can tell from one being written
// (a file system without locks) is surely left once this old: no save takes
// that long.
const time_t kUnlockedTempAge = 3600;

// Temporary files that a save cut short (a crash, a kill) left behind; each
// would otherwise stay for ever. Only this user's regular files of the
// name's pattern go, and none another copy of the program (`--multiple`) is
// writing now: a writer holds its temporary file locked from its making to
// its rename (see MakeTemp).
void RemoveStaleTemps(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
    {
        if (!IsTempOf(entry->d_name, name))
            continue;
        const std::string temp = folder + "/" + entry->d_name;
        const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held, named;
        bool left = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid();
        if (left && flock(fd, LOCK_EX | LOCK_NB) != 0)
            left = errno != EWOULDBLOCK && time(nullptr) - held.st_mtime > kUnlockedTempAge;
        // The name still the file looked at: never another file made since.
        if (left && lstat(temp.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            unlink(temp.c_str());
        close(fd);
    }
    closedir(dir);
}

// Makes a new temporary file of the file at `path` (its name in `temp`),
// owner-only, locked until it is closed, so that no start of another copy
// of the program takes it for one a run left, and not inherited by a
// program the game starts (which would hold the lock on). The descriptor;
// -1, with errno set, when it could not be made.
int MakeTemp(const std::string& path, std::string& temp)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        temp = path + kTempSuffix;
        const int fd = mkostemp(temp.data(), O_CLOEXEC); // mode 0600
        if (fd < 0)
            return -1;
        // Only a name a later start takes for a temporary file.
        if (!IsTempOf(NameOf(temp).c_str(), NameOf(path)))
        {
            unlink(temp.c_str());
            close(fd);
            continue;
        }
        // Another copy's start may have taken it for a leftover between
        // its making and the lock: then it is made anew.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool taken = !locked && errno == EWOULDBLOCK;
        struct stat held, named;
        if (!taken && fstat(fd, &held) == 0 && lstat(temp.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Renames a file to a name nothing holds; false with EEXIST when something
// does, never replacing it.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    int refused = 0;
    {
        InjectedFaults& f = Faults();
        std::lock_guard<std::mutex> hold(f.lock);
        refused = f.noReplace;
    }
    if (refused != 0)
        errno = refused;
    else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: look first.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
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

bool WritePrivateFile(const std::string& given, const void* data, size_t size, bool onlyNew)
{
    if (given.empty() || given[0] != '/' || given.back() == '/' || !MakeParentFolders(given))
        return false;
    // A link the user placed stays a link: the file it leads to is replaced,
    // from its own folder. A link that leads nowhere (its disk not mounted
    // yet) is not written through, which would make a file where none is
    // looked for, nor replaced, which would lose it.
    std::string path;
    if (!FollowLinks(given, path))
        return false;
    struct stat st;
    if (path != given && lstat(path.c_str(), &st) != 0)
        return false;
    const std::string folder = FolderOf(path);
    RemoveStaleTemps(folder, NameOf(path));
    std::string temp;
    const int fd = MakeTemp(path, temp);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && !InjectedWriteFault(given) && WriteAll(fd, data, size) &&
              fsync(fd) == 0;
    if (ok)
        Step("written", path);
    // Still open, so still locked, until it has the file's name.
    if (!ok || !(onlyNew ? RenameNoReplace(temp, path) : rename(temp.c_str(), path.c_str()) == 0))
    {
        const int error = errno; // the failure's, not the cleanup's
        unlink(temp.c_str());
        close(fd);
        errno = error;
        return false;
    }
    close(fd);
    SyncFolder(folder);
    Step("replaced", path);
    return true;
}

PrivateFileRead ReadPrivateFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes,
                                int* error)
{
    bytes.clear();
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    bool faultAtOpen = false;
    const int fault = PlantedReadError(path, &faultAtOpen);
    FileOpenResult opened = FileOpenResult::kCannotOpen;
    int fd = -1;
    // An open a test made to fail is judged as one the system refused.
    if (fault != 0 && faultAtOpen)
        errno = fault;
    else
        fd = OpenRegularFile(path, FileAccess::kRead, &opened);
    if (fd < 0)
    {
        if (opened == FileOpenResult::kNotRegular)
            return PrivateFileRead::kNotRegular;
        // Only a name that is not there is missing; a file the system will
        // not open for us (no permission, a link loop, a folder on the way
        // that cannot be entered) is there all the same, and so is a link
        // whose file is not there now (a disk not mounted yet).
        why = errno;
        if ((why == ENOENT || why == ENOTDIR) && !IsLink(path))
        {
            why = 0;
            return PrivateFileRead::kMissing;
        }
        return PrivateFileRead::kFailed;
    }
    // Read to the end, whatever the size said at the open; one byte more
    // than is taken shows a file that is too long.
    struct stat st;
    const size_t sizeNow = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    std::vector<uint8_t> read(std::min(sizeNow, maxSize) + 1);
    size_t have = 0;
    PrivateFileRead result = PrivateFileRead::kRead;
    while (have <= maxSize)
    {
        if (have == read.size())
            read.resize(std::min(read.size() * 2, maxSize + 1));
        ssize_t n = -1;
        if (fault != 0)
            errno = fault;
        else
            n = ::read(fd, read.data() + have, read.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            why = errno;
            result = PrivateFileRead::kFailed;
            break;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    if (result == PrivateFileRead::kRead && have > maxSize)
        result = PrivateFileRead::kTooLarge;
    if (result == PrivateFileRead::kRead)
    {
        read.resize(have);
        bytes.swap(read);
    }
    return result;
}

std::string MoveFileAside(const std::string& given)
{
    if (given.empty())
    {
        errno = ENOENT;
        return std::string();
    }
    // A link the user placed stays a link: the damaged file it leads to is
    // moved aside in its own folder, and an empty file takes its place there,
    // which holds nothing to read, so the next save writes through the link
    // again and a start before it finds no file it cannot read.
    std::string path;
    if (!FollowLinks(given, path))
        return std::string();
    const bool linked = path != given;
    for (int n = 1; n < 1000; ++n)
    {
        std::string target = path + ".bad" + std::to_string(n);
        if (!RenameNoReplace(path, target))
        {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        if (linked)
        {
            int fd =
                open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
            if (fd >= 0)
                close(fd);
        }
        SyncFolder(FolderOf(path));
        return target;
    }
    errno = EEXIST;
    return std::string();
}

const char kPreviousSuffix[] = ".previous";
const char kRecordSuffix[] = ".pending";

namespace
{

// Errors of a file system that makes no hard links (or no more of this file):
// a copy keeps the version there, its space taken before anything changes.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK;
}

// Copies the file to a new name, owner-only, on the disk before it answers;
// false, with errno set and no copy left, when it could not.
bool CopyFile(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
    {
        const int error = errno;
        close(in);
        errno = error;
        return false;
    }
    // The buffer is the heap's: a copy is made where the thread's stack may be
    // no larger than the program's own limit (`ulimit -s`) leaves.
    constexpr size_t kBufferSize = 65536;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
    bool copied = !InjectedWriteFault(to);
    if (!buffer)
    {
        copied = false;
        errno = ENOMEM;
    }
    while (copied)
    {
        const ssize_t n = read(in, buffer.get(), kBufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            copied = n == 0;
            break;
        }
        copied = WriteAll(out, buffer.get(), static_cast<size_t>(n));
    }
    copied = copied && fsync(out) == 0;
    const int error = errno;
    copied = close(out) == 0 && copied;
    close(in);
    if (!copied)
    {
        unlink(to.c_str());
        errno = error != 0 ? error : EIO;
    }
    return copied;
}

// The record of a change: its mark, and whether a file was there to keep.
std::string RecordText(const std::string& mark, bool kept)
{
    return "mark=" + mark + "\nprevious=" + (kept ? "kept" : "none") + "\n";
}

bool ParseRecord(const std::string& text, std::string& mark, bool& kept)
{
    const size_t markEnd = text.find('\n');
    if (text.compare(0, 5, "mark=") != 0 || markEnd == std::string::npos || markEnd <= 5)
        return false;
    mark = text.substr(5, markEnd - 5);
    const std::string rest = text.substr(markEnd + 1);
    kept = rest == "previous=kept\n";
    return kept || rest == "previous=none\n";
}

// A mark no other change has: 128 random bits, in hexadecimal.
bool NewMark(std::string& mark)
{
    uint8_t bytes[16];
    if (!RandomBytes(bytes, sizeof bytes))
    {
        errno = EIO;
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    mark.clear();
    for (uint8_t b : bytes)
    {
        mark += kDigits[b >> 4];
        mark += kDigits[b & 15];
    }
    return true;
}

// Writes a record where nothing holds its name yet, on the disk before it
// answers, and locked before it has its name, so a start of another copy of
// the program never finds it unlocked while this one works. The locked
// descriptor; -1, with errno set and nothing left, when it could not be
// written (EEXIST: a record is there).
int WriteRecord(const std::string& record, const std::string& text)
{
    const std::string folder = FolderOf(record);
    RemoveStaleTemps(folder, NameOf(record));
    std::string temp;
    // Not inherited: a program the game starts must not hold the lock on
    // after the game has ended.
    const int fd = MakeTemp(record, temp);
    if (fd < 0)
        return -1;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && !InjectedWriteFault(record) &&
              WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    if (ok)
    {
        // Locked since its making (where the file system has locks; one
        // without still takes the record: the lock only keeps a second copy
        // of the program away from a change in progress).
        ok = RenameNoReplace(temp, record);
    }
    if (!ok)
    {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        errno = error;
        return -1;
    }
    SyncFolder(folder);
    return fd;
}

// The record of a change, open and locked, with what it says; false, with
// errno set, when there is none (ENOENT), another process holds it
// (EWOULDBLOCK), or it cannot be read.
bool TakeRecord(const std::string& record, int& fd, std::string& mark, bool& kept, bool busyWithoutLocks)
{
    // Until the record found is the one that holds the name once locked: a
    // copy of the program finishing its change meanwhile removes its own.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        fd = open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
        {
            // An open refused for want of a descriptor says nothing of the
            // record: whether one is there is asked without one.
            const int error = errno;
            struct stat there;
            const bool absent = (error == EMFILE || error == ENFILE) && lstat(record.c_str(), &there) != 0 &&
                                errno == ENOENT;
            errno = absent ? ENOENT : error;
            return false;
        }
        // Without locks on the file system, nothing shows another copy's
        // change in progress.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && !busyWithoutLocks);
        if (!locked)
            errno = EWOULDBLOCK;
        struct stat held, named;
        if (!locked || fstat(fd, &held) != 0)
        {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (lstat(record.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev)
        {
            close(fd);
            continue;
        }
        char text[256];
        ssize_t n = -1;
        do
            n = read(fd, text, sizeof text);
        while (n < 0 && errno == EINTR);
        if (n < 0 || !S_ISREG(held.st_mode) ||
            !ParseRecord(std::string(text, static_cast<size_t>(n)), mark, kept))
        {
            const int error = n < 0 ? errno : EINVAL;
            close(fd);
            errno = error;
            return false;
        }
        return true;
    }
    errno = EWOULDBLOCK;
    return false;
}

} // namespace

PreviousVersion::~PreviousVersion()
{
    if (mLock >= 0)
        close(mLock);
}

bool PreviousVersion::Keep(const std::string& given)
{
    Drop();
    if (given.empty() || given[0] != '/')
    {
        errno = ENOENT;
        return false;
    }
    std::string path;
    if (!FollowLinks(given, path))
        return false;
    struct stat st;
    const bool there = lstat(path.c_str(), &st) == 0;
    if (!there && (path != given || (errno != ENOENT && errno != ENOTDIR)))
        return false; // a link that leads nowhere is written through by nobody
    if (there && !S_ISREG(st.st_mode))
    {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (InjectedFault(&InjectedFaults::keeps, given))
        return false;
    // The record first: a second name without one is never more than a
    // leftover, as the file was not replaced yet.
    std::string mark;
    const std::string record = path + kRecordSuffix;
    const int lock = NewMark(mark) ? WriteRecord(record, RecordText(mark, there)) : -1;
    if (lock < 0)
        return false;
    Step("marked", path);
    std::string kept;
    if (there)
    {
        kept = path + kPreviousSuffix;
        // Left by a run that ended between its steps: that change was either
        // whole or is not in the file, and the file is what counts now.
        bool ok = unlink(kept.c_str()) == 0 || errno == ENOENT;
        if (ok)
        {
            ok = !InjectedFault(&InjectedFaults::links, path) && link(path.c_str(), kept.c_str()) == 0;
            ok = ok || (NoHardLinks(errno) && CopyFile(path, kept));
        }
        if (!ok)
        {
            const int error = errno;
            unlink(record.c_str());
            close(lock);
            errno = error;
            return false;
        }
        // The second name is on the disk before the file is replaced.
        SyncFolder(FolderOf(path));
        Step("kept", path);
    }
    mFile = path;
    mKept = kept;
    mRecord = record;
    mMark = mark;
    mLock = lock;
    mHeld = true;
    return true;
}

bool PreviousVersion::PutBack()
{
    if (!mHeld)
        return true;
    if (InjectedFault(&InjectedFaults::putBacks, mFile))
        return false;
    const bool back = mKept.empty() ? unlink(mFile.c_str()) == 0 || errno == ENOENT
                                    : rename(mKept.c_str(), mFile.c_str()) == 0;
    if (!back)
        return false;
    // A file that was not replaced is the second name's own file, and a
    // rename between two names of one file leaves both.
    if (!mKept.empty())
        unlink(mKept.c_str());
    // The file is as it was on the disk before its record goes.
    SyncFolder(FolderOf(mFile));
    Step("put back", mFile);
    Release();
    return true;
}

void PreviousVersion::Drop()
{
    if (!mHeld)
        return;
    Step("dropping", mFile);
    if (!mKept.empty())
        unlink(mKept.c_str());
    Step("dropped", mFile);
    Release();
}

void PreviousVersion::Release()
{
    unlink(mRecord.c_str());
    close(mLock);
    mLock = -1;
    mHeld = false;
    mMark.clear();
}

LeftChange SettleLeftChange(const std::string& given,
                            const std::function<ChangeFate(const std::string&)>& fate, bool busyWithoutLocks)
{
    std::string path;
    if (given.empty() || given[0] != '/' || !FollowLinks(given, path))
        return LeftChange::kNone; // nothing is there to settle now
    const std::string folder = FolderOf(path), record = path + kRecordSuffix, kept = path + kPreviousSuffix;
    // What writes of the file and of its record cut short left beside it.
    RemoveStaleTemps(folder, NameOf(path));
    RemoveStaleTemps(folder, NameOf(record));
    int fd = -1;
    std::string mark;
    bool hadFile = false;
    if (!TakeRecord(record, fd, mark, hadFile, busyWithoutLocks))
    {
        if (errno == EWOULDBLOCK)
            return LeftChange::kBusy;
        if (errno != ENOENT)
            return LeftChange::kUnsettled;
        // A second name alone: its run ended before the record, so before
        // the file was replaced.
        return unlink(kept.c_str()) == 0 ? LeftChange::kLeftoverRemoved : LeftChange::kNone;
    }
    const ChangeFate made = fate ? fate(mark) : ChangeFate::kUnknown;
    LeftChange result = LeftChange::kMade;
    if (made == ChangeFate::kUnknown)
    {
        close(fd);
        return LeftChange::kUnknown;
    }
    if (made == ChangeFate::kMade)
        unlink(kept.c_str());
    else
    {
        // No second name: the run ended before making it (the file was not
        // replaced), or after putting it back.
        const bool back = hadFile ? rename(kept.c_str(), path.c_str()) == 0 || errno == ENOENT
                                  : unlink(path.c_str()) == 0 || errno == ENOENT;
        if (!back)
        {
            const int error = errno;
            close(fd);
            errno = error;
            return LeftChange::kUnsettled;
        }
        // Not replaced yet, the file is the second name's own, and a rename
        // between two names of one file leaves both.
        if (hadFile)
            unlink(kept.c_str());
        SyncFolder(folder);
        result = LeftChange::kTakenBack;
    }
    unlink(record.c_str());
    close(fd);
    return result;
}

bool FileWriteLock::Take(const std::string& given)
{
    Release();
    std::string path;
    if (given.empty() || given[0] != '/' || !FollowLinks(given, path))
        return true; // nothing is written there either
    // Until the file locked is the one that holds the name: a copy that
    // replaced it meanwhile has let its lock go with the old file.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return true;
        Step("lock opened", path);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            close(fd);
            if (error != EWOULDBLOCK)
                return true;
            errno = EWOULDBLOCK;
            return false;
        }
        struct stat held, named;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
        {
            close(fd);
            return true;
        }
        if (lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        {
            mFd = fd;
            return true;
        }
        close(fd);
    }
    errno = EWOULDBLOCK;
    return false;
}

void FileWriteLock::Release()
{
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
}

namespace test
{

void FailFileRead(const std::string& path, int error, bool atOpen)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    if (error == 0)
        f.reads.erase(path);
    else
        f.reads[path] = {error, atOpen};
}

void FailPrivateFileWrite(const std::string& path, int error, int after)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    if (error == 0)
        f.writes.erase(path);
    else
        f.writes[path] = {error, after};
}

void FailKeepPreviousVersion(const std::string& path, int error)
{
    SetFault(&InjectedFaults::keeps, path, error);
}

void FailHardLink(const std::string& path, int error)
{
    SetFault(&InjectedFaults::links, path, error);
}

void FailPutBack(const std::string& path, int error)
{
    SetFault(&InjectedFaults::putBacks, path, error);
}

void RefuseNoReplaceRename(int error)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    f.noReplace = error;
}

void OnPrivateFileStep(std::function<void(const char* step, const std::string& path)> hook)
{
    InjectedFaults& f = Faults();
    std::lock_guard<std::mutex> hold(f.lock);
    f.step = std::move(hook);
}

} // namespace test

} // namespace compat
