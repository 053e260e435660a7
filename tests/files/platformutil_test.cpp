#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "files/platformutil.h"
#include "app/tplatform.h"
#include "compat/system/hostprocess.h"
#include "compat/testhooks.h"
#include "base/log.h"
#include "compat/system/sysfiles.h"
#include "tests/compat/forkedrun.h"
#include "tests/support/filetree.h"
#include "tests/support/openfiles.h"

TEST(PlatformUtil, Utf8ToUtf16GrowsOnlyForLongerText)
{
    Utf8ToUtf16("abc");
    const char16_t* ten = Utf8ToUtf16("0123456789");
    const char16_t* three = Utf8ToUtf16("xyz");
    EXPECT_EQ(ten, three); // the 21-unit buffer is reused
    EXPECT_EQ(std::u16string(ten), u"xyz");
    EXPECT_EQ(std::u16string(Utf8ToUtf16("\xC3\xA9t\xC3\xA9")), u"\u00e9t\u00e9");
    EXPECT_EQ(std::u16string(Utf8ToUtf16("a\xFFz\xC3")), u"a\uFFFDz\uFFFD"); // malformed bytes
    EXPECT_EQ(Utf8ToUtf16("")[0], 0);
}

TEST(PlatformUtil, Utf16ToUtf8)
{
    struct Case
    {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u"plain", "plain"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair gives the 4-byte form
        {u"a\xD800z", "a\xEF\xBF\xBDz"},     // an unpaired surrogate
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Utf16ToUtf8(c.in).CStr(), c.out);
    EXPECT_STREQ(Utf16ToUtf8(Utf8ToUtf16("\xF0\x9F\x98\x80")).CStr(), "\xF0\x9F\x98\x80");
}

TEST(PlatformUtil, ComputerIdFromHardwareAddress)
{
    const uint8_t address[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0};
    EXPECT_STREQ(MakeComputerId(address).CStr(), "QBSDQDWHQFFJWKDK");

    TString id = GetComputerId();
    ASSERT_EQ(id.Length(), 16);
    for (int i = 0; i < 16; ++i)
    {
        unsigned char c = static_cast<unsigned char>(id.At(i));
        if (i % 2 == 0)
            EXPECT_TRUE(c >= 0x40 && c <= 0x5F) << i;
        else
            EXPECT_TRUE(c >= 'B' && c <= 'P') << i;
    }
}

TEST(PlatformUtil, GuidStrings)
{
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i)
    {
        TString guid = NewGuidString();
        ASSERT_EQ(guid.Length(), 32);
        EXPECT_EQ(strspn(guid.CStr(), "0123456789abcdef"), 32u);
        seen.insert(guid.CStr());
    }
    EXPECT_EQ(seen.size(), 4u);
}

class DirIteratorTest : public FileTree
{
};

TEST_F(DirIteratorTest, FilesOnlyWithoutFlagFoldersWithIt)
{
    Put("d/file.txt", "x");
    std::filesystem::create_directories(mRoot / "d/sub");
    for (const char* path : {"d", "d/"})
    {
        TDirIterator it(path);
        TString name;
        ASSERT_TRUE(it.Next(name, nullptr));
        EXPECT_STREQ(name.CStr(), "file.txt");
        EXPECT_FALSE(it.Next(name, nullptr));
    }
    TDirIterator it("d");
    TString name;
    bool folder = true;
    ASSERT_TRUE(it.Next(name, &folder));
    EXPECT_STREQ(name.CStr(), "file.txt");
    EXPECT_FALSE(folder);
    ASSERT_TRUE(it.Next(name, &folder));
    EXPECT_STREQ(name.CStr(), "sub");
    EXPECT_TRUE(folder);
    EXPECT_FALSE(it.Next(name, &folder));

    TDirIterator closed(nullptr), missing("no-such-folder");
    EXPECT_FALSE(closed.Next(name, &folder));
    EXPECT_FALSE(missing.Next(name, &folder));
}

TEST_F(DirIteratorTest, AppDataFoldersFollowXdg)
{
    const char* old = getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (mRoot / "xdg").c_str(), 1);
    char buffer[512];
    ASSERT_EQ(GetAppDataFolder(false, "game", buffer, sizeof buffer), 0);
    std::string user = buffer;
    EXPECT_EQ(user, (mRoot / "xdg/Quillmoor/game/").string());
    EXPECT_TRUE(std::filesystem::is_directory(user));
    ASSERT_EQ(GetAppDataFolder(true, "game", buffer, sizeof buffer), 0);
    EXPECT_NE(std::string(buffer), user); // all users never share the user folder
    EXPECT_TRUE(std::filesystem::is_directory(buffer));

    TPlatform::SetSetting("publisher", "Maker");
    ASSERT_EQ(GetAppDataFolder(false, "game", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), (mRoot / "xdg/Maker/game/").string());
    int needed = GetAppDataFolder(false, "game", buffer, 20);
    EXPECT_EQ(needed, static_cast<int>((mRoot / "xdg/Maker/game/").string().size()));
    EXPECT_EQ(GetAppDataFolder(false, nullptr, buffer, sizeof buffer), -1);

    // Names that are not one plain folder never move the data folder.
    for (const char* bad : {"..", ".", "../../elsewhere", "a/b", "a\\b"})
    {
        TPlatform::SetSetting("publisher", bad);
        ASSERT_EQ(GetAppDataFolder(false, "game", buffer, sizeof buffer), 0) << bad;
        EXPECT_EQ(std::string(buffer), (mRoot / "xdg/Quillmoor/game/").string()) << bad;
        EXPECT_EQ(GetAppDataFolder(false, bad, buffer, sizeof buffer), -1) << bad;
    }
    EXPECT_EQ(GetAppDataFolder(false, "", buffer, sizeof buffer), -1);
    TPlatform::SetSetting("publisher", "");
    ASSERT_EQ(GetAppDataFolder(false, "game", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), (mRoot / "xdg/game/").string());
    EXPECT_FALSE(std::filesystem::exists(mRoot / "elsewhere"));
    TPlatform::ClearSettings();

    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(DirIteratorTest, FullPathIsAbsolute)
{
    EXPECT_EQ(std::string(GetFullPath("a/./b/../c.txt").CStr()), (mRoot / "a/c.txt").string());
    EXPECT_STREQ(GetFullPath("/x/y").CStr(), "/x/y");
}

// The line about an optional module beside the program names the real file,
// and, when the name there is a link, the name the user placed too, wherever
// the link leads (a device, or a file of the same name elsewhere).
TEST_F(DirIteratorTest, ARefusedModuleReachedThroughALinkIsNamedWithItsLink)
{
    const std::string root = std::filesystem::canonical(mRoot).string();
    Put("app/plain/qmlocale.dll", "not a library");
    Put("elsewhere/qmlocale.dll", "not a library");
    std::filesystem::create_directories(mRoot / "app/device");
    std::filesystem::create_directories(mRoot / "app/same");
    std::filesystem::create_symlink("/dev/zero", mRoot / "app/device/qmlocale.dll");
    std::filesystem::create_symlink(root + "/elsewhere/qmlocale.dll", mRoot / "app/same/qmlocale.dll");
    struct Case
    {
        std::string placed;
        std::string line;
    };
    for (const Case& c :
         {Case{root + "/app/plain/qmlocale.dll",
               "Module " + root + "/app/plain/qmlocale.dll not loaded: not a shared library"},
          Case{root + "/app/device/qmlocale.dll",
               "Module /dev/zero (as " + root + "/app/device/qmlocale.dll) not loaded: not a regular file"},
          Case{root + "/app/same/qmlocale.dll",
               "Module " + root + "/elsewhere/qmlocale.dll (as " + root +
                   "/app/same/qmlocale.dll) not loaded: not a shared library"}})
    {
        compat::ModuleLoad load = compat::LoadCheckedModule(c.placed);
        EXPECT_EQ(load.module, nullptr) << c.placed;
        EXPECT_EQ(OptionalModuleRefusal(load), c.line);
    }
}

// An optional module that is not there leaves no line; one whose name is there
// but leads to no file that can be opened says the system's reason: a file it
// may not read (planted: this process may read everything), a loop of links, a
// link to a file that is gone.
TEST_F(DirIteratorTest, AModuleThatCannotBeOpenedIsNamedWithTheSystemsReason)
{
    const std::string root = std::filesystem::canonical(mRoot).string();
    for (const char* folder : {"missing", "locked", "loop", "dangling"})
        std::filesystem::create_directories(mRoot / folder);
    Put("locked/qmlocale.dll", "not a library");
    std::filesystem::create_symlink("other.dll", mRoot / "loop/qmlocale.dll");
    std::filesystem::create_symlink("qmlocale.dll", mRoot / "loop/other.dll");
    std::filesystem::create_symlink("gone.dll", mRoot / "dangling/qmlocale.dll");
    compat::test::FailFileRead(root + "/locked/qmlocale.dll", EACCES, true);
    struct Case
    {
        const char* folder;
        std::string line;
    };
    for (const Case& c :
         {Case{"missing", ""},
          Case{"locked", "Module " + root + "/locked/qmlocale.dll not loaded: Permission denied"},
          Case{"loop", "Module " + root + "/loop/qmlocale.dll not loaded: Too many levels of symbolic links"},
          Case{"dangling", "Module " + root + "/dangling/gone.dll (as " + root +
                               "/dangling/qmlocale.dll) not loaded: No such file or directory"}})
    {
        compat::ModuleLoad load = compat::LoadCheckedModule(root + "/" + c.folder + "/qmlocale.dll");
        EXPECT_EQ(load.module, nullptr) << c.folder;
        EXPECT_EQ(OptionalModuleRefusal(load), c.line) << c.folder;
    }
    compat::test::FailFileRead(root + "/locked/qmlocale.dll", 0, true);
}

// A content file refused because too many files are open is told to
// start-up, which ends a run it cannot go on without, with its full path and
// the limit's number; the refusal is told once, the first file of several
// named.
TEST(PlatformUtil, AContentFileRefusedAtTheOpenFilesLimitIsToldWithItsPathAndTheLimit)
{
    char pattern[] = "/tmp/qmrefusedXXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    for (const char* name : {"first.txt", "second.txt"})
        std::ofstream(root / name) << "x";
    std::string text;
    ASSERT_TRUE(forkedrun::RunForked(
        [&root]
        {
            InitLog((root / "log").c_str());
            WriteLog("The fork starts"); // the log's file is open from here on
            TakeOpenFilesRefusal();
            if (!LimitOpenFilesTo(0))
                return std::string("the limit cannot be set");
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            const std::string limit = std::to_string(static_cast<unsigned long long>(files.rlim_cur));
            // Through the stand-in itself: with no descriptor left the
            // sanitizers' check of a virtual call (which needs a pipe) would
            // end the fork, so no file object is used here.
            std::string out;
            for (const char* name : {"first.txt", "second.txt"})
                out += std::string(out.empty() ? "" : " ") +
                       (compat::OpenRegularFile((root / name).string(), compat::FileAccess::kRead, nullptr) >= 0
                            ? "opened"
                            : "refused");
            const std::string told = TakeOpenFilesRefusal().CStr();
            const std::string expected = (root / "first.txt").string() +
                                         " could not be opened: too many open files: the program's own "
                                         "open-files limit (" + limit + ") is reached";
            out += told == expected ? " told" : " told " + told;
            out += TakeOpenFilesRefusal().Length() == 0 ? " once" : " twice";
            InitLog(TString());
            return out;
        },
        text, 60, false));
    EXPECT_EQ(text, "refused refused told once");
    std::filesystem::remove_all(root);
}

// The start asks whether the open-files limit leaves play what it needs: one
// file short, it is told with the limit's number and both counts; with
// exactly what play needs, or no limit, nothing is told.
TEST(PlatformUtil, TheStartIsToldWhereTheOpenFilesLimitLeavesPlayTooFew)
{
    std::string text;
    ASSERT_TRUE(forkedrun::RunForked(
        []
        {
            std::string out;
            for (int spare : {kPlayDescriptors - 1, kPlayDescriptors})
            {
                if (!LimitOpenFilesTo(spare))
                    return std::string("the limit cannot be set");
                rlimit files{};
                getrlimit(RLIMIT_NOFILE, &files);
                const std::string told = OpenFilesShortfall().CStr();
                const std::string expected = "too many open files: the program's own open-files limit (" +
                                             std::to_string(static_cast<unsigned long long>(files.rlim_cur)) +
                                             ") leaves " + std::to_string(kPlayDescriptors - 1) + " of the " +
                                             std::to_string(kPlayDescriptors) +
                                             " more open files the game needs while it plays";
                out += told.empty() ? "plays " : told == expected ? "told " : "told " + told + " ";
            }
            return out;
        },
        text, 60, false));
    EXPECT_EQ(text, "told plays ");
}
