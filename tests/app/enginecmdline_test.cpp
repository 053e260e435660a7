/*
 * Checks the readers that pull single options out of a whole command line: option pairs, cheat
 * code, working folder, host window and host program. Each test feeds literal lines and compares
 * the exact result, so together they fix where a value ends and what an absent or malformed option
 * yields.
 */
#include "app/enginecmdline.h"

#include <gtest/gtest.h>

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A piece without "=" gives no pair, while an empty name or value is kept: "=v" gives {"", "v"}.
TEST(EngineCommandLine, OptionPairs)
{
    struct Case
    {
        const char* line;
        Pairs pairs;
    } cases[] = {
        {"options=a=1&b=2 -x", {{"a", "1"}, {"b", "2"}}},
        {"--multiple options=vsync=1&memorymax=5000", {{"vsync", "1"}, {"memorymax", "5000"}}},
        {"options= vsync=1", {}},
        {"options=", {}},
        {"-x", {}},
        {"options=a=x y&b=2", {{"a", "x y"}, {"b", "2"}}},
        {"options=a=1&noequals", {{"a", "1"}}},
        {"options=a=1&", {{"a", "1"}}},
        {"options=a=", {{"a", ""}}},
        {"options==v", {{"", "v"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOptionPairs(c.line), c.pairs) << c.line;
}

// Either "=" or ":" introduces the code and a space ends it. An absent option and an empty one
// both read as "".
TEST(EngineCommandLine, CheatCode)
{
    struct Case
    {
        const char* line;
        const char* code;
    } cases[] = {
        {"--cheat=ABC DEF", "ABC"}, {"-x --cheat:XY", "XY"}, {"--cheat", ""},
        {"--cheat=", ""},           {"--cheat= tail", ""},   {"nothing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCheatCode(c.line), c.code) << c.line;
}

TEST(EngineCommandLine, WorkingFolder)
{
    std::string folder;
    EXPECT_FALSE(ReadWorkingFolder("-x", folder));
    ASSERT_TRUE(ReadWorkingFolder("-wd=\"/tmp/a b\" -x", folder));
    EXPECT_EQ(folder, "/tmp/a b");
    // Without quotes the folder ends at the first space; with an opening quote but no closing one
    // it runs to the line's end.
    ASSERT_TRUE(ReadWorkingFolder("-wd=/tmp/a b", folder));
    EXPECT_EQ(folder, "/tmp/a");
    ASSERT_TRUE(ReadWorkingFolder("-wd=\"/tmp/open", folder));
    EXPECT_EQ(folder, "/tmp/open");
}

TEST(EngineCommandLine, HostWindowAndProgram)
{
    EXPECT_EQ(ReadHostWindow("-wnd=1a2B -x"), 0x1a2bu);
    EXPECT_EQ(ReadHostWindow("-wnd=0"), 0u);
    EXPECT_EQ(ReadHostWindow("-wnd=zz"), 0u);
    // A number wider than a window id is held at the largest id, never wrapped
    // into a smaller one that could name another window.
    EXPECT_EQ(ReadHostWindow("-wnd=ffffffff"), 0xffffffffu);
    // Hex 100000001 needs 33 bits; keeping just the low 32 would give window 1.
    EXPECT_EQ(ReadHostWindow("-wnd=100000001"), 0xffffffffu);
    EXPECT_EQ(ReadHostWindow("-wnd=1ffffffffff"), 0xffffffffu);
    EXPECT_EQ(ReadHostWindow("-x"), 0u);
    EXPECT_EQ(ReadHostProgram("-host=/usr/bin/firefox -x"), "/usr/bin/firefox");
    EXPECT_EQ(ReadHostProgram("-x"), "");
    // An overlong path is cut to 259 characters, not refused.
    EXPECT_EQ(ReadHostProgram(("-host=" + std::string(400, 'p')).c_str()).size(), 259u);
}
