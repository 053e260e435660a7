/*
 * Checks the settings kept by TPlatform: lookups with a default, and the side effects that writing
 * particular keys has. The settings and the two callbacks are static, so they outlive a test; the
 * fixture resets all three before and after each one. Every test then drives them through
 * SetSetting and looks at the result with GetSetting or GetSettings.
 */
#include "core/tplatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TPlatform::ClearSettings();
        TPlatform::SetCheatCodeCheck(nullptr);
        TPlatform::SetSettingChangedHook(nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SettingsTest, StoredValuesWinOverTheDefault)
{
    TPlatform::SetSetting("gamename", "Quillmoor");
    TPlatform::SetSetting("publisher", "");
    EXPECT_STREQ(TPlatform::GetSetting("gamename", "x").CStr(), "Quillmoor");
    EXPECT_STREQ(TPlatform::GetSetting("publisher", "default").CStr(), ""); // empty, not the default
    EXPECT_STREQ(TPlatform::GetSetting("absent", "default").CStr(), "default");
    EXPECT_STREQ(TPlatform::GetSetting("absent").CStr(), "");

    TPlatform::SetSetting("gamename", "Other");
    EXPECT_STREQ(TPlatform::GetSetting("gamename").CStr(), "Other");
    EXPECT_EQ(TPlatform::GetSettings().size(), 2u);

    TPlatform::ClearSettings();
    EXPECT_TRUE(TPlatform::GetSettings().empty());
}

TEST_F(SettingsTest, LegacyLineWrapIsSwitchedOnByAnyWrite)
{
    TPlatform::SetSetting("legacylinewrap", "0");
    EXPECT_TRUE(TPlatform::IsLegacyLineWrap());
    EXPECT_STREQ(TPlatform::GetSetting("legacylinewrap").CStr(), "0");
}

// Passes only when the code is the computer id reversed ("ABCD" wants "DCBA") and the key has
// exactly 12 characters.
bool MatchesReversedId(const TString& code, const TString& computerId, const TString& key)
{
    std::string id = computerId.CStr();
    return key.Length() == 12 && std::string(id.rbegin(), id.rend()) == code.CStr();
}

TEST_F(SettingsTest, CheatModeNeedsBothCodeAndKey)
{
    TPlatform::SetCheatCodeCheck(&MatchesReversedId);
    TPlatform::SetSetting("computerid", "ABCD");
    TPlatform::SetSetting("cheatcode", "DCBA");
    EXPECT_EQ(TPlatform::GetSettings().count("cheatmode"), 0u);
    TPlatform::SetSetting("encryptionkey", "");
    // The entry is absent, not "0": with an empty key no answer is recorded at all.
    EXPECT_EQ(TPlatform::GetSettings().count("cheatmode"), 0u);

    TPlatform::SetSetting("encryptionkey", "123456789012");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "1");
    // Reversing "ABCD" gives "DCBA", so this code fails the check and the earlier "1" is
    // overwritten.
    TPlatform::SetSetting("cheatcode", "ABCD");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
    // An emptied code leaves the last answer standing.
    TPlatform::SetSetting("cheatcode", "");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, WithoutACheckNoCodeMatches)
{
    TPlatform::SetSetting("encryptionkey", "123456789012");
    TPlatform::SetSetting("cheatcode", "anything");
    // Without a check a code and key still produce an answer, a stored "0" rather than a missing
    // entry.
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
}

// Global because the hook below is a lambda without captures and has nowhere else to write.
std::vector<std::string> gChanges;

TEST_F(SettingsTest, ThePlatformHearsEveryWriteOnceHooked)
{
    gChanges.clear();
    TPlatform::SetSetting("vsync", "0"); // before the platform exists: only stored
    TPlatform::SetSettingChangedHook([](const TString& key, const TString& value)
                                     { gChanges.push_back(std::string(key.CStr()) + "=" + value.CStr()); });
    TPlatform::SetSetting("vsync", "1");
    TPlatform::SetSetting("memorymax", "5000");
    // The "vsync=0" written before the hook was set is not replayed to it.
    EXPECT_EQ(gChanges, (std::vector<std::string>{"vsync=1", "memorymax=5000"}));
    EXPECT_STREQ(TPlatform::GetSetting("vsync").CStr(), "1");
}

} // namespace
