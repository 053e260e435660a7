#include "compat/system/hostprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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
