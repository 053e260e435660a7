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

// The error a test made reads of the file at `path` fail with (0: none), and
// whether its open fails or the reads after it (see test::FailFileRead).
int PlantedReadError(const std::string& path, bool* atOpen);

} // namespace compat
