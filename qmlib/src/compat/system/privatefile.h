// Files that hold a user's secrets or data that must survive a crash: written
// readable by their owner only, through a temporary file in the same folder
// that replaces the old file by a rename once it is complete on disk.
#pragma once

#include <cstddef>
#include <string>

namespace compat
{

// Replaces the file at an absolute path with the bytes, owner-only (its
// folder is created owner-only when missing), and syncs the folder after the
// rename. Temporary files of the same file that an earlier write left behind
// are removed first. False, leaving any old file as it was, when something
// fails (errno then holds the system's reason).
bool WritePrivateFile(const std::string& path, const void* data, size_t size);

} // namespace compat
