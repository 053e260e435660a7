/*
 * Runs a settings store that is static, and so shared by the whole process, through writes, reads
 * and its change hook. The fixture empties the store and the log before each test and then
 * installs Record, which logs each call as "key=value".
 */
#include "base/tsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> gSeen;

void Record(const TString& key, const TString& value)
{
    gSeen.push_back(std::string(key.CStr()) + "=" + value.CStr());
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSettingsStore::Clear();
        gSeen.clear();
        TSettingsStore::SetChangeHook(&Record);
    }
    void TearDown() override
    {
        // Unhooked before the clean-up, so that emptying the store cannot reach Record.
        TSettingsStore::SetChangeHook(nullptr);
        TSettingsStore::Clear();
    }
};

TEST_F(SettingsStoreTest, AnEmptyValueIsStoredAndOnlyAnAbsentKeyGivesTheDefault)
{
    TSettingsStore::Set("empty", "");
    EXPECT_STREQ(TSettingsStore::Get("empty", "dflt").CStr(), "");
    EXPECT_STREQ(TSettingsStore::Get("absent", "dflt").CStr(), "dflt");
    EXPECT_FALSE(TSettingsStore::GetBool("empty"));
    // Any check for "1" alone would fail here: "2" is true as well, while a stored empty value is
    // false.
    TSettingsStore::Set("flag", "2");
    EXPECT_TRUE(TSettingsStore::GetBool("flag"));
}

TEST_F(SettingsStoreTest, TheHookHearsWritesButNotQuietOnesAndEveryWriteMovesTheGeneration)
{
    uint64_t before = TSettingsStore::Generation();
    TSettingsStore::Set("vsync", "1");
    uint64_t afterSet = TSettingsStore::Generation();
    TSettingsStore::SetQuietly("cheatmode", "0");
    EXPECT_NE(afterSet, before);
    EXPECT_NE(TSettingsStore::Generation(), afterSet);
    EXPECT_EQ(gSeen, std::vector<std::string>({"vsync=1"}));
    EXPECT_STREQ(TSettingsStore::Get("cheatmode").CStr(), "0");
    TSettingsStore::Clear();
    EXPECT_TRUE(TSettingsStore::GetAll().empty());
}

} // namespace
