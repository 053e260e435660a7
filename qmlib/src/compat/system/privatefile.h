// Files that hold a user's secrets or data that must survive a crash: written
// readable by their owner only, through a temporary file in the same folder
// that replaces the old file by a rename once it is complete on disk; read
// whole, telling a missing file from one that is there but cannot be read;
// and moved aside, never over another file, when their owner finds them
// damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compat
{

// Replaces the file at an absolute path with the bytes, owner-only (its
// folder is created owner-only when missing), and syncs the folder after the
// rename. Temporary files of the same file that an earlier write left behind
// are removed first. When the path's last part is a link (or a chain of
// links) the file it leads to is replaced, from that file's folder, and the
// link stays; a link that leads nowhere, or loops, is left and nothing is
// written. False, leaving any old file as it was, when something fails (errno
// then holds the system's reason).
bool WritePrivateFile(const std::string& path, const void* data, size_t size);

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
// another file, kept under a second name ("<file>.previous", a hard link that
// takes no space for the file's bytes) until the other file holds the change.
// Putting it back is a rename, so a full disk cannot refuse it. When the path
// is a link (or a chain of links) the second name sits beside the file the
// link leads to, and the link stays.
class PreviousVersion
{
public:
    PreviousVersion() = default;
    PreviousVersion(const PreviousVersion&) = delete;
    PreviousVersion& operator=(const PreviousVersion&) = delete;
    // A version still kept is dropped.
    ~PreviousVersion();

    // Keeps the file's present version; a missing file is kept as none. A
    // second name left by a run that ended before it could drop it is
    // replaced, never read. On a file system without hard links the second
    // name is a copy, whose space is taken now, before anything changes.
    // False, with errno holding the system's reason and nothing changed,
    // when it cannot be kept: no room for another name or for the copy, a
    // link that leads nowhere, or something other than a file in its place.
    bool Keep(const std::string& path);
    // The kept version takes the file's place again (with none kept, the
    // file is removed). False, with errno set, when it could not be.
    bool PutBack();
    // The change is whole: the second name goes.
    void Drop();

private:
    std::string mFile;  // the file itself, where the links lead
    std::string mKept;  // its second name; empty when no file was there
    bool mHeld = false; // a version is kept
};

// The error a test made reads of the file at `path` fail with (0: none), and
// whether its open fails or the reads after it (see test::FailFileRead).
int PlantedReadError(const std::string& path, bool* atOpen);

} // namespace compat
