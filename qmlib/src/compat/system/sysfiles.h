// The few operating-system services the file layer and the platform
// utilities need: paths, special folders, folder listing, random bytes,
// hardware addresses, read-only file mapping and optional modules. This is
// the only place where the file code touches POSIX; the engine core calls
// these functions and never includes a system header itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace compat
{

// The absolute, normalised form of a path relative to the working folder;
// empty when it cannot be formed.
std::string FullPath(const std::string& path);

// Special folders after the XDG base directories. The per-user data folder is
// $XDG_DATA_HOME (else ~/.local/share); the all-users folder is a separate
// "common" folder inside it, never the same folder. The desktop is
// $XDG_DESKTOP_DIR, the DESKTOP entry of user-dirs.dirs, or ~/Desktop.
// create makes the folder (and its parents, owner-only) when it is missing.
// Empty when the folder cannot be had.
enum class SpecialFolder
{
    kUserData,
    kCommonData,
    kDesktop
};
std::string GetSpecialFolder(SpecialFolder which, bool create);

// Creates one folder, readable and writable by its owner only. True when it
// exists afterwards.
bool MakeFolder(const std::string& path);

// Whether the path exists and can be read (and written, with write).
bool CanAccess(const std::string& path, bool write);

// Gives a regular file of this user's that this user may not write the
// permission bits of another file, its model, which this user may write (and
// always the owner's reading and writing): what a database's journal files
// need once their database can be written again, as the database library
// makes them with the permissions of the database. A link, a file of another
// user's or one this user may write already is left as it is. True when the
// file was changed.
bool MakeWritableLike(const std::string& path, const std::string& model);

// Whether the last part of a path is a symbolic link (links on the way to it
// are followed).
bool IsLink(const std::string& path);

// Where a chain of links that starts at a path ends: the first name on the way
// that is no link (the path itself when it is none), each relative link taken
// from the folder of the link that holds it. The name need not be there.
// False, with errno ELOOP, for a chain longer than the system follows (a
// loop), or with the system's reason when a link cannot be read.
bool FollowLinks(const std::string& path, std::string& end);

// The name a chain of links that starts at `link` leads to where no file is,
// from the real path of the last folder on its way that is there: what to
// tell a user who placed a link to data that is gone or not mounted yet.
std::string MissingLinkEnd(const std::string& link);

// Opening a content file (an asset, a pack, a list or settings file, a module).
// The open never waits: a FIFO would hold it, and every read after it, until a
// writer came. What the open gave is then looked at through its descriptor, so
// the file checked is the file read, and only a regular file is kept; a FIFO, a
// folder or a device is closed again and reported as kNotRegular. Writing
// creates a missing file (owner and group may read and write it, as the C
// library's streams make them); kWrite empties the file, kAppend adds to it.
// With followLastLink false a path whose last part is a link is not opened.
// When the open itself fails (kCannotOpen), errno holds the system's reason.
enum class FileAccess
{
    kRead,
    kWrite,
    kAppend
};
enum class FileOpenResult
{
    kOpened,
    kCannotOpen, // missing, not permitted, or a link where none is followed
    kNotRegular
};
int OpenRegularFile(const std::string& path, FileAccess access, FileOpenResult* result,
                    bool followLastLink = true);
// The same as a C stream (binary; text handling is the caller's). Null unless opened.
std::FILE* OpenRegularStream(const std::string& path, FileAccess access, FileOpenResult* result);

// Whether an open failed only because too many files are open: the
// process's own limit (EMFILE, `ulimit -n`) or the system's (ENFILE). Such a
// failure says nothing of the file itself, which is there as it was.
bool IsOpenFilesLimit(int error);
// Why an open failed, for a person: for the two limits above, which one was
// reached ("the program's own open-files limit (64) is reached", its soft
// limit's number, or "the system's open-files limit is reached"), otherwise
// the system's text of the error.
std::string OpenFailureText(int error);
// Why a write failed, for a person: past the program's own file-size limit
// (`ulimit -f`) it names that limit with its number of bytes, otherwise the
// system's text of the error.
std::string WriteFailureText(int error);
// How many more descriptors the process may open under its own open-files
// limit (`ulimit -n`) now; a large number when there is no limit.
int SpareDescriptors();
// The program's own open-files limit (`ulimit -n`, the soft limit); -1 when
// there is none.
long long OpenFilesLimit();
// The first open of a content file (OpenRegularFile) refused at one of the
// limits since the last call, with its error: what start-up asks when a file
// it cannot run without could not be read. False when there was none.
bool TakeOpenFilesRefusal(std::string& path, int& error);

// Who a file is to the file system: equal for two paths that lead to one file.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator<(const FileIdentity& o) const
    {
        return device != o.device ? device < o.device : inode < o.inode;
    }
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};
// The identity of the folder (or file) a path leads to, links followed. False
// when the path leads nowhere.
bool GetFileIdentity(const std::string& path, FileIdentity& out);

// The entries of a folder other than "." and "..", sorted by name (bytes), so
// that two runs list them alike. False when the folder cannot be read.
struct DirEntry
{
    std::string name;
    bool isFolder = false;
};
bool ListFolder(const std::string& path, std::vector<DirEntry>& out);

// The real-case form of a path whose parts may differ in letter case from
// what is on disk: each part that does not exist as given is matched without
// regard to case against its folder's sorted listing (the first match wins).
// Path parts that match nothing are kept as given.
std::string RealCasePath(const std::string& path);

// Fills the buffer from the system's random source. False on failure.
bool RandomBytes(void* buffer, size_t count);

// The hardware address of the first non-loopback network interface in the
// order of the interface names; up to 8 bytes, the rest zero. False when there
// is none.
bool FirstHardwareAddress(uint8_t out[8], size_t* length);

// A read-only mapping of a whole file. A missing or empty file fails.
struct MappedFile
{
    const uint8_t* base = nullptr;
    size_t size = 0;
};
bool MapFileReadOnly(const std::string& path, MappedFile& out);
void UnmapFile(MappedFile& file);

// The program's own limit on the size of a file it writes (`ulimit -f`, the
// soft limit), in bytes; UINT64_MAX when there is none.
uint64_t FileSizeLimit();

// A claim of this process on a folder whose file only one running copy of the
// program may write (an advisory lock on the folder, kept until released or
// until the process ends; child programs do not inherit it). A handle of 0 or
// more when taken; kClaimedElsewhere while another process holds it; -1 when
// the folder cannot be opened or locked.
constexpr int kClaimedElsewhere = -2;
int ClaimFolder(const std::string& path);
void ReleaseFolder(int handle);

// Whether another running process holds a lock (a database's, say) on the
// file a path leads to, links followed. Read from the system's list of
// locks, so the file is not opened: closing a descriptor of a file drops
// every lock this process holds on it. False when there is no such file or
// the system cannot tell.
bool IsLockedByAnotherProcess(const std::string& path);

// The folder of the running program, ending in "/"; empty when unknown.
std::string ProgramFolder();

// Optional modules, loaded only by absolute path and only from a regular file
// with a whole image that a trial load has taken (LoadCheckedModule).
void* LoadModule(const std::string& absolutePath);
void* ModuleSymbol(void* module, const char* name);
void FreeModule(void* module);

} // namespace compat
