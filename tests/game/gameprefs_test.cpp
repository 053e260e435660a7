// A change of several writes held as one save: while it lives nothing of it,
// nor any other commit, reaches the file; its Commit step writes it whole;
// cut short (an error unwinding, a return before the step) nothing of it is
// kept, and what waited before it waits as it did.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "tests/game/profilefixture.h"

namespace
{

class SaveAsOneTest : public GamePrefsTest
{
protected:
    // What the file holds, as the next start reads it.
    static int OnDisk(const char* key)
    {
        TPrefsDB reader(false);
        return reader.GetIntValue(key, -99, -1);
    }
    static std::string TextOnDisk(const char* key)
    {
        TPrefsDB reader(false);
        return reader.GetValue(key, "-", -1).CStr();
    }
};

// A number or a text written with a commit, and a commit asked for alone,
// each wait for the held save's step.
TEST_F(SaveAsOneTest, WritesThatCommitAndCommitsWaitForTheStep)
{
    const struct
    {
        const char* what;
        void (*write)();
    } rows[] = {
        {"a number", [] { PrefsSetInt("kept", 1, -1, true); }},
        {"a text", [] { PrefsSetText("kept", "1", -1, true); }},
        {"a commit",
         []
         {
             PrefsSetInt("kept", 1, -1, false);
             EXPECT_TRUE(PrefsCommit());
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        PrefsSetInt("kept", 0, -1, true);
        PrefsSetInt("other", 0, -1, true);
        PrefsSaveAsOne save;
        row.write();
        PrefsSetInt("other", 1, -1, true);
        EXPECT_EQ(OnDisk("kept"), 0);
        EXPECT_EQ(OnDisk("other"), 0);
        EXPECT_TRUE(save.Commit());
        EXPECT_EQ(OnDisk("kept"), 1);
        EXPECT_EQ(TextOnDisk("kept"), "1");
        EXPECT_EQ(OnDisk("other"), 1);
        // Ended: a second step does nothing, and writes commit again.
        EXPECT_FALSE(save.Commit());
        PrefsSetInt("other", 2, -1, true);
        EXPECT_EQ(OnDisk("other"), 2);
    }
}

// Cut short by an error or by a return before its step, a held save keeps
// nothing and drops its writes; what waited before it still waits, and the
// next commit writes that alone.
TEST_F(SaveAsOneTest, CutShortItKeepsNothingAndWhatWaitedBeforeStillWaits)
{
    for (bool thrown : {true, false})
    {
        SCOPED_TRACE(thrown ? "an error" : "a return");
        PrefsSetInt("a", 0, -1, true);
        PrefsSetText("b", "old", -1, true);
        PrefsSetInt("before", thrown ? 1 : 2, -1, false);
        try
        {
            PrefsSaveAsOne save;
            PrefsSetInt("a", 2, -1, true);
            PrefsSetText("b", "new", -1, true);
            PrefsSetInt("before", 5, -1, false);
            EXPECT_TRUE(PrefsCommit());
            if (thrown)
                throw std::runtime_error("cut");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_EQ(PrefsGetInt("a", -99, -1), 0);
        EXPECT_EQ(std::string(PrefsGetText("b", "-", -1).CStr()), "old");
        EXPECT_EQ(PrefsGetInt("before", -99, -1), thrown ? 1 : 2);
        EXPECT_EQ(OnDisk("before"), thrown ? -99 : 1);
        ASSERT_TRUE(PrefsCommit());
        EXPECT_EQ(OnDisk("a"), 0);
        EXPECT_EQ(TextOnDisk("b"), "old");
        EXPECT_EQ(OnDisk("before"), thrown ? 1 : 2);
    }
}

// Held inside another, a save's step leaves the commit to the outermost; one
// cut short there fails the whole, which then keeps nothing.
TEST_F(SaveAsOneTest, InsideAnotherTheOutermostCommitsAndACutInnerFailsTheWhole)
{
    for (bool innerCut : {false, true})
    {
        SCOPED_TRACE(innerCut ? "the inner cut short" : "the inner ended by its step");
        PrefsSetInt("outer", 0, -1, true);
        PrefsSetInt("inner", 0, -1, true);
        PrefsSetInt("later", 0, -1, true);
        PrefsSaveAsOne outer;
        PrefsSetInt("outer", 1, -1, true);
        try
        {
            PrefsSaveAsOne inner;
            PrefsSetInt("inner", 1, -1, true);
            if (innerCut)
                throw std::runtime_error("cut");
            EXPECT_TRUE(inner.Commit());
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_EQ(OnDisk("outer"), 0);
        EXPECT_EQ(OnDisk("inner"), 0);
        PrefsSetInt("later", innerCut ? 1 : 2, -1, true);
        EXPECT_EQ(outer.Commit(), !innerCut);
        EXPECT_EQ(OnDisk("outer"), innerCut ? 0 : 1);
        EXPECT_EQ(OnDisk("inner"), innerCut ? 0 : 1);
        EXPECT_EQ(OnDisk("later"), innerCut ? 0 : 2);
        EXPECT_EQ(PrefsGetInt("outer", -99, -1), innerCut ? 0 : 1);
        // The next held save is whole again.
        PrefsSaveAsOne next;
        PrefsSetInt("outer", 3, -1, true);
        EXPECT_TRUE(next.Commit());
        EXPECT_EQ(OnDisk("outer"), 3);
    }
}

} // namespace
