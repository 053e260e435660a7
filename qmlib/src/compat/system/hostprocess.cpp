#include "compat/system/hostprocess.h"

#include "compat/system/sysfiles.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t n)
{
    int fd = *static_cast<int*>(context);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (n > 0)
    {
        ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The loader opens whatever it is given and waits there: a FIFO would hold
// start-up for ever, a device would be read from, and a cut-off library kills
// the process inside it. Only a regular file with a whole image goes on to it.
// The file is looked at without waiting for a writer and without following a
// last link (the caller has resolved the path already).
ModuleLoad LoadRegularFile(const std::string& resolved)
{
    ModuleLoad out;
    out.path = resolved;
    FileOpenResult opened;
    int fd = OpenRegularFile(resolved, FileAccess::kRead, &opened, false);
    if (fd < 0)
    {
        out.refusal =
            opened == FileOpenResult::kNotRegular ? ModuleRefusal::kNotRegular : ModuleRefusal::kMissing;
        return out;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        out.refusal = ModuleRefusal::kMissing;
    else if (st.st_size == 0)
        out.refusal = ModuleRefusal::kEmpty;
    else
        out.refusal = CheckModuleImage(static_cast<uint64_t>(st.st_size), ReadAt, &fd);
    close(fd);
    if (out.refusal != ModuleRefusal::kNone)
        return out;
    dlerror();
    out.module = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!out.module)
    {
        const char* message = dlerror();
        out.refusal = ModuleRefusal::kLoaderFailed;
        out.loaderMessage = message ? message : "";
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
    return LoadRegularFile(full).module;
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
    char base[PATH_MAX];
    char full[PATH_MAX];
    if (!realpath(path.c_str(), full))
        return out;
    std::string resolved = full;
    out.path = resolved;
    if (!realpath(folder.c_str(), base))
    {
        out.refusal = ModuleRefusal::kOutsideFolder;
        return out;
    }
    std::string prefix = std::string(base) + "/";
    std::string leaf = resolved.compare(0, prefix.size(), prefix) == 0 ? resolved.substr(prefix.size()) : "/";
    if (leaf.find('/') != std::string::npos)
        out.refusal = ModuleRefusal::kOutsideFolder;
    else if (!EndsWithNoCase(leaf, suffix))
        out.refusal = ModuleRefusal::kWrongSuffix;
    else
        return LoadRegularFile(resolved);
    return out;
}

ModuleLoad LoadCheckedModule(const std::string& absolutePath)
{
    ModuleLoad out;
    out.path = absolutePath;
    char full[PATH_MAX];
    if (absolutePath.empty() || absolutePath[0] != '/' || !realpath(absolutePath.c_str(), full))
        return out;
    return LoadRegularFile(full);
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
