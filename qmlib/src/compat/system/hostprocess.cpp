#include "compat/system/hostprocess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

// The loader opens whatever it is given and waits there: a FIFO would hold
// start-up for ever, a device would be read from. Only a regular file goes on
// to it. The file is looked at without waiting for a writer and without
// following a last link (the caller has resolved the path already).
void* LoadRegularFile(const std::string& resolved)
{
    int fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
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

std::string GetExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string GetCurrentFolder()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof(buf)))
        return std::string();
    return buf;
}

bool SetCurrentFolder(const std::string& folder)
{
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

void ExitProcessNow(int code)
{
    _exit(code & 0xFF);
}

void* LoadModuleInFolder(const std::string& folder, const std::string& relativeName)
{
    if (folder.empty() || relativeName.empty() || relativeName[0] == '/')
        return nullptr;
    // Every part of the name must stay below the folder.
    size_t start = 0;
    while (start <= relativeName.size())
    {
        size_t end = relativeName.find('/', start);
        if (end == std::string::npos)
            end = relativeName.size();
        if (relativeName.compare(start, end - start, "..") == 0 && end - start == 2)
            return nullptr;
        start = end + 1;
    }
    char base[PATH_MAX];
    char full[PATH_MAX];
    if (!realpath(folder.c_str(), base))
        return nullptr;
    std::string joined = std::string(base) + "/" + relativeName;
    if (!realpath(joined.c_str(), full))
        return nullptr;
    std::string prefix = std::string(base) + "/";
    if (std::string(full).compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    return LoadRegularFile(full);
}

void* LoadModuleFileInFolder(const std::string& folder, const std::string& path, const std::string& suffix)
{
    if (folder.empty() || path.empty() || suffix.empty())
        return nullptr;
    // Both sides are compared as the kernel finds them: the folder through its
    // own links (an installation may link its asset folder in), the file
    // through the whole of its path, so a link is judged by where it ends.
    char base[PATH_MAX];
    char full[PATH_MAX];
    if (!realpath(folder.c_str(), base) || !realpath(path.c_str(), full))
        return nullptr;
    std::string resolved = full;
    std::string prefix = std::string(base) + "/";
    if (resolved.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    std::string leaf = resolved.substr(prefix.size());
    if (leaf.find('/') != std::string::npos || !EndsWithNoCase(leaf, suffix))
        return nullptr;
    return LoadRegularFile(resolved);
}

void* LoadProgramModule(const std::string& relativeName)
{
    std::string exe = GetExecutablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    return LoadModuleInFolder(exe.substr(0, slash), relativeName);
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
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, args.data(), environ) != 0)
        return false;
    // The opener runs on its own; reap it in the background so no zombie stays.
    std::thread(
        [pid]
        {
            int status = 0;
            waitpid(pid, &status, 0);
        })
        .detach();
    return true;
}

} // namespace compat
