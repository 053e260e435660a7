#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/system/privatefile.h"
#include "compat/system/sysfiles.h"
#include "compat/testhooks.h"
#include "tests/support/filledfifo.h"
#include "tests/support/openfiles.h"

namespace
{

class PrivateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qmprivatefileXXXXXX";
        mFolder = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    static std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path mFolder;
};

TEST_F(PrivateFileTest, WriteReplacesTheFileOwnerOnly)
{
    std::string path = (mFolder / "sub" / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "one", 3));
    ASSERT_TRUE(compat::WritePrivateFile(path, "second", 6));
    EXPECT_EQ(Read(path), "second");
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(compat::WritePrivateFile("relative.dat", "x", 1));
    EXPECT_FALSE(compat::WritePrivateFile((mFolder / "").string(), "x", 1));
}

TEST_F(PrivateFileTest, TemporaryFilesLeftByAnInterruptedWriteGoAtTheNextWrite)
{
    // What a write killed between creating its temporary file and the rename
    // leaves behind, beside names that only look alike.
    const struct
    {
        const char* name;
        bool stale;
    } cases[] = {
        {"data.dat.a1B2c3", true},   {"data.dat.ZZZZZZ", true},   {"data.dat.000000", true},
        {"data.dat.bak", false},     {"data.dat.abcdefg", false}, {"data.dat.ab-def", false},
        {"other.dat.abcdef", false}, {"data.datXabcdef", false},  {"xdata.dat.abcdef", false},
        // Damaged files moved aside, and a name only like theirs.
        {"data.dat.bad100", false},  {"data.dat.bad999", false},  {"data.dat.bad10x", true},
    };
    for (const auto& c : cases)
        std::ofstream(mFolder / c.name) << "left";
    std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "new", 3));
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(mFolder / c.name), !c.stale) << c.name;
    EXPECT_EQ(Read(path), "new");
    // Only the file and the look-alikes are left: the write's own temporary
    // file is gone too.
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
    {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1u + 8u);
}

// A file that is there is never taken for a missing one: only a name that
// leads nowhere is missing, and a file at its limit is read while one a byte
// longer is refused as too long.
TEST_F(PrivateFileTest, ReadingTellsAMissingFileFromOneThatCannotBeRead)
{
    const std::string path = (mFolder / "data.dat").string();
    std::vector<uint8_t> bytes{1};
    int error = -1;
    EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), compat::PrivateFileRead::kMissing);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error, 0);
    // A file where a folder of the path should be: nothing can be there.
    std::ofstream(mFolder / "plain", std::ios::binary) << "x";
    EXPECT_EQ(compat::ReadPrivateFile((mFolder / "plain/data.dat").string(), 8, bytes, &error),
              compat::PrivateFileRead::kMissing);
    EXPECT_EQ(error, 0);

    std::ofstream(path, std::ios::binary) << "12345678";
    EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), compat::PrivateFileRead::kRead);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345678");
    EXPECT_EQ(compat::ReadPrivateFile(path, 7, bytes, &error), compat::PrivateFileRead::kTooLarge);
    EXPECT_TRUE(bytes.empty());

    // A read the system refuses, at the open or at the read itself. A
    // refused open is judged by its reason as a real one is: only a name
    // that is not there reads as missing.
    const struct
    {
        int fault;
        bool atOpen;
        compat::PrivateFileRead read;
    } refusals[] = {
        {EACCES, true, compat::PrivateFileRead::kFailed},  {EPERM, true, compat::PrivateFileRead::kFailed},
        {EIO, true, compat::PrivateFileRead::kFailed},     {ENOENT, true, compat::PrivateFileRead::kMissing},
        {EACCES, false, compat::PrivateFileRead::kFailed}, {EIO, false, compat::PrivateFileRead::kFailed},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(testing::Message() << strerror(r.fault) << (r.atOpen ? " at the open" : " at the read"));
        compat::test::FailFileRead(path, r.fault, r.atOpen);
        EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), r.read);
        EXPECT_EQ(error, r.read == compat::PrivateFileRead::kFailed ? r.fault : 0);
        EXPECT_TRUE(bytes.empty());
    }
    compat::test::FailFileRead(path, 0, true);
    EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), compat::PrivateFileRead::kRead);

    // A link that loops is there, and cannot be followed.
    const std::string loop = (mFolder / "loop.dat").string();
    std::filesystem::create_symlink(loop, loop);
    EXPECT_EQ(compat::ReadPrivateFile(loop, 8, bytes, &error), compat::PrivateFileRead::kFailed);
    EXPECT_EQ(error, ELOOP);

    // Neither a folder nor a FIFO is read; the FIFO keeps its bytes.
    const std::string folder = (mFolder / "folder.dat").string();
    std::filesystem::create_directory(folder);
    EXPECT_EQ(compat::ReadPrivateFile(folder, 8, bytes, &error), compat::PrivateFileRead::kNotRegular);
    const std::string fifoPath = (mFolder / "fifo.dat").string();
    FilledFifo fifo(fifoPath, "queued");
    EXPECT_EQ(compat::ReadPrivateFile(fifoPath, 8, bytes, &error), compat::PrivateFileRead::kNotRegular);
    EXPECT_TRUE(fifo.Untouched());
}

// A damaged file goes to the first ".bad<n>" name that nothing holds, never
// over what another one (or anything else) left there.
TEST_F(PrivateFileTest, MovingAsideTakesTheFirstFreeNameAndReplacesNothing)
{
    const std::string path = (mFolder / "data.dat").string();
    std::ofstream(path) << "first";
    EXPECT_EQ(compat::MoveFileAside(path), path + ".bad1");
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ofstream(path) << "second";
    std::filesystem::create_directory(path + ".bad2");
    std::filesystem::create_symlink(mFolder / "nowhere", path + ".bad3");
    EXPECT_EQ(compat::MoveFileAside(path), path + ".bad4");
    EXPECT_EQ(Read(path + ".bad1"), "first");
    EXPECT_EQ(Read(path + ".bad4"), "second");
    EXPECT_TRUE(std::filesystem::is_directory(path + ".bad2"));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".bad3"));
    errno = 0;
    EXPECT_EQ(compat::MoveFileAside(path), "");
    EXPECT_EQ(errno, ENOENT);
}

// A link stays where the user placed it: the file it leads to goes aside in
// its own folder, and an empty file takes its place there.
TEST_F(PrivateFileTest, MovingAsideThroughALinkMovesTheFileItLeadsTo)
{
    const std::filesystem::path disk = mFolder / "disk";
    std::filesystem::create_directory(disk);
    std::ofstream(disk / "data.dat") << "damaged";
    std::ofstream(disk / "data.dat.bad1") << "earlier";
    const std::string link = (mFolder / "data.dat").string();
    std::filesystem::create_symlink("disk/data.dat", link);
    EXPECT_EQ(compat::MoveFileAside(link), (disk / "data.dat.bad2").string());
    EXPECT_EQ(Read((disk / "data.dat.bad2").string()), "damaged");
    EXPECT_EQ(Read((disk / "data.dat.bad1").string()), "earlier");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "disk/data.dat");
    EXPECT_EQ(Read(link), "");
    EXPECT_EQ(std::filesystem::status(disk / "data.dat").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(link + ".bad1"));
    ASSERT_TRUE(compat::WritePrivateFile(link, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read((disk / "data.dat").string()), "new");
}

// A write made to fail keeps the old file and says the reason it was given.
TEST_F(PrivateFileTest, AWriteMadeToFailKeepsTheOldFile)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    compat::test::FailPrivateFileWrite(path, ENOSPC);
    errno = 0;
    EXPECT_FALSE(compat::WritePrivateFile(path, "new", 3));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(Read(path), "old");
    compat::test::FailPrivateFileWrite(path, 0);
    EXPECT_TRUE(compat::WritePrivateFile(path, "new", 3));
    EXPECT_EQ(Read(path), "new");
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
    {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

// A link whose file is not there (its disk not mounted yet, its folder
// gone) is there but cannot be read, with the system's reason, and it names
// where it leads; a write leaves it as it was and makes nothing at its end.
// Only a name that is not there, not even as a link, is missing.
TEST_F(PrivateFileTest, ALinkThatLeadsNowhereIsThereButCannotBeRead)
{
    std::ofstream(mFolder / "plain", std::ios::binary) << "x";
    const std::string real = std::filesystem::canonical(mFolder).string();
    const struct
    {
        const char* what;
        const char* link;   // the link's text; null: no link at all
        const char* second; // a second link the first leads to, and its text
        const char* secondText;
        compat::PrivateFileRead read;
        int error;
        const char* end; // the name it leads to, below the real folder
    } cases[] = {
        {"missing", nullptr, nullptr, nullptr, compat::PrivateFileRead::kMissing, 0, nullptr},
        {"a link to a file that is not there", "gone.dat", nullptr, nullptr, compat::PrivateFileRead::kFailed,
         ENOENT, "gone.dat"},
        {"a link into a folder that is not there", "@/disk/scores/data.dat", nullptr, nullptr,
         compat::PrivateFileRead::kFailed, ENOENT, "disk/scores/data.dat"},
        {"a relative link into a folder that is not there", "disk/data.dat", nullptr, nullptr,
         compat::PrivateFileRead::kFailed, ENOENT, "disk/data.dat"},
        {"a chain of links ending nowhere", "@/second.lnk", "second.lnk", "disk/data.dat",
         compat::PrivateFileRead::kFailed, ENOENT, "disk/data.dat"},
        {"a link through a file", "plain/data.dat", nullptr, nullptr, compat::PrivateFileRead::kFailed,
         ENOTDIR, "plain/data.dat"},
        {"a link loop", "data.dat", nullptr, nullptr, compat::PrivateFileRead::kFailed, ELOOP, nullptr},
    };
    const std::string path = (mFolder / "data.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        std::filesystem::remove(mFolder / "second.lnk");
        auto text = [&](const char* t) { return t[0] == '@' ? mFolder.string() + (t + 1) : std::string(t); };
        if (c.link)
            std::filesystem::create_symlink(text(c.link), path);
        if (c.second)
            std::filesystem::create_symlink(text(c.secondText), mFolder / c.second);
        std::vector<uint8_t> bytes{1};
        int error = -1;
        EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), c.read);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(bytes.empty());
        if (c.end)
        {
            EXPECT_EQ(compat::MissingLinkEnd(path), real + "/" + c.end);
        }
        if (!c.link)
            continue;
        errno = 0;
        EXPECT_FALSE(compat::WritePrivateFile(path, "new", 3));
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), text(c.link));
        EXPECT_FALSE(std::filesystem::exists(mFolder / "gone.dat"));
        EXPECT_FALSE(std::filesystem::exists(mFolder / "disk"));
    }
    std::filesystem::remove(path);
    EXPECT_TRUE(compat::WritePrivateFile(path, "new", 3));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(Read(path), "new");
}

// A save through a working link replaces the file the link leads to, from
// that file's folder, owner-only, and the link (and each link of a chain)
// stays as it was: what the link leads to is current.
TEST_F(PrivateFileTest, AWriteThroughAWorkingLinkKeepsTheLink)
{
    const struct
    {
        const char* what;
        const char* link;   // the text of the link at data.dat
        const char* second; // a second link in the chain (in "mid"), its text
        const char* secondText;
    } cases[] = {
        {"an absolute link", "@/disk/data.dat", nullptr, nullptr},
        {"a relative link", "disk/data.dat", nullptr, nullptr},
        {"a chain of links", "mid/data.lnk", "data.lnk", "../disk/data.dat"},
        {"a chain through a link to a folder", "mid/folder/data.dat", "folder", "@/disk"},
    };
    const std::string path = (mFolder / "data.dat").string();
    const std::filesystem::path target = mFolder / "disk/data.dat";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mFolder / "disk");
        std::filesystem::remove_all(mFolder / "mid");
        std::filesystem::remove(path);
        std::filesystem::create_directories(mFolder / "disk");
        std::filesystem::create_directories(mFolder / "mid");
        std::ofstream(target, std::ios::binary) << "old";
        std::ofstream(mFolder / "disk/data.dat.Abc123", std::ios::binary) << "left by a cut-off save";
        auto text = [&](const char* t) { return t[0] == '@' ? mFolder.string() + (t + 1) : std::string(t); };
        std::filesystem::create_symlink(text(c.link), path);
        if (c.second)
            std::filesystem::create_symlink(text(c.secondText), mFolder / "mid" / c.second);

        ASSERT_TRUE(compat::WritePrivateFile(path, "new", 3));
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), text(c.link));
        if (c.second)
        {
            EXPECT_EQ(std::filesystem::read_symlink(mFolder / "mid" / c.second).string(), text(c.secondText));
        }
        EXPECT_FALSE(std::filesystem::is_symlink(target));
        EXPECT_EQ(Read(target), "new");
        struct stat st = {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The temporary files, the write's own and the one left before, are
        // gone from the target's folder, and none was made beside the link.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder / "disk"),
                                std::filesystem::directory_iterator()),
                  1);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, nullptr), compat::PrivateFileRead::kRead);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
        compat::test::FailPrivateFileWrite(path, ENOSPC);
        EXPECT_FALSE(compat::WritePrivateFile(path, "lost", 4));
        compat::test::FailPrivateFileWrite(path, 0);
        EXPECT_EQ(Read(target), "new");
    }
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
    {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 3u); // data.dat, disk and mid
}

} // namespace

namespace
{

// A file's version before a change is kept under a second name and put back
// by a rename, or dropped once the change is whole: for a plain file, for
// one behind a link (kept beside the file the link leads to, the link
// staying), over a second name a run that ended early left behind, and for
// a file that was not there (put back: gone again), and on a file system
// without hard links (kept as a copy).
TEST_F(PrivateFileTest, APreviousVersionIsPutBackOrDroppedWhereTheFileLies)
{
    enum class Layout
    {
        kPlain,
        kLink,
        kStaleSecondName,
        kNoFile,
        kNoHardLinks
    };
    const struct
    {
        const char* what;
        Layout layout;
    } cases[] = {
        {"a plain file", Layout::kPlain},
        {"a link to a file in another folder", Layout::kLink},
        {"a second name left by an earlier run", Layout::kStaleSecondName},
        {"no file before", Layout::kNoFile},
        {"a file system without hard links", Layout::kNoHardLinks},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder / "else");
        const std::filesystem::path given = mFolder / "data.dat";
        const std::filesystem::path real = c.layout == Layout::kLink ? mFolder / "else" / "real.dat" : given;
        if (c.layout != Layout::kNoFile)
        {
            ASSERT_TRUE(compat::WritePrivateFile(real.string(), "old", 3));
        }
        if (c.layout == Layout::kLink)
            std::filesystem::create_symlink("else/real.dat", given);
        if (c.layout == Layout::kStaleSecondName)
        {
            ASSERT_TRUE(compat::WritePrivateFile(real.string() + ".previous", "stale", 5));
        }
        const std::string kept = real.string() + ".previous";
        compat::test::FailHardLink(real.string(), c.layout == Layout::kNoHardLinks ? EPERM : 0);

        for (bool putBack : {true, false})
        {
            compat::PreviousVersion previous;
            ASSERT_TRUE(previous.Keep(given.string()));
            // Held: the second name and the record of the change beside the
            // file itself, none beside a link to it.
            EXPECT_EQ(Read(kept), c.layout == Layout::kNoFile ? "" : "old");
            EXPECT_EQ(std::filesystem::exists(kept), c.layout != Layout::kNoFile);
            EXPECT_EQ(Read(real.string() + ".pending"),
                      "mark=" + previous.Mark() +
                          "\nprevious=" + (c.layout == Layout::kNoFile ? "none" : "kept") + "\n");
            EXPECT_EQ(previous.Mark().size(), 32u);
            if (c.layout == Layout::kLink)
            {
                EXPECT_FALSE(std::filesystem::exists(given.string() + ".previous"));
                EXPECT_FALSE(std::filesystem::exists(given.string() + ".pending"));
            }
            ASSERT_TRUE(compat::WritePrivateFile(given.string(), "new", 3));
            EXPECT_EQ(Read(real), "new");
            if (putBack)
            {
                // Nothing is written: a disk that refuses every write lets it.
                compat::test::FailPrivateFileWrite(given.string(), ENOSPC);
                EXPECT_TRUE(previous.PutBack());
                compat::test::FailPrivateFileWrite(given.string(), 0);
                if (c.layout == Layout::kNoFile)
                {
                    EXPECT_FALSE(std::filesystem::exists(given));
                }
                else
                {
                    EXPECT_EQ(Read(given), "old");
                }
            }
            else
            {
                previous.Drop();
                EXPECT_EQ(Read(given), "new");
            }
            EXPECT_FALSE(std::filesystem::exists(kept));
            EXPECT_FALSE(std::filesystem::exists(real.string() + ".pending"));
            EXPECT_TRUE(previous.Mark().empty());
            EXPECT_EQ(std::filesystem::is_symlink(given), c.layout == Layout::kLink);
        }
        compat::test::FailHardLink(real.string(), 0);
        // The file and the other folder: no second name, no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 2);
    }
}

// Where the previous version cannot be kept (no room for another name or
// for a copy where there are no hard links, something other than a file in
// its place, a link that leads nowhere) Keep says so and changes nothing.
TEST_F(PrivateFileTest, APreviousVersionThatCannotBeKeptChangesNothing)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    for (int error : {EPERM, ENOSPC, EMLINK})
    {
        compat::test::FailKeepPreviousVersion(path, error);
        compat::PreviousVersion previous;
        errno = 0;
        EXPECT_FALSE(previous.Keep(path));
        EXPECT_EQ(errno, error);
        compat::test::FailKeepPreviousVersion(path, 0);
    }
    // Without hard links a copy keeps it, unless the copy cannot be made;
    // a link refused for another reason (no room for another name) is not
    // copied around.
    const std::string kept = path + ".previous";
    const struct
    {
        int linkError;
        int copyError;
        int expected;
    } links[] = {{EPERM, ENOSPC, ENOSPC}, {EOPNOTSUPP, EDQUOT, EDQUOT}, {ENOSPC, 0, ENOSPC}};
    for (const auto& c : links)
    {
        SCOPED_TRACE(c.linkError);
        compat::test::FailHardLink(path, c.linkError);
        compat::test::FailPrivateFileWrite(kept, c.copyError);
        compat::PreviousVersion previous;
        errno = 0;
        EXPECT_FALSE(previous.Keep(path));
        EXPECT_EQ(errno, c.expected);
        EXPECT_FALSE(std::filesystem::exists(kept));
        compat::test::FailPrivateFileWrite(kept, 0);
        compat::test::FailHardLink(path, 0);
    }
    // No room for the record of the change: nothing is kept, nothing left.
    compat::test::FailPrivateFileWrite(path + ".pending", ENOSPC);
    {
        compat::PreviousVersion previous;
        errno = 0;
        EXPECT_FALSE(previous.Keep(path));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_TRUE(previous.Mark().empty());
    }
    compat::test::FailPrivateFileWrite(path + ".pending", 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 1);
    std::filesystem::create_directories(mFolder / "folder.dat");
    std::filesystem::create_symlink("missing/end.dat", mFolder / "nowhere.dat");
    compat::PreviousVersion previous;
    EXPECT_FALSE(previous.Keep((mFolder / "folder.dat").string()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(previous.Keep((mFolder / "nowhere.dat").string()));
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 3);
}

// The record of a change left beside a file: its mark, or empty.
std::string RecordedMark(const std::filesystem::path& record)
{
    std::ifstream in(record, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line.compare(0, 5, "mark=") == 0 ? line.substr(5) : std::string();
}

// Keeps the file's version and writes "new" over it in a child process,
// then drops or puts back the version; the child ends, as a killed run
// does, once the step `at` is on the disk. False when it did not end there.
bool ChangeUntil(const std::string& path, const char* at, bool made)
{
    const pid_t child = fork();
    if (child == 0)
    {
        compat::test::OnPrivateFileStep(
            [at](const char* step, const std::string&)
            {
                if (std::strcmp(step, at) == 0)
                    _exit(0);
            });
        compat::PreviousVersion previous;
        if (!previous.Keep(path) || !compat::WritePrivateFile(path, "new", 3))
            _exit(2);
        if (made)
            previous.Drop();
        else
            previous.PutBack();
        _exit(3);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A change of a file whose other file decides it, left by a run that ended
// at each of its steps on the disk: the record of the change, the second
// name, the new file, the other file's commit (the second name going), the
// second name gone, the version put back. The next start asks the other
// file with the change's mark, and the file is what the other file says:
// the new one where it holds the change, else the one from before (none
// where none was there), for a plain file and one behind a link; nothing
// is left beside either.
TEST_F(PrivateFileTest, AChangeLeftAtAnyStepIsSettledAsTheOtherFileSays)
{
    enum class Layout
    {
        kPlain,
        kLink,
        kNoFile
    };
    const struct
    {
        const char* step;
        bool made; // the other file holds the change by then
    } steps[] = {{"marked", false},  {"kept", false},   {"replaced", false},
                 {"dropping", true}, {"dropped", true}, {"put back", false}};
    for (Layout layout : {Layout::kPlain, Layout::kLink, Layout::kNoFile})
    {
        for (const auto& at : steps)
        {
            if (layout == Layout::kNoFile && std::strcmp(at.step, "kept") == 0)
                continue; // no file, no second name
            SCOPED_TRACE(std::string(at.step) + (layout == Layout::kLink     ? ", through a link"
                                                 : layout == Layout::kNoFile ? ", no file before"
                                                                             : ""));
            std::filesystem::remove_all(mFolder);
            std::filesystem::create_directories(mFolder / "else");
            const std::filesystem::path given = mFolder / "data.dat";
            const std::filesystem::path real =
                layout == Layout::kLink ? mFolder / "else" / "real.dat" : given;
            if (layout != Layout::kNoFile)
            {
                ASSERT_TRUE(compat::WritePrivateFile(real.string(), "old", 3));
            }
            if (layout == Layout::kLink)
                std::filesystem::create_symlink("else/real.dat", given);

            ASSERT_TRUE(ChangeUntil(given.string(), at.step, at.made));
            const std::string mark = RecordedMark(real.string() + ".pending");
            EXPECT_EQ(mark.size(), 32u);
            int asked = 0;
            const compat::LeftChange settled = compat::SettleLeftChange(
                given.string(),
                [&](const std::string& asking)
                {
                    ++asked;
                    EXPECT_EQ(asking, mark);
                    return at.made ? compat::ChangeFate::kMade : compat::ChangeFate::kNotMade;
                });
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(settled, at.made ? compat::LeftChange::kMade : compat::LeftChange::kTakenBack);
            if (at.made)
            {
                EXPECT_EQ(Read(given), "new");
            }
            else if (layout == Layout::kNoFile)
            {
                EXPECT_FALSE(std::filesystem::exists(given));
            }
            else
            {
                EXPECT_EQ(Read(given), "old");
            }
            EXPECT_EQ(std::filesystem::is_symlink(given), layout == Layout::kLink);
            // The file (when there) and the other folder's own; nothing else.
            const bool file = at.made || layout != Layout::kNoFile;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), file ? 2 : 1);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder / "else"), {}),
                      layout == Layout::kLink ? 1 : 0);
            // Settled once: the next start finds nothing to ask about.
            EXPECT_EQ(compat::SettleLeftChange(given.string(), nullptr), compat::LeftChange::kNone);
        }
    }
}

// What the start cannot decide is left as it is, the record with it, until
// a start can: while the other file cannot tell, while another process
// makes the change (its record locked), while the record cannot be read. A
// new change is refused while a record is there. A second name alone, and a
// record's temporary file, are what a run left before it changed anything:
// they are removed, the file untouched.
TEST_F(PrivateFileTest, ASettlementThatCannotBeDecidedLeavesEverythingForALaterStart)
{
    const std::string path = (mFolder / "data.dat").string();
    const std::string kept = path + ".previous", record = path + ".pending";
    auto unknown = [](const std::string&) { return compat::ChangeFate::kUnknown; };
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    ASSERT_TRUE(ChangeUntil(path, "replaced", false));
    const std::string recorded = Read(record);
    auto untouched = [&]
    {
        EXPECT_EQ(Read(path), "new");
        EXPECT_EQ(Read(kept), "old");
        EXPECT_EQ(Read(record), recorded);
    };
    EXPECT_EQ(compat::SettleLeftChange(path, unknown), compat::LeftChange::kUnknown);
    untouched();
    EXPECT_EQ(compat::SettleLeftChange(path, nullptr), compat::LeftChange::kUnknown);
    untouched();
    {
        compat::PreviousVersion another;
        errno = 0;
        EXPECT_FALSE(another.Keep(path));
        EXPECT_EQ(errno, EEXIST);
        untouched();
    }
    // Damaged: no mark to ask with.
    std::filesystem::copy_file(record, path + ".saved");
    ASSERT_TRUE(compat::WritePrivateFile(record, "mark=\n", 6));
    errno = 0;
    EXPECT_EQ(compat::SettleLeftChange(path, unknown), compat::LeftChange::kUnsettled);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(kept), "old");
    std::filesystem::rename(path + ".saved", record);
    // A start that can tell settles it.
    EXPECT_EQ(compat::SettleLeftChange(path, [](const std::string&) { return compat::ChangeFate::kNotMade; }),
              compat::LeftChange::kTakenBack);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 1);

    // Another process making a change now: its record is locked.
    compat::PreviousVersion making;
    ASSERT_TRUE(making.Keep(path));
    bool asked = false;
    // A descriptor of its own, as another process has: the lock holds
    // against it.
    EXPECT_EQ(compat::SettleLeftChange(path,
                                       [&](const std::string&)
                                       {
                                           asked = true;
                                           return compat::ChangeFate::kNotMade;
                                       }),
              compat::LeftChange::kBusy);
    EXPECT_FALSE(asked);
    EXPECT_EQ(Read(kept), "old");
    EXPECT_EQ(RecordedMark(record), making.Mark());
    ASSERT_TRUE(compat::WritePrivateFile(path, "new", 3));
    making.Drop();
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 1);

    // Left before anything changed.
    ASSERT_TRUE(compat::WritePrivateFile(kept, "stale", 5));
    std::ofstream(record + ".Ab12Cd") << "mark=half";
    EXPECT_EQ(compat::SettleLeftChange(path, unknown), compat::LeftChange::kLeftoverRemoved);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), {}), 1);
    EXPECT_EQ(compat::SettleLeftChange(path, unknown), compat::LeftChange::kNone);
}

} // namespace

namespace
{

// The temporary files of the writer's pattern beside a file ("<name>." and
// six letters or digits).
std::vector<std::string> TempsOf(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    std::vector<std::string> temps;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    {
        const std::string n = entry.path().filename().string();
        if (n.size() == name.size() + 7 && n.compare(0, name.size() + 1, name + ".") == 0 &&
            n.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                                name.size() + 1) == std::string::npos)
            temps.push_back(entry.path().string());
    }
    std::sort(temps.begin(), temps.end());
    return temps;
}

// Writes "new" over the file in a child process that ends, as a killed run
// does, once its temporary file holds the bytes. False when it did not end
// there.
bool WriteKilledBeforeTheRename(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0)
    {
        compat::test::OnPrivateFileStep(
            [](const char* step, const std::string&)
            {
                if (std::strcmp(step, "written") == 0)
                    _exit(0);
            });
        compat::WritePrivateFile(path, "new", 3);
        _exit(3);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A run killed while it writes a file leaves its temporary file beside the
// file, or beside the file a link leads to; the next start (settling what
// runs left) removes it, and nothing else of the name's look: a folder, a
// link, another pattern. A temporary file that a write is making now (a
// second copy of the program's, started meanwhile) is never taken for a
// leftover: the write goes through whole.
TEST_F(PrivateFileTest, ATemporaryFileAKilledWriteLeftGoesAtTheNextStartButNeverOneBeingWritten)
{
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "through a link" : "a plain file");
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder / "else");
        const std::filesystem::path given = mFolder / "data.dat";
        const std::filesystem::path real = linked ? mFolder / "else" / "real.dat" : given;
        ASSERT_TRUE(compat::WritePrivateFile(real.string(), "old", 3));
        if (linked)
            std::filesystem::create_symlink("else/real.dat", given);
        const std::string folderAlike = real.string() + ".F0lder", linkAlike = real.string() + ".L1nk00",
                          otherAlike = real.string() + ".abcdefg", asideAlike = real.string() + ".bad123";
        std::filesystem::create_directory(folderAlike);
        std::filesystem::create_symlink(real, linkAlike);
        std::ofstream(otherAlike) << "kept";
        std::ofstream(asideAlike) << "damaged";

        ASSERT_TRUE(WriteKilledBeforeTheRename(given.string()));
        ASSERT_EQ(TempsOf(real).size(), 4u); // the look-alikes of the pattern and the leftover
        EXPECT_EQ(Read(given), "old");
        EXPECT_EQ(compat::SettleLeftChange(given.string(), nullptr), compat::LeftChange::kNone);
        EXPECT_EQ(TempsOf(real), (std::vector<std::string>{folderAlike, linkAlike, asideAlike}));
        EXPECT_TRUE(std::filesystem::is_symlink(linkAlike));
        EXPECT_EQ(Read(otherAlike), "kept");
        EXPECT_EQ(Read(asideAlike), "damaged");
        EXPECT_EQ(Read(given), "old");
        EXPECT_EQ(std::filesystem::is_symlink(given), linked);

        // Another copy starts while this one writes.
        bool started = false;
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string&)
            {
                if (std::strcmp(step, "written") != 0)
                    return;
                started = true;
                EXPECT_EQ(TempsOf(real).size(), 4u);
                EXPECT_EQ(compat::SettleLeftChange(given.string(), nullptr), compat::LeftChange::kNone);
                EXPECT_EQ(TempsOf(real).size(), 4u);
            });
        EXPECT_TRUE(compat::WritePrivateFile(given.string(), "new", 3));
        compat::test::OnPrivateFileStep(nullptr);
        EXPECT_TRUE(started);
        EXPECT_EQ(Read(given), "new");
        EXPECT_EQ(TempsOf(real), (std::vector<std::string>{folderAlike, linkAlike, asideAlike}));
    }
}

namespace
{

// One end of a pipe each way between a test and a process it forked: each
// side waits for the other's word (an end closed is a word of 0).
struct Handshake
{
    int toChild[2] = {-1, -1};
    int toParent[2] = {-1, -1};

    bool Open() { return pipe(toChild) == 0 && pipe(toParent) == 0; }
    // After the fork, each side keeps its own ends.
    void KeepChildEnds()
    {
        close(toChild[1]);
        close(toParent[0]);
    }
    void KeepParentEnds()
    {
        close(toChild[0]);
        close(toParent[1]);
    }
    void Tell(bool child, char word) const
    {
        EXPECT_EQ(write(child ? toParent[1] : toChild[1], &word, 1), 1);
    }
    char Hear(bool child) const
    {
        char word = 0;
        return read(child ? toChild[0] : toParent[0], &word, 1) == 1 ? word : 0;
    }
};

// The exit status of a forked child, waited for; -1 when it did not exit.
int ExitOf(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// One copy of the program writes the file, its temporary file complete and
// not yet renamed, while another copy (a process of its own) writes the
// file too and starts, settling what runs left: neither takes the first
// copy's temporary file for a leftover, as the writer holds it locked until
// it has the file's name. The first write goes through whole, last.
TEST_F(PrivateFileTest, AnotherProcessNeverRemovesATemporaryFileBeingWritten)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    Handshake talk;
    ASSERT_TRUE(talk.Open());
    const pid_t child = fork();
    if (child == 0)
    {
        talk.KeepChildEnds();
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string&)
            {
                if (std::strcmp(step, "written") != 0)
                    return;
                talk.Tell(true, 'w');
                talk.Hear(true);
            });
        _exit(compat::WritePrivateFile(path, "first", 5) ? 0 : 1);
    }
    talk.KeepParentEnds();
    ASSERT_EQ(talk.Hear(false), 'w');
    ASSERT_EQ(TempsOf(mFolder / "data.dat").size(), 1u);
    EXPECT_TRUE(compat::WritePrivateFile(path, "second", 6));
    EXPECT_EQ(compat::SettleLeftChange(path, nullptr), compat::LeftChange::kNone);
    EXPECT_EQ(TempsOf(mFolder / "data.dat").size(), 1u);
    talk.Tell(false, 'g');
    EXPECT_EQ(ExitOf(child), 0);
    EXPECT_EQ(Read(mFolder / "data.dat"), "first");
    EXPECT_TRUE(TempsOf(mFolder / "data.dat").empty());
}

// A copy that asks for the write lock opens the file under the name, and
// before it locks that file, another copy (a process of its own) holding
// the lock replaces the file and lets the lock go with the old one. The
// lock the first copy gets is on the file that holds the name now, so a
// third taker is refused while it holds it; a lock on the old file alone
// would keep nobody out.
TEST_F(PrivateFileTest, TheWriteLockTakenIsOnTheFileThatHoldsTheNameNow)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    Handshake talk;
    ASSERT_TRUE(talk.Open());
    const pid_t child = fork();
    if (child == 0)
    {
        talk.KeepChildEnds();
        bool paused = false;
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string&)
            {
                if (paused || std::strcmp(step, "lock opened") != 0)
                    return;
                paused = true;
                talk.Tell(true, 'o');
                talk.Hear(true);
            });
        if (talk.Hear(true) != 'h')
            _exit(2);
        compat::FileWriteLock lock;
        const bool taken = lock.Take(path);
        talk.Tell(true, taken ? 't' : 'r');
        talk.Hear(true); // held until the test has tried the lock itself
        _exit(paused ? 0 : 3);
    }
    talk.KeepParentEnds();
    {
        compat::FileWriteLock writing;
        ASSERT_TRUE(writing.Take(path));
        talk.Tell(false, 'h');
        ASSERT_EQ(talk.Hear(false), 'o');
        ASSERT_TRUE(compat::WritePrivateFile(path, "new", 3));
    }
    talk.Tell(false, 'g');
    ASSERT_EQ(talk.Hear(false), 't');
    compat::FileWriteLock third;
    errno = 0;
    EXPECT_FALSE(third.Take(path));
    EXPECT_EQ(errno, EWOULDBLOCK);
    third.Release();
    talk.Tell(false, 'e');
    EXPECT_EQ(ExitOf(child), 0);
    // Let go at its end: the lock is free again.
    EXPECT_TRUE(third.Take(path));
}

// Where the file system cannot refuse to replace on a rename (the rename
// that never replaces answers EINVAL), it is still never done over a file:
// a file moved aside takes the next free name, and a change is not begun
// while the record of another is there.
TEST_F(PrivateFileTest, ANoReplaceRenameTheFileSystemCannotDoStillReplacesNothing)
{
    for (const int answer : {0, EINVAL})
    {
        SCOPED_TRACE(answer == 0 ? "the system's own" : "answered EINVAL");
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        const std::string path = (mFolder / "data.dat").string();
        std::ofstream(path + ".bad1") << "earlier";
        std::ofstream(path) << "damaged";
        compat::test::RefuseNoReplaceRename(answer);
        EXPECT_EQ(compat::MoveFileAside(path), path + ".bad2");
        EXPECT_EQ(Read(path + ".bad1"), "earlier");
        EXPECT_EQ(Read(path + ".bad2"), "damaged");

        compat::test::RefuseNoReplaceRename(0);
        ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
        compat::PreviousVersion first;
        ASSERT_TRUE(first.Keep(path));
        const std::string record = Read(path + ".pending");
        compat::test::RefuseNoReplaceRename(answer);
        {
            compat::PreviousVersion second;
            errno = 0;
            EXPECT_FALSE(second.Keep(path));
            EXPECT_EQ(errno, EEXIST);
        }
        compat::test::RefuseNoReplaceRename(0);
        EXPECT_EQ(Read(path + ".pending"), record);
        EXPECT_EQ(RecordedMark(path + ".pending"), first.Mark());
        EXPECT_TRUE(first.PutBack());
        EXPECT_EQ(Read(path), "old");
        EXPECT_TRUE(TempsOf(path).empty());
    }
}

// A program the game starts does not inherit the record of a change: when
// the run that began the change ends (killed), leaving a long-lived program
// it started, the next start settles the change instead of finding it
// made by another copy.
TEST_F(PrivateFileTest, AProgramTheGameStartsDoesNotHoldTheRecordOfAChange)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    const pid_t run = fork();
    if (run == 0)
    {
        close(pids[0]);
        compat::PreviousVersion previous;
        if (!previous.Keep(path) || !compat::WritePrivateFile(path, "new", 3))
            _exit(2);
        const pid_t program = fork();
        if (program == 0)
        {
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (write(pids[1], &program, sizeof program) != static_cast<ssize_t>(sizeof program))
            _exit(4);
        _exit(0); // ends with the change unfinished
    }
    close(pids[1]);
    pid_t program = -1;
    const bool told = read(pids[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program);
    close(pids[0]);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    ASSERT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The program is running (it has had its time to start).
    ASSERT_EQ(kill(program, 0), 0);
    usleep(200 * 1000);
    EXPECT_EQ(compat::SettleLeftChange(path, [](const std::string&) { return compat::ChangeFate::kNotMade; }),
              compat::LeftChange::kTakenBack);
    kill(program, SIGKILL);
    EXPECT_EQ(Read(path), "old");
    EXPECT_FALSE(std::filesystem::exists(path + ".pending"));
}

// A record that is not one the program writes is damage: it settles
// nothing, whatever the other file would say, and everything stays as it
// is; an empty mark is such damage, as no change has one.
TEST_F(PrivateFileTest, ADamagedRecordSettlesNothing)
{
    const std::string path = (mFolder / "data.dat").string();
    const std::string kept = path + ".previous", record = path + ".pending";
    const char* const damaged[] = {
        "mark=\nprevious=kept\n",
        "mark=\nprevious=none\n",
        "mark=0123\nprevious=maybe\n",
        "previous=kept\n",
        "mark=0123",
    };
    for (const char* text : damaged)
    {
        SCOPED_TRACE(text);
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
        ASSERT_TRUE(ChangeUntil(path, "replaced", false));
        ASSERT_TRUE(compat::WritePrivateFile(record, text, strlen(text)));
        for (const compat::ChangeFate fate : {compat::ChangeFate::kMade, compat::ChangeFate::kNotMade})
        {
            bool asked = false;
            errno = 0;
            EXPECT_EQ(compat::SettleLeftChange(path,
                                               [&](const std::string&)
                                               {
                                                   asked = true;
                                                   return fate;
                                               }),
                      compat::LeftChange::kUnsettled);
            EXPECT_EQ(errno, EINVAL);
            EXPECT_FALSE(asked);
            EXPECT_EQ(Read(path), "new");
            EXPECT_EQ(Read(kept), "old");
            EXPECT_EQ(Read(record), text);
        }
    }
}

// With no descriptor left to open with (the program's own open-files limit
// reached), a start finds no change where no record is there, and leaves a
// record that is there as it is for a later start, never taking the refused
// open for a record it cannot read or for none.
TEST_F(PrivateFileTest, AStartWithNoOpenFileLeftTellsARecordFromNone)
{
    const std::string path = (mFolder / "data.dat").string();
    ASSERT_TRUE(compat::WritePrivateFile(path, "old", 3));
    for (const bool recorded : {false, true})
    {
        SCOPED_TRACE(recorded ? "a record there" : "no record");
        if (recorded)
        {
            std::ofstream(path + ".pending") << "mark=0123456789abcdef0123456789abcdef\nprevious=kept\n";
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (!LimitOpenFilesTo(0))
                _exit(90);
            const compat::LeftChange settled =
                compat::SettleLeftChange(path, [](const std::string&) { return compat::ChangeFate::kMade; });
            _exit(static_cast<int>(settled));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status),
                  static_cast<int>(recorded ? compat::LeftChange::kUnsettled : compat::LeftChange::kNone));
        EXPECT_EQ(std::filesystem::exists(path + ".pending"), recorded);
        EXPECT_EQ(Read(mFolder / "data.dat"), "old");
    }
}
