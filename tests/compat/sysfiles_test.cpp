#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "compat/system/sysfiles.h"

namespace fs = std::filesystem;

class SysFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOld = fs::current_path();
        char pattern[] = "/tmp/qmcompatXXXXXX";
        mRoot = mkdtemp(pattern);
    }
    void TearDown() override
    {
        fs::current_path(mOld);
        fs::remove_all(mRoot);
    }
    void Put(const std::string& path, const std::string& bytes)
    {
        fs::create_directories((mRoot / path).parent_path());
        std::ofstream(mRoot / path, std::ios::binary) << bytes;
    }
    fs::path mRoot, mOld;
};

TEST_F(SysFiles, ListingIsSortedAndMarksFolders)
{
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
    EXPECT_FALSE(compat::ListFolder((mRoot / "none").string(), entries));
}

TEST_F(SysFiles, RealCasePaths)
{
    Put("Assets/Images/Logo.PNG", "x");
    std::string base = mRoot.string();
    EXPECT_EQ(compat::RealCasePath(base + "/assets/images/logo.png"), base + "/Assets/Images/Logo.PNG");
    EXPECT_EQ(compat::RealCasePath(base + "/assets/new/file.txt"), base + "/Assets/new/file.txt");
    EXPECT_EQ(compat::RealCasePath(base + "/Assets/Images/Logo.PNG"), base + "/Assets/Images/Logo.PNG");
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
    EXPECT_EQ(map.base, nullptr);
    EXPECT_FALSE(compat::MapFileReadOnly((mRoot / "empty.bin").string(), map));
    EXPECT_FALSE(compat::MapFileReadOnly((mRoot / "none.bin").string(), map));
    EXPECT_TRUE(compat::CanAccess((mRoot / "pack.bin").string(), true));
    EXPECT_FALSE(compat::CanAccess((mRoot / "none.bin").string(), false));
    EXPECT_TRUE(compat::MakeFolder((mRoot / "made").string()));
    EXPECT_TRUE(compat::MakeFolder((mRoot / "made").string()));
    EXPECT_EQ(fs::status(mRoot / "made").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SysFiles, SpecialFoldersFollowXdg)
{
    const char* oldData = getenv("XDG_DATA_HOME");
    const char* oldDesktop = getenv("XDG_DESKTOP_DIR");
    std::string savedData = oldData ? oldData : "", savedDesktop = oldDesktop ? oldDesktop : "";
    setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (mRoot / "Desk").c_str(), 1);
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kUserData, true), (mRoot / "data").string());
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kCommonData, true),
              (mRoot / "data/common").string());
    EXPECT_TRUE(fs::is_directory(mRoot / "data/common"));
    EXPECT_EQ(compat::GetSpecialFolder(compat::SpecialFolder::kDesktop, false), (mRoot / "Desk").string());
    oldData ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldDesktop ? setenv("XDG_DESKTOP_DIR", savedDesktop.c_str(), 1) : unsetenv("XDG_DESKTOP_DIR");
}

TEST_F(SysFiles, ModulesOnlyByAbsolutePath)
{
    EXPECT_EQ(compat::LoadModule("libc.so.6"), nullptr);
    EXPECT_EQ(compat::LoadModule(""), nullptr);
    EXPECT_EQ(compat::LoadModule((mRoot / "qmlocale.dll").string()), nullptr);
    EXPECT_FALSE(compat::ProgramFolder().empty());
    EXPECT_EQ(compat::ProgramFolder().back(), '/');
}

TEST_F(SysFiles, RandomBytesAndHardwareAddress)
{
    uint8_t a[16] = {}, b[16] = {};
    ASSERT_TRUE(compat::RandomBytes(a, sizeof a));
    ASSERT_TRUE(compat::RandomBytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    uint8_t address[8];
    size_t length = 99;
    if (compat::FirstHardwareAddress(address, &length))
        EXPECT_TRUE(length >= 1 && length <= 8);
    else
        EXPECT_EQ(length, 0u);
}
