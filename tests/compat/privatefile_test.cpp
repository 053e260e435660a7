#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "compat/system/privatefile.h"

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

} // namespace
