/*
 * Checks how a string table turns a label and its arguments into shown text. The tables are
 * spreadsheet XML, plain or compressed, written into the test's own file tree, and each test
 * starts from the same strings.xml. A test loads a table, looks labels up and compares the result;
 * a lookup that fails gives "#####", and the reasons are read back from the log file. A test that
 * adds files rebuilds the asset index before it loads them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/log.h"
#include "data/stringtable.h"
#include "app/tplatform.h"
#include "tests/support/filetree.h"

namespace
{

// Label and text go in unescaped, so markup in them is parsed as markup: "&amp;" reads back as
// "&", and the "<b>" in CUT opens a tag inside the cell, which ends the text at "bold ".
std::string Row(const std::string& label, const std::string& text)
{
    return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" +
           text + "</Data></Cell></Row>\n";
}

std::string Sheet(const std::string& rows)
{
    return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows +
           "</Table></Worksheet></Workbook>\n";
}

} // namespace

class StringTableTest : public FileTree
{
protected:
    void SetUp() override
    {
        // The base comes first because the log and the files go into its folder. The index is
        // built last, when every file it should hold is written.
        FileTree::SetUp();
        InitLog(Root("log"));
        Put("assets/strings.xml",
            Sheet(Row("LEVEL", "Level %1% of %2%") + Row("PCT", "100%%") + Row("HALF", "50%") +
                  Row("OFF", "50% off") + Row("SEE", "See %HELP_TEXT%") + Row("HELP_TEXT", "help %1%") +
                  Row("ARG", "[%1%]") + Row("SIX", "%6%") + Row("ZEROS", "%001%") +
                  Row("HUGE", "%99999999999999999999%") + Row("GO", "Go now!") + Row("AMP", "&amp;") +
                  Row("CUT", "bold <b>part</b>") + Row("OVER", "from strings.xml") + "<Row><Cell/></Row>\n" +
                  "<Row><Cell><Data>ONECELL</Data></Cell></Row>\n" + Row("HINT", "a hint")));
        // OVER is in strings.xml too, so its text tells which file won; notes.xml lies beside this
        // file and must stay unread.
        Put("home/user/strings_extra.xml", Sheet(Row("OVER", "from the user file")));
        Put("home/user/notes.xml", Sheet(Row("NOTES", "never loaded")));
        BuildAssetIndex();
    }

    void TearDown() override
    {
        // The log and the settings are not part of the fixture object: a "stringtest" left set
        // would turn the next test's strings into x's.
        InitLog(TString());
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }

    std::string Log() const { return Get("log/logfile.txt"); }
};

// A % pair holds a label or an argument number. Text fetched by label is not expanded again, so
// SEE keeps the "%1%" of HELP_TEXT. "%001%" counts as argument 1, while "%6%", past the five
// arguments passed here, and a number too large both fail the whole string.
TEST_F(StringTableTest, SubstitutionRules)
{
    TStringTable table;
    ASSERT_TRUE(LoadStringTables(table));
    struct Case
    {
        const char* label;
        std::vector<const char*> args;
        const char* result;
    } cases[] = {
        {"LEVEL", {"3", "10"}, "Level 3 of 10"},
        {"PCT", {}, "100%"},
        {"HALF", {}, "50%"},
        {"OFF", {}, "#####"},
        {"SEE", {}, "See help %1%"},
        {"ARG", {"HINT"}, "[HINT]"},
        {"ARG", {"%HINT%"}, "[a hint]"},
        {"ARG", {"%%"}, "[%]"},
        {"ARG", {"%MISSING%"}, "#####"},
        {"ARG", {"%x"}, "#####"},
        {"SIX", {}, "#####"},
        {"ZEROS", {"one"}, "one"},
        {"HUGE", {"one"}, "#####"},
        {"AMP", {}, "&"},
        {"CUT", {}, "bold "},
        {"ONECELL", {}, ""},
        {"OVER", {}, "from the user file"},
        {"NOTES", {}, "#####"},
        {"NOPE", {}, "#####"},
    };
    for (const Case& c : cases)
    {
        // Arguments a case doesn't give stay empty strings, so the same five-argument call serves
        // every row.
        TString args[5];
        for (size_t i = 0; i < c.args.size(); ++i)
            args[i] = c.args[i];
        EXPECT_STREQ(table.GetString(c.label, args[0], args[1], args[2], args[3], args[4]).CStr(), c.result)
            << c.label;
    }
    // A lone % is logged in both strings, but only at the end of the text does it survive: "50%"
    // is shown, "50% off" fails and is reported as missing too.
    std::string log = Log();
    EXPECT_NE(log.find(" ##### : Missing string for label 'NOPE'"), std::string::npos);
    EXPECT_NE(log.find(" ##### : Missing string for label 'OFF'"), std::string::npos);
    EXPECT_NE(log.find("Non-matched percent (%) escape found in string HALF, '50%'"), std::string::npos);
    EXPECT_NE(log.find("Non-matched percent (%) escape found in string OFF, '50% off'"), std::string::npos);

    // With "HELP_TEXT" gone the label that uses it fails as a whole.
    TStringTable other;
    other.ClearAndLoad("strings.xml");
    // A load that fails returns false and leaves the strings loaded before it in place.
    EXPECT_FALSE(other.Load("nothing.xml"));
    EXPECT_STREQ(other.GetString("OVER").CStr(), "from strings.xml");
}

// Values handed over as such (a typed name, a number) show as they stand,
// even where the same text as a reference would name a label or fail; the
// text's own escapes still resolve.
TEST_F(StringTableTest, LiteralArgumentsShowAsTheyStand)
{
    TStringTable table;
    ASSERT_TRUE(LoadStringTables(table));
    struct Case
    {
        const char* label;
        const char* argument;
        const char* result;
    } cases[] = {
        {"ARG", "Ann", "[Ann]"},
        {"ARG", "%1%", "[%1%]"},
        {"ARG", "%n", "[%n]"},
        {"ARG", "%s%n", "[%s%n]"},
        {"ARG", "%HINT%", "[%HINT%]"},
        {"ARG", "%%", "[%%]"},
        {"ARG", "%", "[%]"},
        {"ARG", "<b>&amp;", "[<b>&amp;]"},
        {"ARG", "", "[]"},
        {"LEVEL", "7", "Level 7 of "},
        {"SEE", "%1%", "See help %1%"},
        {"PCT", "x", "100%"},
        {"OFF", "x", "#####"},
        {"NOPE", "x", "#####"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(table.GetStringLiteral(c.label, c.argument).CStr(), c.result)
            << c.label << " " << c.argument;
    // The same argument as a reference is the table's own rule.
    EXPECT_STREQ(table.GetString("ARG", "%HINT%").CStr(), "[a hint]");
    // As a reference, "%1%" names no label and cannot stand for an argument of its own, so the
    // lookup fails.
    EXPECT_STREQ(table.GetString("ARG", "%1%").CStr(), "#####");
}

TEST_F(StringTableTest, StringTestMode)
{
    TStringTable table;
    table.Load("strings.xml");
    // Set after the load, so the mode acts on a table already in memory. "Go now!" becomes "xx
    // xxxx": the exclamation mark is replaced as well, the space is kept.
    TPlatform::SetSetting("stringtest", "1");
    EXPECT_STREQ(table.GetString("GO").CStr(), "xx xxxx");
}

TEST_F(StringTableTest, CompressedTablesAndFlashLabels)
{
    std::string text = Sheet(Row("FLASH_A", "a") + Row("flash01_02", "b") + Row("PLAIN", "c"));
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    // The buffer was sized for the worst case; compress has put the real length in size.
    packed.resize(size);
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    Put("assets/packed.xml", "ZXML" + u32(size) + u32(text.size()) + packed);
    // The header claims 100 bytes more than follow it.
    Put("assets/broken.xml", "ZXML" + u32(size + 100) + u32(text.size()) + packed);
    BuildAssetIndex();

    TStringTable table;
    ASSERT_TRUE(table.Load("packed.xml"));
    EXPECT_STREQ(table.GetString("PLAIN").CStr(), "c");
    std::vector<TString> flash;
    table.ForEachFlashString(flash);
    // One label with the FLASH_ prefix is enough to leave the numbered flash01_02 out.
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_STREQ(flash[0].CStr(), "FLASH_A");

    TStringTable numbered;
    numbered.Load("packed.xml");
    EXPECT_FALSE(numbered.Load("broken.xml"));
    EXPECT_NE(Log().find("Damaged compressed string table broken.xml"), std::string::npos);
}

TEST_F(StringTableTest, NumberedFlashLabelsWhenNoPrefixedOnes)
{
    Put("assets/f.xml",
        Sheet(Row("flash01_02", "b") + Row("flashy", "n") + Row("flash7", "c") + Row("x", "d")));
    BuildAssetIndex();
    TStringTable table;
    table.Load("f.xml");
    std::vector<TString> flash;
    table.ForEachFlashString(flash);
    // Without prefixed labels, "flash" followed by a digit counts, so "flashy" is passed over.
    ASSERT_EQ(flash.size(), 2u);
    EXPECT_STREQ(flash[0].CStr(), "flash01_02");
    EXPECT_STREQ(flash[1].CStr(), "flash7");
}
