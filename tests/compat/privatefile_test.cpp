#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/system/privatefile.h"
#include "compat/testhooks.h"
#include "tests/support/filledfifo.h"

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
    EXPECT_EQ(count, 1u + 6u);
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
    std::filesystem::create_symlink(mFolder / "nowhere", path);
    EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), compat::PrivateFileRead::kMissing);
    std::filesystem::remove(path);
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

    // A read the system refuses, at the open or at the read itself.
    for (bool atOpen : {true, false})
        for (int fault : {EACCES, EIO})
        {
            compat::test::FailFileRead(path, fault, atOpen);
            EXPECT_EQ(compat::ReadPrivateFile(path, 8, bytes, &error), compat::PrivateFileRead::kFailed);
            EXPECT_EQ(error, fault);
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

} // namespace
