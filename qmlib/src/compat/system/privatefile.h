// Files that hold a user's secrets or data that must survive a crash: written
// readable by their owner only, through a temporary file in the same folder
// that replaces the old file by a rename once it is complete on disk; read
// whole, telling a missing file from one that is there but cannot be read;
// and moved aside, never over another file, when their owner finds them
// damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace compat
{

// Replaces the file at an absolute path with the bytes, owner-only (its
// folder is created owner-only when missing), and syncs the folder after the
// rename. Temporary files of the same file that an earlier write left behind
// are removed first (never one another copy of the program is writing: a
// write holds its temporary file locked). When the path's last part is a link (or a chain of
// links) the file it leads to is replaced, from that file's folder, and the
// link stays; a link that leads nowhere, or loops, is left and nothing is
// written. False, leaving any old file as it was, when something fails (errno
// then holds the system's reason). With `onlyNew` the file is made only
// where none is there yet: false with EEXIST when one is (another writer
// made it meanwhile), which is left as it is.
bool WritePrivateFile(const std::string& path, const void* data, size_t size, bool onlyNew = false);

// What reading a whole file found.
enum class PrivateFileRead
{
    kRead,       // the bytes are the whole file
    kMissing,    // nothing is there, not even a link
    kTooLarge,   // a regular file longer than the caller takes (nothing is read)
    kNotRegular, // a folder, a FIFO or a device: not read (a FIFO would hold the read)
    kFailed,     // it is there but could not be opened or read (*error: the system's
                 // reason), a link whose file is not there (ENOENT or ENOTDIR) included
};
// Reads the whole file at a path into bytes (emptied unless kRead), up to
// maxSize bytes.
PrivateFileRead ReadPrivateFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes,
                                int* error);

// Renames a file to the first name "<path>.bad<n>" (n from 1) that nothing
// holds, never over another file. When the path is a link, the file it leads
// to is renamed in its own folder and an empty file takes its place, so the
// link stays and still leads to a file. The new path; empty, with errno
// holding the system's reason, when it could not be moved.
std::string MoveFileAside(const std::string& path);

// A private file's version from before a change that must also be made in
// another file, kept until the other file holds the change or refuses it. A
// run that ends in between, however it ends (killed, crashed, the power
// lost), leaves on the disk all that the next start needs to finish it (see
// SettleLeftChange): beside the file, first a record of the change
// ("<file>.pending": a mark no other change has, and whether a file was
// there), then the version itself under a second name ("<file>.previous", a
// hard link that takes no space for the file's bytes). The other file is to
// commit the mark with its part of the change, in one transaction, on the
// disk before it answers. Putting the version back is a rename, so a full
// disk cannot refuse it. When the path is a link (or a chain of links) both
// sit beside the file the link leads to, and the link stays. While a
// version is kept, the record is locked, so another copy of the program
// that starts meanwhile leaves the change to this one.
class PreviousVersion
{
public:
    PreviousVersion() = default;
    PreviousVersion(const PreviousVersion&) = delete;
    PreviousVersion& operator=(const PreviousVersion&) = delete;
    // A version still kept is left on the disk with its record, for the
    // next start to settle: only the other file knows whether the change
    // was made.
    ~PreviousVersion();

    // Keeps the file's present version; a missing file is kept as none. A
    // second name left by a run that ended before it could drop it is
    // replaced, never read. On a file system without hard links the second
    // name is a copy, whose space is taken now, before anything changes.
    // False, with errno holding the system's reason and nothing changed,
    // when it cannot be kept: no room for the record, for another name or
    // for the copy, a link that leads nowhere, something other than a file
    // in its place, or the record of another change still there (EEXIST).
    bool Keep(const std::string& path);
    // The mark of the change whose version is kept; empty when none is.
    const std::string& Mark() const { return mMark; }
    // The kept version takes the file's place again (with none kept, the
    // file is removed), then the record goes. False, with errno set and
    // everything still kept, when it could not be.
    bool PutBack();
    // The change is whole: the second name goes, then the record.
    void Drop();

private:
    // The record goes and its lock is let go.
    void Release();

    std::string mFile;   // the file itself, where the links lead
    std::string mKept;   // its second name; empty when no file was there
    std::string mRecord; // the record of the change
    std::string mMark;
    int mLock = -1;     // the record, open and locked
    bool mHeld = false; // a version is kept
};

// Whether the other file holds a change, told by the change's mark.
enum class ChangeFate
{
    kMade,
    kNotMade,
    kUnknown, // the other file cannot be read now
};
// What the start found of a change that a run left unfinished.
enum class LeftChange
{
    kNone,
    kLeftoverRemoved, // a second name without a record: the file was not
                      // replaced yet, and the second name was removed
    kMade,            // the other file holds it: the second name was dropped
    kTakenBack,       // it does not: the kept version took the file's place
    kUnknown,         // the other file cannot tell now: all is left as it is
    kBusy,            // another copy of the program is making it now: left
    kUnsettled,       // the record cannot be read, or the version could not
                      // be put back (errno): left as it is
};
// Finishes a change of the file at a path (a link followed) that a run began
// with a PreviousVersion and ended before finishing: `fate` is asked with the
// change's mark. Made, its second name goes; not made, the kept version takes
// the file's place again (a file that was not there is removed). Then the
// record goes. Whatever cannot be decided now is left as it is, the record
// with it, for a later start. Temporary files that a write of the file or of
// its record left as its run ended are removed first: this user's files of
// the writer's name pattern beside the file, never one that a write (another
// copy of the program's) is making now. With `busyWithoutLocks`, a record on
// a file system that has no locks is taken for another copy's change in
// progress (kBusy), as nothing tells a running copy's change from a finished
// run's: for a copy that is running, where a start would settle it.
LeftChange SettleLeftChange(const std::string& path,
                            const std::function<ChangeFate(const std::string& mark)>& fate,
                            bool busyWithoutLocks = false);

// Keeps the copies of the program that write one private file from writing
// it at the same time: held from reading what the file holds to replacing
// it, so what one copy wrote is read by the next before it writes. It is a
// lock on the file that holds the name now (a link followed), which a copy
// that replaces it holds until the new file has the name: it leaves nothing
// on the disk and needs no room, and is not inherited by a program the game
// starts.
class FileWriteLock
{
public:
    FileWriteLock() = default;
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;
    ~FileWriteLock() { Release(); }

    // Takes it without waiting; false, with errno EWOULDBLOCK, while another
    // copy holds it. Where nothing can be locked (no file there yet, a file
    // system without locks, something other than a file in its place) it
    // answers true, holding nothing.
    bool Take(const std::string& path);
    void Release();

private:
    int mFd = -1;
};

// The error a test made reads of the file at `path` fail with (0: none), and
// whether its open fails or the reads after it (see test::FailFileRead).
int PlantedReadError(const std::string& path, bool* atOpen);

} // namespace compat
