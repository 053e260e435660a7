/*
 * Exercises the compat file layer against real files: directory listing, case-insensitive path
 * lookup, mapping, special folders, module loading, permissions, descriptor limits and record
 * locks. Each test gets its own temporary folder, fills it through a small writer helper, calls
 * the layer with absolute paths below it, and compares the answer with what the disk then holds.
 * Tests that lower a limit or need another user run their body through a forked helper, which
 * hands a text back for the parent to compare. The lock test forks by hand, because it needs a
 * second process alive while the parent looks.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>

#include <gtest/gtest.h>

#include "compat/system/sysfiles.h"
#include "tests/compat/forkedrun.h"
#include "tests/support/openfiles.h"

namespace fs = std::filesystem;

// Fixture with a fresh folder for each test, so names such as "file" or "one" cannot collide
// between tests or between parallel runs.
class SysFiles : public ::testing::Test
{
protected:
    // The old working directory is remembered before anything else, since a test may move into the
    // temporary folder.
    void SetUp() override
    {
        mOld = fs::current_path();
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a string literal pointer.
        char pattern[] = "/tmp/qmcompatXXXXXX";
        mRoot = mkdtemp(pattern);
    }
    void TearDown() override
    {
        // Leaves the temporary folder before deleting it, so the process does not stay in a
        // directory that no longer exists.
        fs::current_path(mOld);
        fs::remove_all(mRoot);
    }
    // Writes a file below the root, creating its parent folders first. The path is relative to
    // mRoot. The stream is a temporary that closes at the end of its statement, so the bytes are
    // in the file when Put returns.
    void Put(const std::string& path, const std::string& bytes)
    {
        fs::create_directories((mRoot / path).parent_path());
        std::ofstream(mRoot / path, std::ios::binary) << bytes;
    }
    // The test's own folder, and the working directory to go back to.
    fs::path mRoot, mOld;
};

TEST_F(SysFiles, ListingIsSortedAndMarksFolders)
{
    // Created out of order on purpose. The expected order is by byte value: 'A' (65) before 'a'
    // (97) before 'b' (98) before 'd' (100). "A.txt" and "a.txt" are two files here, so the
    // temporary folder must be on a case-sensitive file system.
    Put("b.txt", "");
    Put("A.txt", "");
    Put("a.txt", "");
    fs::create_directories(mRoot / "dir");
    std::vector<compat::DirEntry> entries;
    ASSERT_TRUE(compat::ListFolder(mRoot.string(), entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "A.txt");
    EXPECT_EQ(entries[1].name, "a.txt");
    EXPECT_EQ(entries[2].name, "b.txt");
    EXPECT_EQ(entries[3].name, "dir");
    EXPECT_TRUE(entries[3].isFolder);
    EXPECT_FALSE(entries[0].isFolder);
    // A folder that does not exist is a failure, not an empty listing.
    EXPECT_FALSE(compat::ListFolder((mRoot / "none").string(), entries));
}

TEST_F(SysFiles, RealCasePaths)
{
    Put("Assets/Images/Logo.PNG", "x");
    std::string base = mRoot.string();
    EXPECT_EQ(compat::RealCasePath(base + "/assets/images/logo.png"), base + "/Assets/Images/Logo.PNG");
    // The part that exists takes its spelling from the disk ("assets" becomes "Assets"), and from
    // the first missing name on the request is kept as written. A path for a file about to be
    // created therefore lands in the existing folder.
    EXPECT_EQ(compat::RealCasePath(base + "/assets/new/file.txt"), base + "/Assets/new/file.txt");
    EXPECT_EQ(compat::RealCasePath(base + "/Assets/Images/Logo.PNG"), base + "/Assets/Images/Logo.PNG");
    // A relative path is looked up from the working directory and comes back relative, without the
    // root in front. TearDown undoes the move.
    fs::current_path(mRoot);
    EXPECT_EQ(compat::RealCasePath("ASSETS/images/LOGO.png"), "Assets/Images/Logo.PNG");
}

TEST_F(SysFiles, MappingAndAccess)
{
    Put("pack.bin", "0123456789");
    Put("empty.bin", "");
    compat::MappedFile map;
    ASSERT_TRUE(compat::MapFileReadOnly((mRoot / "pack.bin").string(), map));
    EXPECT_EQ(map.size, 10u);
    EXPECT_EQ(map.base[3], '3');
    compat::UnmapFile(map);
    // Unmapping also clears the base pointer, so the same map object can be reused by the calls
    // below.
    EXPECT_EQ(map.base, nullptr);
    // An empty file cannot be mapped, as mmap refuses a length of zero, so it is reported as a
    // failure just like the missing file after it.
    EXPECT_FALSE(compat::MapFileReadOnly((mRoot / "empty.bin").string(), map));
    EXPECT_FALSE(compat::MapFileReadOnly((mRoot / "none.bin").string(), map));
    EXPECT_TRUE(compat::CanAccess((mRoot / "pack.bin").string(), true));
    EXPECT_FALSE(compat::CanAccess((mRoot / "none.bin").string(), false));
    EXPECT_TRUE(compat::MakeFolder((mRoot / "made").string()));
    // Making a folder that is already there counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(compat::MakeFolder((mRoot / "made").string()));
    // The mask drops the special bits and compares the nine permission bits: the folder is 0700,
    // open to its owner alone.
    EXPECT_EQ(fs::status(mRoot / "made").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SysFiles, SpecialFoldersFollowXdg)
{
    const char* oldData = getenv("XDG_DATA_HOME");
    const char* oldDesktop = getenv("XDG_DESKTOP_DIR");
    // The values are copied before setenv runs, because setenv may invalidate the pointers getenv
    // returned. Afterwards those pointers serve only to tell a set variable from an unset one.
    std::string savedData = oldData ? oldData : "", savedDesktop = oldDesktop ? oldDesktop : "";
    setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (mRoot / "Desk").c_str(), 1);
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kUserData, true), (mRoot / "data").string());
    // The common folder lies inside the user's data folder. Neither exists beforehand, so the
    // directory check that follows shows that passing true creates the path, parents included.
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kCommonData, true),
              (mRoot / "data/common").string());
    EXPECT_TRUE(fs::is_directory(mRoot / "data/common"));
    // Asked with false, the path is still returned although this test never creates "Desk".
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kDesktop, false), (mRoot / "Desk").string());
    // A variable that was unset is removed again and not set to an empty string, which other code
    // could tell apart.
    oldData ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldDesktop ? setenv("XDG_DESKTOP_DIR", savedDesktop.c_str(), 1) : unsetenv("XDG_DESKTOP_DIR");
}

TEST_F(SysFiles, ModulesOnlyByAbsolutePath)
{
    // The dynamic loader would find this bare name through its search path, so a null result shows
    // that the name is refused before the loader searches for it.
    EXPECT_EQ(compat::LoadModule("libc.so.6"), nullptr);
    EXPECT_EQ(compat::LoadModule(""), nullptr);
    // An absolute path passes the rule on names but still gives null when no such file is there.
    EXPECT_EQ(compat::LoadModule((mRoot / "qmlocale.dll").string()), nullptr);
    EXPECT_FALSE(compat::ProgramFolder().empty());
    // The trailing slash lets a file name be appended directly.
    EXPECT_EQ(compat::ProgramFolder().back(), '/');
}

TEST_F(SysFiles, RandomBytesAndHardwareAddress)
{
    uint8_t a[16] = {}, b[16] = {};
    ASSERT_TRUE(compat::RandomBytes(a, sizeof a));
    ASSERT_TRUE(compat::RandomBytes(b, sizeof b));
    // Two independent draws of 16 bytes agree with a chance of one in 2^128, so equality means
    // that the buffers were not filled with fresh random data.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    uint8_t address[8];
    // 99 fits neither outcome, so both branches also prove that length was written: 1 to 8 when an
    // address is found, 0 when none is.
    size_t length = 99;
    if (compat::FirstHardwareAddress(address, &length))
        EXPECT_TRUE(length >= 1 && length <= 8);
    else
        EXPECT_EQ(length, 0u);
}

// A file is made writable like its model only when it is a regular file of
// the user's own that the user may not write: the user's read-only file takes
// the model's permissions; a writable one, one the user may not change
// (another user's), and a link (whose file stays read-only) are left as they
// are. Run as the user nobody where the test runs as root, whom no
// permission stops.
TEST_F(SysFiles, AFileIsMadeWritableLikeItsModelOnlyWhenItIsTheUsersOwnAndReadOnly)
{
    // As octal modes these are 0444 for the read-only files and 0640 for the model. They differ
    // for owner and others, so a copied mode cannot be mistaken for an untouched one.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms model = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const struct
    {
        const char* name;
        fs::perms perms;
        bool foreign; // another user's (only where the test runs as root)
        bool link;    // a link to a read-only file of the user's
        // The result MakeWritableLike should return for the case.
        bool changed;
        // The mode expected afterwards; for a link, that of the file it points to.
        fs::perms after;
    } cases[] = {
        {"own-read-only", readOnly, false, false, true, model},
        {"own-writable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, false,
         false, false, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
        {"foreign-read-only", readOnly, true, false, false, readOnly},
        {"link", readOnly, false, true, false, readOnly},
    };
    const bool root = geteuid() == 0;
    Put("model", "m");
    // Replaces the mode outright, as the one Put leaves depends on the umask of whoever runs the
    // tests.
    fs::permissions(mRoot / "model", model, fs::perm_options::replace);
    for (const auto& c : cases)
    {
        if (c.foreign && !root)
            continue;
        // In the link case the real file is "link.target", and "link", the name handed to
        // MakeWritableLike, is the symlink made to it below.
        const fs::path file = mRoot / (std::string(c.name) + (c.link ? ".target" : ""));
        Put(file.filename().string(), "bytes");
        fs::permissions(file, c.perms, fs::perm_options::replace);
        if (c.link)
            fs::create_symlink(file, mRoot / c.name);
    }
    if (root)
    {
        // The folder changes hands too: mkdtemp makes it 0700, so while root owned it the user
        // nobody could not reach the files inside.
        ASSERT_EQ(chown(mRoot.c_str(), forkedrun::kNobody, forkedrun::kNoGroup), 0);
        for (const auto& entry : fs::directory_iterator(mRoot))
        {
            // This one stays root's, which is what makes it another user's file for nobody.
            if (entry.path().filename() != "foreign-read-only")
            {
                // lchown changes a link itself instead of following it. The link's target is an
                // entry of the same folder and gets its own turn in this loop.
                ASSERT_EQ(lchown(entry.path().c_str(), forkedrun::kNobody, forkedrun::kNoGroup), 0);
            }
        }
    }
    std::string text;
    // The callback collects the names of the cases with a wrong result, so an empty text means
    // that all the cases run were right.
    ASSERT_TRUE(forkedrun::RunForked(
        [&]
        {
            std::string wrong;
            for (const auto& c : cases)
                if ((!c.foreign || root) && compat::MakeWritableLike((mRoot / c.name).string(),
                                                                     (mRoot / "model").string()) != c.changed)
                    wrong += std::string(c.name) + " ";
            return wrong;
        },
        text));
    EXPECT_EQ(text, "");
    for (const auto& c : cases)
    {
        if (c.foreign && !root)
            continue;
        const fs::path file = mRoot / (std::string(c.name) + (c.link ? ".target" : ""));
        // fs::status follows links and the target is named directly anyway, so this is the mode of
        // the real file. The bytes are read back as well, to show that changing the mode did not
        // replace or truncate the content.
        EXPECT_EQ(fs::status(file).permissions(), c.after) << c.name;
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "bytes")
            << c.name;
    }
}

// Under the program's own open-files limit: as many files open as it leaves
// and no more; the first refused one is kept with its error for start-up to
// tell, once; and the reason names the limit with its number.
TEST_F(SysFiles, OpensRefusedAtTheOpenFilesLimitAreCountedKeptAndTold)
{
    for (const char* name : {"one", "two", "three", "four"})
        Put(name, "x");
    std::string text;
    ASSERT_TRUE(forkedrun::RunForked(
        [this]
        {
            std::string out;
            std::string path;
            int error = 0;
            compat::TakeOpenFilesRefusal(path, error); // nothing from before
            if (!LimitOpenFilesTo(2))
                return std::string("the limit cannot be set");
            // Read after the limit was lowered. The number depends on how many descriptors were
            // already open, so the expected message has to be built from it rather than from the 2
            // asked for.
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            out += "spare " + std::to_string(compat::SpareDescriptors());
            out += std::string(" taken ") + (compat::TakeOpenFilesRefusal(path, error) ? "yes" : "no");
            // The descriptors are kept open on purpose. Two spare ones go to "one" and "two",
            // which leaves none for "three" and "four", and the spare count then reads 0.
            for (const char* name : {"one", "two", "three", "four"})
            {
                compat::FileOpenResult result;
                const int fd = compat::OpenRegularFile((mRoot / name).string(), compat::FileAccess::kRead, &result);
                out += std::string(" ") + name + (fd >= 0 ? " opened" : " refused");
            }
            out += " spare " + std::to_string(compat::SpareDescriptors());
            // Both "three" and "four" were refused, but the first is the one kept. Taking it
            // empties the record, so the next call answers no.
            if (compat::TakeOpenFilesRefusal(path, error))
                out += " first " + fs::path(path).filename().string() + (error == EMFILE ? " EMFILE" : " other");
            out += std::string(" again ") + (compat::TakeOpenFilesRefusal(path, error) ? "yes" : "no");
            const std::string why = compat::OpenFailureText(EMFILE);
            const std::string limit = "too many open files: the program's own open-files limit (" +
                                      std::to_string(static_cast<unsigned long long>(files.rlim_cur)) +
                                      ") is reached";
            // On a mismatch the actual message goes into the text, so the failed comparison in the
            // parent shows it.
            out += std::string(" told ") + (why == limit ? "right" : why);
            return out;
        },
        text, 60, false));
    EXPECT_EQ(text, "spare 2 taken no one opened two opened three refused four refused spare 0 first three "
                    "EMFILE again no told right");
    // EMFILE is the process's own limit and ENFILE the system-wide one, hence the different
    // wording. Errors that are neither get the system's usual message.
    EXPECT_EQ(compat::OpenFailureText(ENFILE), "too many open files: the system's open-files limit is reached");
    EXPECT_EQ(compat::OpenFailureText(ENOENT), "No such file or directory");
    EXPECT_TRUE(compat::IsOpenFilesLimit(EMFILE));
    EXPECT_TRUE(compat::IsOpenFilesLimit(ENFILE));
    EXPECT_FALSE(compat::IsOpenFilesLimit(EACCES));
}

// Descriptors a program inherits above its own open-files limit (a parent
// that held many files open, then lowered the limit) take no room below it:
// the spare count leaves them out, and as many files open as it says.
TEST_F(SysFiles, DescriptorsAboveTheOpenFilesLimitAreNotCountedAsUsed)
{
    Put("file", "x");
    std::string text;
    ASSERT_TRUE(forkedrun::RunForked(
        [this]
        {
            const int any = open((mRoot / "file").c_str(), O_RDONLY);
            // The high copies must be made before the limit is lowered, since dup2 refuses a
            // target number at or above the current limit.
            for (int high : {200, 201, 202})
                if (any < 0 || dup2(any, high) != high)
                    return std::string("no descriptor ") + std::to_string(high);
            // Closes the original, so that the copies at 200 to 202 are what this block leaves
            // open.
            close(any);
            if (!LimitOpenFilesTo(3))
                return std::string("the limit cannot be set");
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            // A limit of 200 or more would put the copies below it, and the test would no longer
            // show anything.
            if (files.rlim_cur >= 200)
                return std::string("the limit is not below the inherited descriptors");
            std::string out = "spare " + std::to_string(compat::SpareDescriptors());
            int opened = 0;
            // The files stay open so that each one uses up a slot. The bound of 10 ends the loop
            // even if the limit has no effect.
            while (opened < 10 && compat::OpenRegularFile((mRoot / "file").string(),
                                                          compat::FileAccess::kRead, nullptr) >= 0)
                ++opened;
            out += " opened " + std::to_string(opened);
            return out;
        },
        text, 60, false));
    // Counting the three high descriptors as used would give a spare count below 3, while three
    // files could still be opened.
    EXPECT_EQ(text, "spare 3 opened 3");
}

// A database's lock is seen when another process holds it, and never when
// only this process does (its own reader would otherwise call its own log
// another program's), nor where nobody does or nothing is there.
TEST_F(SysFiles, ALockIsSeenOnlyWhenAnotherProcessHoldsIt)
{
    Put("db-shm", std::string(256, '\0'));
    const std::string path = (mRoot / "db-shm").string();
    // Sets a lock of the given type on the single byte at offset 128, inside the 256 bytes written
    // above. F_SETLK does not wait, so a conflicting lock makes it return false at once.
    auto lockByte = [](int fd, short type)
    {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 128;
        lock.l_len = 1;
        return fcntl(fd, F_SETLK, &lock) == 0;
    };
    EXPECT_FALSE(compat::IsLockedByAnotherProcess(path)) << "nobody holds it";
    EXPECT_FALSE(compat::IsLockedByAnotherProcess((mRoot / "missing-shm").string()));
    {
        const int own = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(own, 0);
        ASSERT_TRUE(lockByte(own, F_RDLCK));
        EXPECT_FALSE(compat::IsLockedByAnotherProcess(path)) << "only this process holds it";
        // POSIX record locks belong to the process, and closing a descriptor of the file drops
        // them, so the parent holds nothing when the child takes its own lock.
        close(own);
    }
    // Two one-way signals: through held the child reports that it has the lock, and through done
    // the parent tells it to end.
    int held[2], done[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Record locks are not inherited across fork, so the child opens the file and locks it for
        // itself.
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        char c = fd >= 0 && lockByte(fd, F_RDLCK) ? 'l' : 'f';
        // After reporting 'l' for locked or 'f' for failed, the child blocks in read and so keeps
        // its lock while the parent checks.
        if (write(held[1], &c, 1) != 1 || read(done[0], &c, 1) != 1)
            _exit(1);
        // _exit ends the child without running the test framework's exit code or flushing buffers
        // copied from the parent.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has reported, so the check below cannot run before the lock is in
    // place.
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'l');
    EXPECT_TRUE(compat::IsLockedByAnotherProcess(path)) << "another process holds it";
    // Through a link, as the store reaches a saved game a player placed one to.
    fs::create_symlink(path, mRoot / "link-shm");
    EXPECT_TRUE(compat::IsLockedByAnotherProcess((mRoot / "link-shm").string()));
    ASSERT_EQ(write(done[1], "d", 1), 1);
    int status = 0;
    // The kernel drops the lock when the process ends, so the child must be waited for before the
    // last check.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(compat::IsLockedByAnotherProcess(path)) << "its holder ended";
    for (int* ends : {held, done})
    {
        close(ends[0]);
        close(ends[1]);
    }
}
