#include "compat/system/hostprocess.h"

#include "compat/system/privatefile.h"
#include "compat/system/sysfiles.h"
#include "compat/system/threadstart.h"
#include "compat/testhooks.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace compat
{

namespace
{

bool HasBlank(const std::string& s)
{
    return s.find_first_of(" \t") != std::string::npos || s.empty();
}

std::string QuoteArgument(const std::string& arg)
{
    if (!HasBlank(arg))
        return arg;
    // The folder option is the one reader that takes a quoted value.
    if (arg.rfind("-wd=", 0) == 0)
        return "-wd=\"" + arg.substr(4) + "\"";
    // Other "name=value" options are read up to a blank or an "&", as they
    // were typed on a Windows command line.
    if (arg.find('=') != std::string::npos)
        return arg;
    return "\"" + arg + "\"";
}

// The system's reason for an error, as one line names it ("Permission denied").
std::string SystemReason(int error)
{
    const char* text = strerrordesc_np(error);
    return text ? text : "error " + std::to_string(error);
}

// A module file being checked: its descriptor, the error of the first read
// that failed (0 while none has; a read past the end is no error), and the
// error a test planted for its reads.
struct ModuleFile
{
    int fd = -1;
    int readError = 0;
    int plantedReadError = 0;
};

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t n)
{
    ModuleFile& file = *static_cast<ModuleFile*>(context);
    if (file.plantedReadError != 0)
    {
        file.readError = file.plantedReadError;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (n > 0)
    {
        ssize_t got = pread(file.fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && file.readError == 0)
            file.readError = errno;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

// --- Trial loads ---------------------------------------------------------
//
// A trial runs this same program again ("/proc/self/exe": the installed game, a
// build tree's program or a test's copy alike) with a hidden argument, which a
// constructor below sees before the program's own start-up runs. A fork that
// loaded the module itself would run the loader in a copy of a process whose other
// threads (sound, video) may hold its locks; a fresh program holds none. The
// trial writes one report to descriptor 3: "K" loaded, "L" and the loader's
// message, "C" the path led to another file; it never returns to the program.

const char kTrialArgument[] = "--qm-module-trial";
constexpr int kTrialReportFd = 3;

std::atomic<int> gTrialMilliseconds{kModuleTrialMilliseconds};
std::atomic<void (*)(const char*)> gAfterTrial{nullptr};

// What a path leads to, as one text: the file's identity, its size and the
// times of its last change. Two equal stamps are the same unchanged file.
bool StampOf(const struct stat& st, char* out, size_t size)
{
    int n = std::snprintf(out, size, "%" PRIu64 ":%" PRIu64 ":%" PRId64 ":%" PRId64 ".%ld:%" PRId64 ".%ld",
                          static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                          st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool PathHasStamp(const char* path, const char* stamp)
{
    struct stat st;
    char now[128];
    return stat(path, &st) == 0 && StampOf(st, now, sizeof now) && std::strcmp(now, stamp) == 0;
}

void WriteReport(const char* tag, const char* message)
{
    std::string report = std::string(tag) + (message ? message : "");
    size_t done = 0;
    while (done < report.size())
    {
        ssize_t n = write(kTrialReportFd, report.data() + done, report.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The trial process's whole work. The module stays loaded: the process ends
// at once, without running anything of the module's at exit.
[[noreturn]] void RunTrial(const char* path, const char* stamp)
{
    if (!PathHasStamp(path, stamp))
    {
        WriteReport("C", nullptr);
        _exit(0);
    }
    // A fault while loading ends the trial by its own signal, which names it
    // in the refusal.
    const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    ResetSignals(faults);
    dlerror();
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        const char* message = dlerror();
        WriteReport("L", message ? message : "");
        _exit(0);
    }
    WriteReport(PathHasStamp(path, stamp) ? "K" : "C", nullptr);
    _exit(0);
}

// Before anything of the program's own runs, the file-size signal is ignored
// in every program linking this file: the game, the programs that start the
// engine, and the copies of them that serve tasks or try modules.
__attribute__((constructor(101))) void IgnoreFileSizeSignalAtStart()
{
    IgnoreFileSizeSignal();
}

// Runs before the program's own other constructors (the libraries it links have
// run theirs); the C library hands the program's arguments to it.
__attribute__((constructor(101))) void TakeTrialArgument(int argc, char** argv, char**)
{
    if (argc == 4 && argv && argv[1] && std::strcmp(argv[1], kTrialArgument) == 0)
        RunTrial(argv[2], argv[3]);
}

// Waits for the trial process up to its time; false when it is still running.
bool WaitForTrial(pid_t pid, int& status)
{
    const int kStepMilliseconds = 2;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
        {
            status = 0;
            return true; // reaped elsewhere: no report will say it loaded
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= gTrialMilliseconds.load())
            return false;
        timespec step{0, kStepMilliseconds * 1000000L};
        nanosleep(&step, nullptr);
    }
}

// Loads the file in a trial process and says how that went.
ModuleRefusal TryModuleApart(const std::string& path, const char* stamp, std::string& message)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0)
        return ModuleRefusal::kTrialNotRun;
    std::string program = GetExecutablePath();
    std::string file = path;
    std::string mark = stamp;
    std::string argument = kTrialArgument;
    char* argv[] = {program.data(), argument.data(), file.data(), mark.data(), nullptr};
    // Whatever the module or the loader prints stays out of the game's output.
    int pid = -1;
    const bool started = !program.empty() && StartProgramCopy(argv, environ, report[1], false, {}, &pid) == 0;
    close(report[1]);
    if (!started)
    {
        close(report[0]);
        return ModuleRefusal::kTrialNotRun;
    }

    int status = 0;
    if (!WaitForTrial(pid, status))
    {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        close(report[0]);
        message = std::to_string(gTrialMilliseconds.load()) + " ms";
        return ModuleRefusal::kTrialTimedOut;
    }
    // The report is read without waiting: a process the module started may
    // still hold the pipe open.
    std::string text;
    char buffer[512];
    for (;;)
    {
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 4096)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(report[0]);
    bool ended = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (ended || text.empty())
    {
        message = DescribeProcessEnd(status);
        return ModuleRefusal::kTrialEnded;
    }
    switch (text[0])
    {
    case 'K':
        return ModuleRefusal::kNone;
    case 'L':
        message = text.substr(1);
        return ModuleRefusal::kLoaderFailed;
    case 'C':
        return ModuleRefusal::kChanged;
    default:
        message = DescribeProcessEnd(status);
        return ModuleRefusal::kTrialEnded;
    }
}

// A module file that is there but cannot be opened or read: refused with the
// system's reason.
void RefuseUnreadable(ModuleLoad& out, int error)
{
    out.refusal = ModuleRefusal::kCannotOpen;
    out.loaderMessage = SystemReason(error);
}

// The loader opens whatever it is given and waits there: a FIFO would hold
// start-up for ever, a device would be read from, and a cut-off library kills
// the process inside it. Only a regular file with a whole image goes on to a
// trial load, and only what the trial loaded is loaded here. The file is looked
// at without waiting for a writer and without following a last link (the
// caller has resolved the path already; `placed` is the link it was given, if
// any).
ModuleLoad LoadRegularFile(const std::string& resolved, const std::string& placed)
{
    ModuleLoad out;
    out.path = resolved;
    out.placed = placed;
    bool plantedAtOpen = false;
    const int planted = PlantedReadError(resolved, &plantedAtOpen);
    ModuleFile file;
    FileOpenResult opened = FileOpenResult::kCannotOpen;
    int openError = planted;
    if (!plantedAtOpen)
        file.plantedReadError = planted;
    if (planted == 0 || !plantedAtOpen)
    {
        errno = 0; // an open that fails leaves its reason here
        file.fd = OpenRegularFile(resolved, FileAccess::kRead, &opened, false);
        openError = errno;
    }
    if (file.fd < 0)
    {
        if (opened == FileOpenResult::kNotRegular)
            out.refusal = ModuleRefusal::kNotRegular;
        else if (openError == ENOENT || openError == ENOTDIR)
            out.refusal = ModuleRefusal::kMissing; // gone since its path was resolved
        else if (openError == ELOOP)
            out.refusal = ModuleRefusal::kChanged; // a link since then: the open follows none
        else
            RefuseUnreadable(out, openError);
        return out;
    }
    struct stat st;
    char stamp[128] = "";
    if (fstat(file.fd, &st) != 0)
        RefuseUnreadable(out, errno);
    else if (st.st_size == 0)
        out.refusal = ModuleRefusal::kEmpty;
    else if (!StampOf(st, stamp, sizeof stamp))
        RefuseUnreadable(out, EOVERFLOW);
    else
        out.refusal = CheckModuleImage(static_cast<uint64_t>(st.st_size), ReadAt, &file);
    close(file.fd);
    // A read that failed says nothing of the image: the file could not be read.
    if (file.readError != 0)
        RefuseUnreadable(out, file.readError);
    if (out.refusal != ModuleRefusal::kNone)
        return out;
    out.refusal = TryModuleApart(resolved, stamp, out.loaderMessage);
    if (out.refusal != ModuleRefusal::kNone)
        return out;
    if (auto call = gAfterTrial.load())
        call(resolved.c_str());
    if (!PathHasStamp(resolved.c_str(), stamp))
    {
        out.refusal = ModuleRefusal::kChanged;
        return out;
    }
    dlerror();
    out.module = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!out.module)
    {
        const char* message = dlerror();
        out.refusal = ModuleRefusal::kLoaderFailed;
        out.loaderMessage = message ? message : "";
    }
    else if (!PathHasStamp(resolved.c_str(), stamp))
    {
        dlclose(out.module);
        out.module = nullptr;
        out.refusal = ModuleRefusal::kChanged;
    }
    return out;
}

// The path as given when its last part is a link, else nothing.
std::string PlacedLink(const std::string& path)
{
    return IsLink(path) ? path : std::string();
}

// The outcome for a path given to a loader through which no file was reached,
// the system's error being `error`. A name that is not there is missing, which
// is no error for a module that is optional. Any other name is refused with
// the system's reason: one that cannot be followed or looked at (a loop of
// links, no permission on the way, a name too long), and a link whose file is
// gone, a name the user placed, named with the file it leads to.
ModuleLoad Unreachable(const std::string& given, int error)
{
    ModuleLoad out;
    out.path = given;
    bool absent = error == ENOENT || error == ENOTDIR;
    if (absent && PlacedLink(given).empty())
        return out;
    RefuseUnreadable(out, error);
    if (absent)
    {
        out.path = MissingLinkEnd(given);
        out.placed = given;
    }
    return out;
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

} // namespace

std::string BuildCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i])
            continue;
        if (!line.empty())
            line += ' ';
        line += QuoteArgument(argv[i]);
    }
    return line;
}

// The paths are read into the heap, not the stack: a bounded task's copy is
// started where a picture is asked for, on a thread whose stack may be as
// small as the program's own limit (`ulimit -s`) makes it.
std::string GetExecutablePath()
{
    std::string buf(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return std::string();
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string GetCurrentFolder()
{
    char* folder = getcwd(nullptr, 0);
    if (!folder)
        return std::string();
    std::string out = folder;
    free(folder);
    return out;
}

bool SetCurrentFolder(const std::string& folder)
{
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

void ExitProcessNow(int code)
{
    _exit(code & 0xFF);
}

std::string DescribeProcessEnd(int status)
{
    char text[64];
    if (WIFSIGNALED(status))
    {
        const char* name = sigdescr_np(WTERMSIG(status));
        std::snprintf(text, sizeof text, "signal %d, %s", WTERMSIG(status), name ? name : "unknown");
    }
    else
        std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    return text;
}

int StartProgramCopy(char* const* argv, char* const* envp, int fd, bool keepErrors,
                     std::span<const int> defaultSignals, int* pid)
{
    // The descriptor is moved to 3 in the copy; were it 3 already, the move
    // would keep it closed on exec.
    int moved = -1;
    if (fd == kTrialReportFd)
        fd = moved = fcntl(fd, F_DUPFD_CLOEXEC, kTrialReportFd + 1);
    if (fd < 0)
        return EBADF;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keepErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, kTrialReportFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kTrialReportFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : defaultSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t started = -1;
    const int error = posix_spawn(&started, "/proc/self/exe", &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (moved >= 0)
        close(moved);
    if (error == 0)
        *pid = started;
    return error;
}

void IgnoreFileSizeSignal()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

void ResetSignals(std::span<const int> signals)
{
    for (int signal : signals)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

ModuleRefusal CheckModuleImage(uint64_t fileSize, ModuleImageReader read, void* context)
{
    using Header = ElfW(Ehdr);
    using ProgramHeader = ElfW(Phdr);
#if __SIZEOF_POINTER__ == 8
    const unsigned char kClass = ELFCLASS64;
#else
    const unsigned char kClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const unsigned char kData = ELFDATA2LSB;
#else
    const unsigned char kData = ELFDATA2MSB;
#endif
    if (fileSize == 0)
        return ModuleRefusal::kEmpty;
    unsigned char ident[SELFMAG];
    if (fileSize < SELFMAG || !read(context, 0, ident, SELFMAG) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return ModuleRefusal::kNotSharedObject;
    Header header;
    if (fileSize < sizeof header || !read(context, 0, &header, sizeof header))
        return ModuleRefusal::kTruncated;
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return ModuleRefusal::kNotSharedObject;
    // Sizes are compared by subtraction, so no sum can wrap.
    uint64_t tableSize = uint64_t(header.e_phnum) * sizeof(ProgramHeader);
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff)
        return ModuleRefusal::kTruncated;
    std::vector<ProgramHeader> table(header.e_phnum);
    if (!read(context, header.e_phoff, table.data(), tableSize))
        return ModuleRefusal::kTruncated;
    for (const ProgramHeader& segment : table)
    {
        if (segment.p_type != PT_LOAD)
            continue;
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset)
            return ModuleRefusal::kTruncated;
    }
    return ModuleRefusal::kNone;
}

namespace
{

// The path as the kernel finds it, into the heap rather than a buffer of
// PATH_MAX on the stack; false, with errno set, when it cannot be found.
bool RealPath(const std::string& path, std::string& out)
{
    char* found = realpath(path.c_str(), nullptr);
    if (!found)
        return false;
    out = found;
    free(found);
    return true;
}

ModuleLoad LoadModuleBelowFolder(const std::string& folder, const std::string& relativeName)
{
    ModuleLoad out;
    out.path = relativeName;
    if (folder.empty() || relativeName.empty() || relativeName[0] == '/')
    {
        out.refusal = ModuleRefusal::kOutsideFolder;
        return out;
    }
    // Every part of the name must stay below the folder.
    size_t start = 0;
    while (start <= relativeName.size())
    {
        size_t end = relativeName.find('/', start);
        if (end == std::string::npos)
            end = relativeName.size();
        if (relativeName.compare(start, end - start, "..") == 0 && end - start == 2)
        {
            out.refusal = ModuleRefusal::kOutsideFolder;
            return out;
        }
        start = end + 1;
    }
    std::string base;
    std::string full;
    if (!RealPath(folder, base))
    {
        int error = errno;
        return Unreachable(folder + "/" + relativeName, error);
    }
    std::string joined = base + "/" + relativeName;
    if (!RealPath(joined, full))
        return Unreachable(joined, errno);
    out.path = full;
    out.placed = PlacedLink(joined);
    std::string prefix = base + "/";
    if (full.compare(0, prefix.size(), prefix) != 0)
    {
        out.refusal = ModuleRefusal::kOutsideFolder;
        return out;
    }
    return LoadRegularFile(full, out.placed);
}

} // namespace

void* LoadModuleInFolder(const std::string& folder, const std::string& relativeName)
{
    return LoadModuleBelowFolder(folder, relativeName).module;
}

ModuleLoad LoadModuleFileInFolder(const std::string& folder, const std::string& path,
                                  const std::string& suffix)
{
    ModuleLoad out;
    out.path = path;
    if (folder.empty() || path.empty() || suffix.empty())
        return out;
    // Both sides are compared as the kernel finds them: the folder through its
    // own links (an installation may link its asset folder in), the file
    // through the whole of its path, so a link is judged by where it ends.
    std::string base;
    std::string resolved;
    if (!RealPath(path, resolved))
        return Unreachable(path, errno);
    out.path = resolved;
    out.placed = PlacedLink(path);
    if (!RealPath(folder, base))
    {
        out.refusal = ModuleRefusal::kOutsideFolder;
        return out;
    }
    std::string prefix = base + "/";
    std::string leaf = resolved.compare(0, prefix.size(), prefix) == 0 ? resolved.substr(prefix.size()) : "/";
    if (leaf.find('/') != std::string::npos)
        out.refusal = ModuleRefusal::kOutsideFolder;
    else if (!EndsWithNoCase(leaf, suffix))
        out.refusal = ModuleRefusal::kWrongSuffix;
    else
        return LoadRegularFile(resolved, out.placed);
    return out;
}

ModuleLoad LoadCheckedModule(const std::string& absolutePath)
{
    ModuleLoad out;
    out.path = absolutePath;
    std::string full;
    if (absolutePath.empty() || absolutePath[0] != '/')
        return out;
    if (!RealPath(absolutePath, full))
        return Unreachable(absolutePath, errno);
    return LoadRegularFile(full, PlacedLink(absolutePath));
}

ModuleLoad LoadModuleBesideProgram(const std::string& relativeName)
{
    std::string exe = GetExecutablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
    {
        ModuleLoad out;
        out.path = relativeName;
        return out;
    }
    return LoadModuleBelowFolder(exe.substr(0, slash), relativeName);
}

void* LoadProgramModule(const std::string& relativeName)
{
    return LoadModuleBesideProgram(relativeName).module;
}

void* GetModuleSymbol(void* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

void FreeProgramModule(void* module)
{
    if (module)
        dlclose(module);
}

bool IsWebAddress(const std::string& address)
{
    auto starts = [&](const char* p)
    {
        size_t n = std::char_traits<char>::length(p);
        if (address.size() <= n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != p[i])
                return false;
        return true;
    };
    if (!starts("http://") && !starts("https://"))
        return false;
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool StartProgram(const std::string& program, const std::string& argument)
{
    if (program.empty())
        return false;
    std::vector<char*> args;
    std::string prog = program;
    std::string arg = argument;
    args.push_back(prog.data());
    args.push_back(arg.data());
    args.push_back(nullptr);
    // Another program starts with the file-size signal as the system leaves
    // it, not ignored as it is in this one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The opener runs on its own and is reaped in the background so that no
    // zombie stays (under a process limit it would hold a place). The thread
    // that reaps it starts first: where the system refuses it, the program is
    // not started at all rather than left unreaped.
    struct Reaping
    {
        std::mutex mutex;
        std::condition_variable told;
        bool known = false;
        pid_t pid = -1;
    };
    auto reaping = std::make_shared<Reaping>();
    if (!StartDetachedThread("waiting for the programs the game starts", "no program is started",
                             [reaping]
                             {
                                 std::unique_lock<std::mutex> lock(reaping->mutex);
                                 reaping->told.wait(lock, [&] { return reaping->known; });
                                 const pid_t child = reaping->pid;
                                 lock.unlock();
                                 int status = 0;
                                 while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR)
                                 {
                                 }
                             }))
    {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, prog.c_str(), nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    {
        std::lock_guard<std::mutex> lock(reaping->mutex);
        reaping->known = true;
        reaping->pid = error == 0 ? pid : -1;
    }
    reaping->told.notify_all();
    if (error != 0)
    {
        const char* reason = strerrordesc_np(error);
        LogRefusal("%s could not be started (%s)", prog.c_str(), reason ? reason : "unknown error");
    }
    return error == 0;
}

} // namespace compat

namespace compat::test
{
void SetModuleTrialTime(int milliseconds)
{
    gTrialMilliseconds = milliseconds > 0 ? milliseconds : kModuleTrialMilliseconds;
}

void SetAfterModuleTrial(void (*call)(const char* path))
{
    gAfterTrial = call;
}
} // namespace compat::test
