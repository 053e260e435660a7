// The process side of the run routine on this platform: the Windows-style command
// line, the program's own path, ending the process at once, and optional modules
// loaded only from the program's folder, each tried first in a process of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace compat
{

// Joins the arguments after the program name into one command line as Windows
// hands it to a program: blanks between arguments; an argument holding a blank is
// quoted, except "name=value" options, which stay as typed ("-wd=" quotes its value).
std::string BuildCommandLine(int argc, const char* const* argv);

// Full path of the running executable ("/proc/self/exe"), empty when unknown.
std::string GetExecutablePath();

// The current folder, empty when it cannot be read; and changing it.
std::string GetCurrentFolder();
bool SetCurrentFolder(const std::string& folder);

// Ends the process at once without any clean-up; -1 becomes exit status 255.
[[noreturn]] void ExitProcessNow(int code);

// How a child process ended, from its wait status: "signal 11, Segmentation
// fault" or "exit status 1".
std::string DescribeProcessEnd(int status);

// Starts a copy of this program ("/proc/self/exe") with the arguments (argv[0]
// its name) and environment given, `fd` becoming its descriptor 3 and none of
// the caller's others reaching it. Its standard input and output lead nowhere,
// and so does its standard error unless keepErrors. No signal is blocked in
// it, and the signals listed start at their default action even where the
// caller ignores them. 0, with *pid set, or the system's error number.
int StartProgramCopy(char* const* argv, char* const* envp, int fd, bool keepErrors,
                     std::span<const int> defaultSignals, int* pid);

// Ignores the file-size signal, so that a write or a size past the program's
// own file-size limit (`ulimit -f`) fails with EFBIG, which its caller tells
// and lives on, as a write to a full disk fails, instead of killing the
// program. Done before the start-up of every program that links this file
// (the copies it starts inherit it); programs started from it with
// StartProgram get the signal's default action back.
void IgnoreFileSizeSignal();

// Puts the signals back to their default action. A fault in a copy must end it
// by its own signal, which names it to the caller: a handler the program's
// runtime put in place (a sanitizer's, which reports and exits with a status)
// would hide which one.
void ResetSignals(std::span<const int> signals);

// Why a module file was not loaded.
enum class ModuleRefusal
{
    kNone,
    kMissing,         // no file of that name is there
    kCannotOpen,      // the name is there, but no file could be opened through it:
                      // no permission, a loop of links, a link to a file that is
                      // gone, an I/O error (the system's reason in the message)
    kOutsideFolder,   // the file does not lie directly in the folder
    kWrongSuffix,     // the file's name does not end in the suffix
    kNotRegular,      // a FIFO, a folder, a device
    kEmpty,           // a file of no bytes
    kNotSharedObject, // no ELF shared object of this kind of machine word
    kTruncated,       // a part the header lists lies past the end of the file
    kLoaderFailed,    // the loader refused it (its message is kept)
    kTrialEnded,      // loading it ended the trial process (how, in the message)
    kTrialTimedOut,   // loading it held the trial process past its time
    kTrialNotRun,     // no trial process could be started
    kChanged          // the file changed between its checks and its load
};

// The time a trial load may take before its process is ended.
constexpr int kModuleTrialMilliseconds = 5000;

// Checks a module's ELF image before the loader sees it. The loader maps every
// loadable segment the program headers list and is killed (SIGBUS) when it then
// touches a page past the end of a cut-off file, so the header, the program
// header table and every loadable segment must lie inside the file. `read` fills
// n bytes from an offset and answers whether it could.
using ModuleImageReader = bool (*)(void* context, uint64_t offset, void* buffer, size_t n);
ModuleRefusal CheckModuleImage(uint64_t fileSize, ModuleImageReader read, void* context);

struct ModuleLoad
{
    void* module = nullptr;
    ModuleRefusal refusal = ModuleRefusal::kMissing;
    // The real file the path led to, when it led to one; with kCannotOpen for a
    // link to a file that is gone, the missing file the link names.
    std::string path;
    // The path as it was given, when its last part is a link: the file placed
    // there is not the file `path` names. Empty otherwise.
    std::string placed;
    // The loader's message with kLoaderFailed; how the trial process ended with
    // kTrialEnded ("signal 11, Segmentation fault"), the time it had with
    // kTrialTimedOut; the system's reason with kCannotOpen ("Permission denied").
    std::string loaderMessage;
};

// A whole image can still take the process down inside the loader (a file whose
// tail is zeros, a damaged dynamic section), and a module's constructors run
// during the load. So every module is first loaded by a copy of this program
// started for nothing else; only when that copy loads it and lives is the module
// loaded here. The copy gets the file's identity and refuses a path that leads
// elsewhere by then, and so does the load here, before and after it: the file
// tried is the file loaded.

// Loads a shared library whose file name lies in the executable's folder (or a
// subfolder of it). Names holding ".." or that resolve outside that folder are
// refused, and so is anything but a regular file with a whole ELF image that a
// trial load has taken. Returns null on failure; the other form says why.
void* LoadProgramModule(const std::string& relativeName);
ModuleLoad LoadModuleBesideProgram(const std::string& relativeName);
void* LoadModuleInFolder(const std::string& folder, const std::string& relativeName);
// Loads the shared library that `path` (absolute, or relative to the current
// folder, as the caller found it) resolves to, when that is a regular file lying
// directly in `folder` under a name that ends in `suffix` (in any case), and its
// image is whole and loads in a trial. The folder's own path may pass through
// links; the file's may only when the link ends directly in the folder under
// such a name.
ModuleLoad LoadModuleFileInFolder(const std::string& folder, const std::string& path,
                                  const std::string& suffix);
// Loads a module by absolute path with the same checks of the file, wherever it lies.
ModuleLoad LoadCheckedModule(const std::string& absolutePath);
void* GetModuleSymbol(void* module, const char* name);
void FreeProgramModule(void* module);

// Opens a web address with the desktop's opener (or a given program), started from
// an argument vector; only http and https addresses are accepted.
bool IsWebAddress(const std::string& address);
bool StartProgram(const std::string& program, const std::string& argument);

} // namespace compat
