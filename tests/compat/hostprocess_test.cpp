#include "compat/system/hostprocess.h"
#include "compat/system/threadstart.h"
#include "compat/testhooks.h"
#include "tests/support/damagedmodule.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace compat;

TEST(HostProcess, BuildsWindowsStyleCommandLine)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"game"}, ""},
        {{"game", "--multiple"}, "--multiple"},
        {{"game", "-wnd=1a2b", "--axtest"}, "-wnd=1a2b --axtest"},
        {{"game", "-wd=/tmp/a b", "-x"}, "-wd=\"/tmp/a b\" -x"},
        {{"game", "my file.txt"}, "\"my file.txt\""},
        {{"game", "options=a=1&b=2", "-x"}, "options=a=1&b=2 -x"},
        {{"game", "options=a=x y&b=2"}, "options=a=x y&b=2"},
        {{"game", "--cheat=ABC DEF"}, "--cheat=ABC DEF"},
        {{"game", ""}, "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.line) << c.line;
}

TEST(HostProcess, ExecutablePathIsAbsolute)
{
    std::string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(access(exe.c_str(), X_OK), 0);
}

// A folder beside the module folder whose name begins with its name ("appX"
// beside "app") is not inside it: neither a module below a folder nor one
// directly in it is loaded from there, nor from a file named so beside it.
TEST(HostProcess, AFolderBesideWhoseNameBeginsWithTheFoldersIsNotInsideIt)
{
    char tmpl[] = "/tmp/qmmodXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    for (const char* folder : {"/app", "/appX"})
        ASSERT_EQ(mkdir((root + folder).c_str(), 0700), 0) << folder;
    for (const char* to : {"/app/good.qmmod", "/appX/sibling.qmmod", "/appX.qmmod"})
        ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + root + to).c_str()), 0) << to;
    ASSERT_EQ(symlink("../appX/sibling.qmmod", (root + "/app/tosibling.qmmod").c_str()), 0);
    ASSERT_EQ(symlink("../appX.qmmod", (root + "/app/tobeside.qmmod").c_str()), 0);
    struct Case
    {
        const char* name;
        bool loads;
    };
    for (Case c : {Case{"good.qmmod", true}, Case{"tosibling.qmmod", false}, Case{"tobeside.qmmod", false}})
    {
        void* below = LoadModuleInFolder(root + "/app", c.name);
        EXPECT_EQ(below != nullptr, c.loads) << c.name;
        FreeProgramModule(below);
        const ModuleLoad in = LoadModuleFileInFolder(root + "/app", root + "/app/" + c.name, ".qmmod");
        EXPECT_EQ(in.module != nullptr, c.loads) << c.name << ": " << in.loaderMessage;
        FreeProgramModule(in.module);
    }
    for (const char* beside : {"/appX/sibling.qmmod", "/appX.qmmod"})
    {
        const ModuleLoad in = LoadModuleFileInFolder(root + "/app", root + beside, ".qmmod");
        EXPECT_EQ(in.refusal, ModuleRefusal::kOutsideFolder) << beside;
        FreeProgramModule(in.module);
    }
    std::system(("rm -rf " + root).c_str());
}

TEST(HostProcess, ModulesLoadOnlyFromInsideTheFolder)
{
    char tmpl[] = "/tmp/qmmodXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::ofstream(dir + "/notalib.qmmod") << "not an elf file";
    // Refused before any file is touched.
    EXPECT_EQ(LoadModuleInFolder(dir, "../etc/passwd"), nullptr);
    EXPECT_EQ(LoadModuleInFolder(dir, "/lib/x86_64-linux-gnu/libc.so.6"), nullptr);
    EXPECT_EQ(LoadModuleInFolder(dir, "a/../../x.so"), nullptr);
    EXPECT_EQ(LoadModuleInFolder(dir, "missing.qmmod"), nullptr);
    // Present but not a library: dlopen fails cleanly.
    EXPECT_EQ(LoadModuleInFolder(dir, "notalib.qmmod"), nullptr);
    // A link out of the folder is refused too.
    ASSERT_EQ(symlink("/lib/x86_64-linux-gnu/libm.so.6", (dir + "/link.so").c_str()), 0);
    EXPECT_EQ(LoadModuleInFolder(dir, "link.so"), nullptr);
    // So is a FIFO, unread: this one is kept filled, as one without a writer
    // would hold the loader for ever.
    ASSERT_EQ(mkfifo((dir + "/pipe.so").c_str(), 0600), 0);
    int pipe = open((dir + "/pipe.so").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const std::string filling(200, 'x');
    ASSERT_EQ(write(pipe, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
    EXPECT_EQ(LoadModuleInFolder(dir, "pipe.so"), nullptr);
    char back[256];
    EXPECT_EQ(read(pipe, back, sizeof(back)), static_cast<ssize_t>(filling.size()));
    close(pipe);
    std::system(("rm -rf " + dir).c_str());
}

namespace
{

// A shared object's image: an ELF header, its program header table right after
// it, and `size` bytes in all.
struct Image
{
    std::vector<uint8_t> bytes;
    ElfW(Ehdr) * Header() { return reinterpret_cast<ElfW(Ehdr)*>(bytes.data()); }
    ElfW(Phdr) * Segment(int i)
    {
        return reinterpret_cast<ElfW(Phdr)*>(bytes.data() + sizeof(ElfW(Ehdr))) + i;
    }
};

Image MakeImage(size_t size)
{
    Image image;
    image.bytes.assign(size, 0);
    ElfW(Ehdr)* h = image.Header();
    memcpy(h->e_ident, ELFMAG, SELFMAG);
    h->e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    h->e_ident[EI_DATA] = ELFDATA2LSB;
    h->e_ident[EI_VERSION] = EV_CURRENT;
    h->e_type = ET_DYN;
    h->e_phoff = sizeof(ElfW(Ehdr));
    h->e_phentsize = sizeof(ElfW(Phdr));
    h->e_phnum = 2;
    for (int i = 0; i < 2; ++i)
    {
        image.Segment(i)->p_type = PT_LOAD;
        image.Segment(i)->p_offset = 0;
        image.Segment(i)->p_filesz = 64;
        image.Segment(i)->p_memsz = 1 << 20; // memory past the file's part is the loader's to fill
    }
    return image;
}

bool ReadImage(void* context, uint64_t offset, void* buffer, size_t n)
{
    const auto& bytes = static_cast<Image*>(context)->bytes;
    if (offset > bytes.size() || n > bytes.size() - offset)
        return false;
    memcpy(buffer, bytes.data() + offset, n);
    return true;
}

} // namespace

TEST(HostProcess, ModuleImagesMustHoldEveryLoadableSegment)
{
    const size_t kSize = 4096;
    struct Case
    {
        const char* what;
        void (*change)(Image&);
        ModuleRefusal expected;
    } cases[] = {
        {"whole", [](Image&) {}, ModuleRefusal::kNone},
        {"segment ends at the end", [](Image& i) { i.Segment(1)->p_offset = kSize - 64; },
         ModuleRefusal::kNone},
        {"segment one byte past", [](Image& i) { i.Segment(1)->p_offset = kSize - 63; },
         ModuleRefusal::kTruncated},
        {"segment size wraps",
         [](Image& i)
         {
             i.Segment(1)->p_offset = 8;
             i.Segment(1)->p_filesz = ~ElfW(Xword)(0);
         },
         ModuleRefusal::kTruncated},
        {"other segment past",
         [](Image& i) { i.Segment(1)->p_type = PT_NOTE, i.Segment(1)->p_offset = 1 << 20; },
         ModuleRefusal::kNone},
        {"table past the end", [](Image& i) { i.Header()->e_phoff = kSize - sizeof(ElfW(Phdr)); },
         ModuleRefusal::kTruncated},
        {"cut", [](Image& i) { i.bytes.resize(1000); }, ModuleRefusal::kTruncated},
        {"cut in the header", [](Image& i) { i.bytes.resize(20); }, ModuleRefusal::kTruncated},
        {"empty", [](Image& i) { i.bytes.clear(); }, ModuleRefusal::kEmpty},
        {"text", [](Image& i) { memcpy(i.bytes.data(), "text", 4); }, ModuleRefusal::kNotSharedObject},
        {"program", [](Image& i) { i.Header()->e_type = ET_EXEC; }, ModuleRefusal::kNotSharedObject},
        {"other word size", [](Image& i) { i.Header()->e_ident[EI_CLASS] ^= 3; },
         ModuleRefusal::kNotSharedObject},
        {"no segments", [](Image& i) { i.Header()->e_phnum = 0; }, ModuleRefusal::kNotSharedObject},
        {"odd table entries", [](Image& i) { i.Header()->e_phentsize = 8; }, ModuleRefusal::kNotSharedObject},
    };
    for (const Case& c : cases)
    {
        Image image = MakeImage(kSize);
        image.Segment(1)->p_offset = 1024;
        c.change(image);
        EXPECT_EQ(CheckModuleImage(image.bytes.size(), ReadImage, &image), c.expected) << c.what;
    }
}

namespace
{

// A folder with the whole test module and the two damaged copies of it that
// pass every check of the file alone.
class TrialLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qmtrialXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mDir = tmpl;
        std::ofstream(mDir + "/good.so", std::ios::binary) << damagedmodule::ReadBytes(QM_TEST_PLUGIN);
        damagedmodule::WriteZeroTailCopy(QM_TEST_PLUGIN, mDir + "/tail.so");
        damagedmodule::WriteZeroedDynamicCopy(QM_TEST_PLUGIN, mDir + "/dynamic.so");
    }
    void TearDown() override
    {
        compat::test::SetAfterModuleTrial(nullptr);
        std::system(("rm -rf " + mDir).c_str());
    }
    std::string mDir;
};

} // namespace

TEST_F(TrialLoadTest, AModuleThatWouldTakeTheLoaderDownIsRefusedAfterItsTrial)
{
    struct Case
    {
        const char* name;
        ModuleRefusal expected;
    } cases[] = {
        {"tail.so", ModuleRefusal::kTrialEnded},
        {"dynamic.so", ModuleRefusal::kTrialEnded},
        {"good.so", ModuleRefusal::kNone},
    };
    for (const Case& c : cases)
    {
        // Both ways in: by absolute path, and by name below a folder.
        ModuleLoad load = LoadCheckedModule(mDir + "/" + c.name);
        EXPECT_EQ(load.refusal, c.expected) << c.name << ": " << load.loaderMessage;
        EXPECT_EQ(load.module != nullptr, c.expected == ModuleRefusal::kNone) << c.name;
        if (c.expected == ModuleRefusal::kTrialEnded)
        {
            EXPECT_FALSE(load.loaderMessage.empty()) << c.name;
        }
        void* module = LoadModuleInFolder(mDir, c.name);
        EXPECT_EQ(module != nullptr, c.expected == ModuleRefusal::kNone) << c.name;
        FreeProgramModule(load.module);
        FreeProgramModule(module);
    }
}

TEST_F(TrialLoadTest, AFileReplacedAfterItsTrialIsNotLoaded)
{
    // Between the trial and the load here, the name comes to lead to another
    // file: the damaged one, which would take this process down.
    compat::test::SetAfterModuleTrial(
        [](const char* path)
        {
            std::string dir = path;
            dir.resize(dir.rfind('/'));
            EXPECT_EQ(rename((dir + "/tail.so").c_str(), path), 0);
        });
    ModuleLoad load = LoadCheckedModule(mDir + "/good.so");
    EXPECT_EQ(load.refusal, ModuleRefusal::kChanged);
    EXPECT_EQ(load.module, nullptr);
}

// A module whose name is not there is missing, which is no error; a name that
// is there but leads to no file that can be opened or read is refused with the
// system's reason: a loop of links, a link to a file that is gone (named with
// the file it leads to), a name too long, no permission, a failing disk. This
// process runs as root, so the file it may not read is planted.
TEST_F(TrialLoadTest, ANameThatIsThereButLeadsToNoReadableFileIsRefusedWithTheSystemsReason)
{
    char real[PATH_MAX];
    ASSERT_NE(realpath(mDir.c_str(), real), nullptr);
    const std::string dir = real;
    for (const char* copy : {"locked.so", "failing.so", "vanished.so"})
        std::ofstream(mDir + "/" + copy, std::ios::binary) << damagedmodule::ReadBytes(QM_TEST_PLUGIN);
    // A link into a folder that is not there, by way of one that is.
    const std::string far = "../" + dir.substr(dir.rfind('/') + 1) + "/nowhere/lib.so";
    const std::pair<std::string, std::string> links[] = {
        {"loop.so", "loop2.so"},     {"loop2.so", "loop.so"}, {"dangling.so", "gone.so"},
        {"chain.so", "dangling.so"}, {"far.so", far},         {"bylink.so", "locked.so"}};
    for (const auto& link : links)
        ASSERT_EQ(symlink(link.second.c_str(), (mDir + "/" + link.first).c_str()), 0) << link.first;
    compat::test::FailFileRead(dir + "/locked.so", EACCES, true);
    compat::test::FailFileRead(dir + "/failing.so", EIO, false);
    compat::test::FailFileRead(dir + "/vanished.so", ENOENT, true);
    const std::string longName(300, 'n');

    struct Case
    {
        std::string name;
        ModuleRefusal refusal;
        std::string reason;
        std::string path;   // the file named ("" : the path given)
        std::string placed; // the link named with it
    };
    const Case cases[] = {
        {"missing.so", ModuleRefusal::kMissing, "", "", ""},
        {"nofolder/x.so", ModuleRefusal::kMissing, "", "", ""},
        {"good.so/x.so", ModuleRefusal::kMissing, "", "", ""},
        {"vanished.so", ModuleRefusal::kMissing, "", dir + "/vanished.so", ""},
        {"loop.so", ModuleRefusal::kCannotOpen, "Too many levels of symbolic links", "", ""},
        {"dangling.so", ModuleRefusal::kCannotOpen, "No such file or directory", dir + "/gone.so",
         mDir + "/dangling.so"},
        {"chain.so", ModuleRefusal::kCannotOpen, "No such file or directory", dir + "/gone.so",
         mDir + "/chain.so"},
        {"far.so", ModuleRefusal::kCannotOpen, "No such file or directory", dir + "/nowhere/lib.so",
         mDir + "/far.so"},
        {longName + ".so", ModuleRefusal::kCannotOpen, "File name too long", "", ""},
        {"locked.so", ModuleRefusal::kCannotOpen, "Permission denied", dir + "/locked.so", ""},
        {"bylink.so", ModuleRefusal::kCannotOpen, "Permission denied", dir + "/locked.so",
         mDir + "/bylink.so"},
        {"failing.so", ModuleRefusal::kCannotOpen, "Input/output error", dir + "/failing.so", ""},
        {"good.so", ModuleRefusal::kNone, "", dir + "/good.so", ""},
    };
    for (const Case& c : cases)
    {
        const std::string given = mDir + "/" + c.name;
        const std::string label = c.name.substr(0, 40);
        // By absolute path, and as a file that must lie in a folder.
        for (const ModuleLoad& load : {LoadCheckedModule(given), LoadModuleFileInFolder(mDir, given, ".so")})
        {
            EXPECT_EQ(load.refusal, c.refusal) << label << ": " << load.loaderMessage;
            EXPECT_EQ(load.module != nullptr, c.refusal == ModuleRefusal::kNone) << label;
            if (c.refusal == ModuleRefusal::kCannotOpen)
            {
                EXPECT_EQ(load.loaderMessage, c.reason) << label;
            }
            EXPECT_EQ(load.path, c.path.empty() ? given : c.path) << label;
            EXPECT_EQ(load.placed, c.placed) << label;
            FreeProgramModule(load.module);
        }
    }
    for (const char* planted : {"locked.so", "failing.so", "vanished.so"})
        compat::test::FailFileRead(dir + "/" + planted, 0, true);
    // Taken away, the failure is gone.
    ModuleLoad load = LoadCheckedModule(mDir + "/locked.so");
    EXPECT_EQ(load.refusal, ModuleRefusal::kNone) << load.loaderMessage;
    FreeProgramModule(load.module);
}

TEST(HostProcess, OnlyWebAddressesAreOpened)
{
    struct Case
    {
        const char* address;
        bool web;
    } cases[] = {
        {"http://example.org/", true}, {"HTTPS://example.org/x?a=b", true},
        {"https://", false},           {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},     {"javascript:alert(1)", false},
        {"http://a\nb", false},        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

// The file-size signal is ignored in this program from its start, so that a
// write past its own file-size limit fails instead of killing it; a program it
// starts for the user gets the signal's default action back.
TEST(HostProcess, TheFileSizeSignalIsIgnoredHereButNotInAProgramStartedFromHere)
{
    struct sigaction here;
    std::memset(&here, 0, sizeof here);
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &here), 0);
    EXPECT_EQ(here.sa_handler, SIG_IGN);

    char folder[] = "/tmp/qmstartprogramXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/ignored.sh";
    const std::string out = std::string(folder) + "/ignored.txt";
    std::ofstream(script) << "grep SigIgn /proc/self/status > '" << out << ".part' && mv '" << out
                          << ".part' '" << out << "'\n";
    ASSERT_TRUE(StartProgram("/bin/sh", script));
    std::string line;
    for (int i = 0; i < 1000 && line.empty(); ++i)
    {
        std::ifstream in(out);
        std::getline(in, line);
        if (line.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::remove(script.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

namespace
{
std::vector<std::string> gRefusals;

// Children of this process running (or left unreaped) as `name`.
int ChildrenNamed(const std::string& name)
{
    int found = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(proc))
    {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        // pid (comm) state ppid ...
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string state, parent;
        std::istringstream rest(text.substr(close + 1));
        rest >> state >> parent;
        found += text.substr(open + 1, close - open - 1) == name && parent == self;
    }
    closedir(proc);
    return found;
}

bool WaitForNoChildNamed(const std::string& name)
{
    for (int i = 0; i < 500; ++i)
    {
        if (ChildrenNamed(name) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
} // namespace

// A program the game starts is reaped when it ends. The thread that reaps it
// starts first: where the system refuses that thread, the program is not
// started at all (a zombie would hold a place under the very process limit
// that refused it), and the refusal is told once however often it is asked.
TEST(HostProcess, AProgramIsStartedOnlyWithTheThreadThatReapsIt)
{
    compat::SetRefusalLog([](const char* line) { gRefusals.push_back(line); });
    gRefusals.clear();
    ASSERT_TRUE(StartProgram("/bin/sleep", "0.1"));
    EXPECT_TRUE(WaitForNoChildNamed("sleep")) << "the program was left unreaped";
    EXPECT_TRUE(gRefusals.empty());

    compat::test::RefuseThreadStarts(EAGAIN);
    EXPECT_FALSE(StartProgram("/bin/sleep", "5"));
    EXPECT_FALSE(StartProgram("/bin/sleep", "5"));
    compat::test::RefuseThreadStarts(0);
    EXPECT_EQ(ChildrenNamed("sleep"), 0) << "the program was started without its reaper";
    WaitForNoChildNamed("sleep");
    const std::vector<std::string> told = {
        "No thread could be started for waiting for the programs the game starts (Resource temporarily "
        "unavailable): no program is started"};
    EXPECT_EQ(gRefusals, told);

    // A program that cannot be started at all is told too, with its reason.
    gRefusals.clear();
    EXPECT_FALSE(StartProgram("/nonexistent/opener", "http://example.org/"));
    const std::vector<std::string> missing = {
        "/nonexistent/opener could not be started (No such file or directory)"};
    EXPECT_EQ(gRefusals, missing);
    compat::SetRefusalLog(nullptr);
}
