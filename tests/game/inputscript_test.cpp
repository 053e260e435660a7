/*
 * Checks how a text script of player input becomes a list of InputStep records, when a running
 * step gives up, and how the script's path is read from the command line. ParseInputScript returns
 * false on a mistake and fills an error string, which the tests compare whole. The give-up test
 * takes its steps from a real parse, so it relies on the same parser as the tests before it.
 */
#include "game/framework/inputscript.h"

#include <gtest/gtest.h>

namespace
{

TEST(InputScript, StepsWithTheirArgumentsAndLines)
{
    std::vector<InputStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("# start\n\nlevel scripts/mainmenu.lua\n  click   newgame  \r\nclose\n"
                         "deactivate\nactivate\nsleep 250\nwait continue\nclick view 180 349\ntype Zed\\'<b>\n"
                         "press view 10 20\ndrag view 30 40\nrelease view\nshot 03-map_city01",
                         &steps, &error))
        << error;
    struct Expected
    {
        InputStep::Kind kind;
        // Holds the window or word alone: "click view 180 349" leaves "view" here, and its numbers
        // go to x and y.
        const char* argument;
        int line;
    } expected[] = {{InputStep::kLevel, "scripts/mainmenu.lua", 3},
                    {InputStep::kClick, "newgame", 4},
                    {InputStep::kClose, "", 5},
                    {InputStep::kDeactivate, "", 6},
                    {InputStep::kActivate, "", 7},
                    {InputStep::kSleep, "250", 8},
                    {InputStep::kWait, "continue", 9},
                    {InputStep::kClick, "view", 10},
                    {InputStep::kType, "Zed\\'<b>", 11},
                    {InputStep::kPress, "view", 12},
                    {InputStep::kDrag, "view", 13},
                    {InputStep::kRelease, "view", 14},
                    {InputStep::kShot, "03-map_city01", 15}};
    // Stops the test on a mismatch, because the loop below indexes expected by the number of steps
    // parsed.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
        EXPECT_EQ(steps[i].argument, expected[i].argument) << i;
        EXPECT_EQ(steps[i].line, expected[i].line) << i;
    }
    EXPECT_EQ(steps[5].milliseconds, 250);
    // A click names its point or takes the window's centre.
    EXPECT_EQ(steps[1].x, -1);
    // A script cannot give -1 itself, as points run from 0 to 9999, so the value can only mean
    // that no point was named.
    EXPECT_EQ(steps[1].y, -1);
    EXPECT_EQ(steps[7].x, 180);
    EXPECT_EQ(steps[7].y, 349);
    // A stroke's steps take a point as a click does.
    EXPECT_EQ(steps[9].x, 10);
    EXPECT_EQ(steps[10].y, 40);
    EXPECT_EQ(steps[11].x, -1);
}

TEST(InputScript, MistakesNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump x", "line 1: unknown step 'jump'"},
        {"\nclick", "line 2: 'click' takes a window and maybe a point"},
        {"click a b", "line 1: 'click' takes a window and maybe a point"},
        {"click a 1 2 3", "line 1: 'click' takes a window and maybe a point"},
        {"click a 1 y", "line 1: a click's point is two numbers from 0 to 9999"},
        {"click a 10000 5", "line 1: a click's point is two numbers from 0 to 9999"},
        {"click a -1 5", "line 1: a click's point is two numbers from 0 to 9999"},
        {"drag a 1", "line 1: 'drag' takes a window and maybe a point"},
        {"press a 1 y", "line 1: a press's point is two numbers from 0 to 9999"},
        {"wait a 1 2", "line 1: 'wait' takes one word"},
        {"close now", "line 1: 'close' takes none"},
        {"sleep 60001", "line 1: a sleep takes 0 to 60000 milliseconds"},
        {"sleep -5", "line 1: a sleep takes 0 to 60000 milliseconds"},
        {"sleep 9999999999", "line 1: a sleep takes 0 to 60000 milliseconds"},
        {"type", "line 1: 'type' takes one word"},
        {"type Ada Lovelace", "line 1: 'type' takes one word"},
        {"type Caf\xc3\xa9", "line 1: 'type' takes printable ASCII characters"},
        {"type a\x01", "line 1: 'type' takes printable ASCII characters"},
        // A shot's name is a file name in the pictures' folder, never a path.
        {"shot", "line 1: 'shot' takes one word"},
        {"shot ../../etc/x", "line 1: a shot's name is letters, digits, '-' and '_'"},
        {"shot menu.png", "line 1: a shot's name is letters, digits, '-' and '_'"},
        {"shot /tmp/x", "line 1: a shot's name is letters, digits, '-' and '_'"},
        {"shot a b", "line 1: 'shot' takes one word"},
    };
    for (const Case& c : cases)
    {
        // Fresh for each case, so a message left by an earlier one cannot pass for this one's.
        std::vector<InputStep> steps;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, &steps, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::vector<InputStep> steps;
    std::string error;
    // One byte over the limit. The text would otherwise be a single comment line, so only its
    // length can make the parse fail.
    EXPECT_FALSE(ParseInputScript(std::string(kInputScriptMaxBytes + 1, '#'), &steps, &error));
}

// A wait not met within the limit gives up; a sleep, which may be twice as
// long, runs its whole length.
TEST(InputScript, WaitsGiveUpAfterTheLimitSleepsNever)
{
    std::vector<InputStep> steps;
    std::string error;
    ASSERT_TRUE(ParseInputScript("sleep 60000\nwait continue\nlevel map_city01\nclick view\n", &steps, &error))
        << error;
    ASSERT_EQ(steps.size(), 4u);
    const struct
    {
        // An index into steps. The script has no blank or comment lines, so the index plus one is
        // the line printed on failure.
        size_t step;
        // Milliseconds the step has run. The limit itself is still within bounds: a wait gives up
        // one millisecond later.
        int64_t waited;
        bool givesUp;
    } cases[] = {
        {0, kInputScriptWaitLimit, false},
        {0, kInputScriptWaitLimit + 1, false},
        {0, kInputScriptMaxSleep - 1, false},
        {1, kInputScriptWaitLimit, false},
        {1, kInputScriptWaitLimit + 1, true},
        {2, kInputScriptWaitLimit, false},
        {2, kInputScriptWaitLimit + 1, true},
        {3, kInputScriptWaitLimit + 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputStepGivesUp(steps[c.step], c.waited), c.givesUp) << "line " << c.step + 1 << " after "
                                                                          << c.waited << " ms";
}

// A plain value ends at the next space, while a quoted one may contain spaces. A missing option
// and a null command line both give an empty path.
TEST(InputScript, OptionPlainOrQuoted)
{
    EXPECT_EQ(ReadInputScriptOption("--multiple -inputscript=/tmp/play.txt -x"), "/tmp/play.txt");
    EXPECT_EQ(ReadInputScriptOption("-inputscript=\"/tmp/my play.txt\" -x"), "/tmp/my play.txt");
    // With no closing quote, the value runs to the end of the command line.
    EXPECT_EQ(ReadInputScriptOption("-inputscript=\"/tmp/open"), "/tmp/open");
    EXPECT_EQ(ReadInputScriptOption("--multiple"), "");
    EXPECT_EQ(ReadInputScriptOption(nullptr), "");
}

} // namespace
