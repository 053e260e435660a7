// Small operating-system helpers shared by the platform, the file layer and
// the high-score client: UTF-8/UTF-16 conversion, absolute paths, special
// folders, folder listing, GUIDs, the computer identifier, the optional
// collation module and what is said of a refused module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/tstring.h"

namespace compat
{
struct ModuleLoad;
}

// UTF-16 text (zero-terminated) to UTF-8. Unpaired surrogates become U+FFFD.
TString Utf16ToUtf8(const char16_t* text);

// UTF-8 to zero-terminated UTF-16 in one process-wide buffer, valid until the
// next call; main thread only. An empty text frees the buffer.
const char16_t* Utf8ToUtf16(const TString& text);

// The absolute form of a path; empty when it cannot be formed.
TString GetFullPath(const TString& name);

// 0 on success, -1 on failure, else the size the buffer would need.
int GetDesktopFolder(char* buffer, int size);
// The publisher and product folders below the per-user (or all-users) data
// folder, created, with a trailing "/". 0, -1 or the size needed.
int GetAppDataFolder(bool allUsers, const char* product, char* buffer, int size);

// Lists the entries of one folder, sorted by name. Without a folder flag only
// files come; with one, files and folders.
class TDirIterator
{
public:
    explicit TDirIterator(const char* path = nullptr);
    ~TDirIterator();
    TDirIterator(const TDirIterator&) = delete;
    TDirIterator& operator=(const TDirIterator&) = delete;

    void Open(const char* path);
    bool Next(TString& name, bool* isFolder);

private:
    struct SearchState;
    SearchState* mState;
};

void NewGuid(uint32_t out[4]);
TString NewGuidString();

// 16 letters derived from this computer's first network hardware address.
TString GetComputerId();
// The letters for one 8-byte address field (the steps after the query).
TString MakeComputerId(const uint8_t address[8]);

// The module file a line names: the real file, and when the name the module
// was found under is a link, that name too, as "<file> (as <name>)".
std::string NameModuleFile(const compat::ModuleLoad& load);

// Why a module file was not loaded, as the one log line about it says it:
// `folder` names where the file has to lie, `suffix` the ending its name needs.
std::string DescribeModuleRefusal(const compat::ModuleLoad& load, const char* folder, const char* suffix);

// The one log line about an optional module beside the program (the test hook,
// the collation module, the local high-score library) that is there but was
// refused; empty when it loaded, or when there is none, which is no error.
std::string OptionalModuleRefusal(const compat::ModuleLoad& load);

// The optional collation module "qmlocale.dll" beside the program.
class TDllCollateHandler
{
public:
    using CompareFn = int (*)(const char*, const char*);

    static TDllCollateHandler* Create();
    TDllCollateHandler(TDllCollateHandler&& other) noexcept;
    virtual ~TDllCollateHandler();

    int Compare(const char* a, const char* b) const { return mCompare(a, b); }

private:
    TDllCollateHandler(void* module, CompareFn compare);

    void** mModule;
    CompareFn mCompare;
};

// What to tell of the first content file that could not be opened because too
// many files were open (the program's own open-files limit or the system's)
// since the last call: "<path> could not be opened: too many open files: the
// program's own open-files limit (<n>) is reached". Empty when there was none.
// Start-up asks it where a file it cannot run without was not read.
TString TakeOpenFilesRefusal();

// The files the game needs free beside those it holds for the whole run (the
// standard streams, the log, the instance lock, the window and the sound
// device) and beside the store's own, when the store is about to open. Play
// into the first scene, its pause screen and the quit question had four open
// at once at the most (the music, the ambience, a sound and a picture); twice
// that leaves room for a second sound, a script read meanwhile and the
// decoder's shared blocks.
const int kPlayDescriptors = 8;

// What to tell where the program's own open-files limit leaves fewer than
// kPlayDescriptors more files to open now: "too many open files: the
// program's own open-files limit (<n>) leaves <m> of the <k> more open files
// the game needs while it plays". Empty when it leaves enough. Start-up asks
// it before the game's services open.
TString OpenFilesShortfall();
