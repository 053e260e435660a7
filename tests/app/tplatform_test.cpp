/*
 * Exercises the settings store of TPlatform, which is static and so shared by the whole process,
 * and the reactions that writing certain settings sets off. A write through SetSetting stores the
 * value, may work out "cheatmode" from the code, computer id and key, and reports to a hook if one
 * is set. The fixture resets the store, the check and the hook around each test. The later cheat
 * tests use the developer check, and one runs the separate command-line tool to see that it prints
 * the same code as the game's own function.
 */
#include "app/tplatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

class SettingsTest : public ::testing::Test
{
protected:
    // Starts with no check and no hook, so a test that needs either must install it itself.
    void SetUp() override
    {
        TPlatform::ClearSettings();
        TPlatform::SetCheatCodeCheck(nullptr);
        TPlatform::SetSettingChangedHook(nullptr);
    }
    // The order matters: SetUp removes the check, so the developer check has to be put back after
    // it, or whatever runs next in this process would find none.
    void TearDown() override
    {
        SetUp();
        TPlatform::SetCheatCodeCheck(&TPlatform::CheckDeveloperCheatCode);
    }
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
    // Two entries, because the second write to "gamename" replaced the first and reading "absent"
    // with a default stored nothing.
    EXPECT_EQ(TPlatform::GetSettings().size(), 2u);

    TPlatform::ClearSettings();
    EXPECT_TRUE(TPlatform::GetSettings().empty());
}

TEST_F(SettingsTest, LegacyLineWrapIsSwitchedOnByAnyWrite)
{
    // Even "0" switches the mode on: the write itself counts, not the value, which is still stored
    // as given.
    TPlatform::SetSetting("legacylinewrap", "0");
    EXPECT_TRUE(TPlatform::IsLegacyLineWrap());
    EXPECT_STREQ(TPlatform::GetSetting("legacylinewrap").CStr(), "0");
}

// A simple rule with predictable answers: for id "ABCD" the code "DCBA" passes, provided the key
// has 12 characters.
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
    // Counts entries instead of reading the value, since GetSetting returns "" for a missing
    // setting and could not tell "not yet decided" from an empty answer.
    EXPECT_EQ(TPlatform::GetSettings().count("cheatmode"), 0u);
    TPlatform::SetSetting("encryptionkey", "");
    EXPECT_EQ(TPlatform::GetSettings().count("cheatmode"), 0u);

    // The code was stored earlier, so writing the key must also run the check; code and key may
    // arrive in either order.
    TPlatform::SetSetting("encryptionkey", "123456789012");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "1");
    TPlatform::SetSetting("cheatcode", "ABCD");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
    // An emptied code leaves the last answer standing.
    TPlatform::SetSetting("cheatcode", "");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, WithoutACheckNoCodeMatches)
{
    // Code and key are both present, so an answer is stored, and with no check installed it is "0"
    // rather than no entry.
    TPlatform::SetSetting("encryptionkey", "123456789012");
    TPlatform::SetSetting("cheatcode", "anything");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, TheDeveloperCheckIsInstalledByDefault)
{
    // What a fresh process starts with (the fixture's tear-down puts it back).
    TearDown();
    const TString id = "QBSDQDWHQFFJWKDK";
    const TString key = "Zq4Lm9Tb2Xw7";
    TString code = TPlatform::MakeDeveloperCheatCode(id, key);
    ASSERT_EQ(code.Length(), 16);
    // An empty id yields an empty code, which the check must then refuse too.
    EXPECT_EQ(TPlatform::MakeDeveloperCheatCode("", key).Length(), 0);
    EXPECT_STRNE(code.CStr(), id.CStr());
    // The same id and key always give the same code.
    EXPECT_STREQ(TPlatform::MakeDeveloperCheatCode(id, key).CStr(), code.CStr());

    TPlatform::SetSetting("computerid", id);
    TPlatform::SetSetting("encryptionkey", key);
    TPlatform::SetSetting("cheatcode", code);
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "1");
    TPlatform::SetSetting("cheatcode", "AAAAAAAAAAAAAAAA");
    EXPECT_STREQ(TPlatform::GetSetting("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, OnlyTheCodeIssuedForThisComputerAndKeyPasses)
{
    const TString id = "QBSDQDWHQFFJWKDK";
    const TString key = "Zq4Lm9Tb2Xw7";
    const TString code = TPlatform::MakeDeveloperCheatCode(id, key);
    // Replaces the last of the 16 characters with one sure to differ: "A" becomes "B", and
    // anything else becomes "A".
    TString changedLast = code.Substr(0, 15) + (code.At(15) == 'A' ? 'B' : 'A');
    struct Case
    {
        // The last case has an empty code for an empty id, where a bare comparison of expected and
        // given code would find them equal; the check must still fail.
        TString code, id, key;
        bool passes;
    } cases[] = {
        {code, id, key, true},
        {code, "QBSDQDWHQFFJWKDL", key, false},                       // another computer
        {code, id, "Yq4Lm9Tb2Xw7", false},                            // another key
        {changedLast, id, key, false},                                // one character off
        {code.Substr(0, 15), id, key, false},                         // a prefix
        {code + "A", id, key, false},                                 // longer
        {TString(), id, key, false},                                  // nothing
        {TPlatform::MakeDeveloperCheatCode("", key), "", key, false}, // no id: no code passes
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(TPlatform::CheckDeveloperCheatCode(c.code, c.id, c.key), c.passes) << "case " << i;
    }
}

TEST(CheatCodeTool, PrintsTheCodeTheGameAccepts)
{
    namespace fs = std::filesystem;
    // Goes up two levels from the running test program, so /build/tests/prog leads to
    // /build/tools/cheatcode/cheatcode. The tool must be built in that layout before this test
    // runs.
    fs::path tool = fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools/cheatcode/cheatcode";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    // The key comes through a pipe, as a developer would pass it from a file.
    std::string command = "printf 'Zq4Lm9Tb2Xw7\\n' | '" + tool.string() + "' QBSDQDWHQFFJWKDK";
    std::string printed;
    // If the pipe cannot be opened, the output stays empty and the comparison below fails.
    if (FILE* out = popen(command.c_str(), "r"))
    {
        char buffer[64];
        while (fgets(buffer, sizeof buffer, out))
            printed += buffer;
        EXPECT_EQ(pclose(out), 0);
    }
    std::string expected = TPlatform::MakeDeveloperCheatCode("QBSDQDWHQFFJWKDK", "Zq4Lm9Tb2Xw7").CStr();
    // The expected code is made from the key without its line break, so the tool has to drop the
    // one that ends its input.
    EXPECT_EQ(printed, expected + "\n");
    // Without a key it refuses rather than printing a code for an empty key.
    EXPECT_NE(std::system(("'" + tool.string() + "' QBSDQDWHQFFJWKDK < /dev/null 2>/dev/null").c_str()), 0);
}

// Kept outside the test so that the hook's lambda can reach it without a capture; it outlives the
// test, which therefore clears it first.
std::vector<std::string> gChanges;

TEST_F(SettingsTest, ThePlatformHearsEveryWriteOnceHooked)
{
    gChanges.clear();
    TPlatform::SetSetting("vsync", "0"); // before the platform exists: only stored
    TPlatform::SetSettingChangedHook([](const TString& key, const TString& value)
                                     { gChanges.push_back(std::string(key.CStr()) + "=" + value.CStr()); });
    TPlatform::SetSetting("vsync", "1");
    TPlatform::SetSetting("memorymax", "5000");
    // The earlier "vsync=0" is missing: installing a hook does not replay writes already stored.
    EXPECT_EQ(gChanges, (std::vector<std::string>{"vsync=1", "memorymax=5000"}));
    EXPECT_STREQ(TPlatform::GetSetting("vsync").CStr(), "1");
}

} // namespace
