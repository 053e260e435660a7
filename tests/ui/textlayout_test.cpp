// Mark-up text layout on the project's default font: tags and their
// attribute rules, line breaking, alignment, the queries and the font map.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../render/mvecfixtures.h"
#include "app/tplatform.h"
#include "files/assetindex.h"
#include "render/tminivecfont.h"
#include "ui/tfontmap.h"
#include "ui/ttextlayout.h"

namespace
{
// Layouts come from TTextLayout::Create and have to go back through TTextLayout::Delete, so the
// default deleter of unique_ptr would not do.
struct LayoutDeleter
{
    void operator()(TTextLayout* layout) const { TTextLayout::Delete(layout); }
};
using LayoutPtr = std::unique_ptr<TTextLayout, LayoutDeleter>;

LayoutPtr Make(const std::string& text, int width = 400, int height = 300, int flags = 0, int size = 20,
               const char* font = nullptr)
{
    return LayoutPtr(TTextLayout::Create(TString(text.c_str()), width, height, flags, font, size,
                                         TVec4(0.1f, 0.2f, 0.3f, 1.0f)));
}

// The width the layout gives a text laid out alone on one line.
int LineWidth(const std::string& text)
{
    LayoutPtr layout = Make(text, 100000);
    return layout->GetLine(0).runs.back().endX;
}

// The visible bytes of a line: the runs' text concatenated.
std::string LineText(const TTextLayout& layout, int index)
{
    std::string out;
    // Held in a local so that the pointer taken next stays valid for the whole loop.
    const TString whole = layout.GetText();
    const char* text = whole.CStr();
    // A run names its first and last byte in the whole text, both included, so 6 to 8 is three
    // bytes. A run that holds only a tag has last below first, and the maximum turns its length
    // into 0.
    for (const TTextRun& run : layout.GetLine(index).runs)
        out.append(text + run.first, size_t(std::max(run.last - run.first + 1, 0)));
    return out;
}

void ExpectColor(const TVec4& c, float r, float g, float b, float a)
{
    // Colour bytes become fractions such as 128 / 255, so the parts are compared with a small
    // tolerance.
    EXPECT_NEAR(c.x, r, 1e-6f);
    EXPECT_NEAR(c.y, g, 1e-6f);
    EXPECT_NEAR(c.z, b, 1e-6f);
    EXPECT_NEAR(c.w, a, 1e-6f);
}

// Passes over runs that hold only a tag, which have size 0 and would hide the style under test.
// Returns null if no run has text. The pointer leads into the layout and dies with its lines.
const TTextRun* FirstRunWithContent(const TTextLayout& layout)
{
    for (int i = 0; i < layout.GetLineCount(); ++i)
    {
        for (const TTextRun& run : layout.GetLine(i).runs)
        {
            if (run.last >= run.first)
                return &run;
        }
    }
    return nullptr;
}
} // namespace

TEST(TextLayoutTest, EmptyTextHasNoLinesAndIsPlacedByTheVerticalFlags)
{
    // With a text height of 0 the top is the anchor itself: 300 / 2 = 150 when centred, and 300,
    // the box's lower edge, at the bottom.
    const struct
    {
        int flags, top;
    } cases[] = {{0, 0}, {TTextLayout::kCenterVertical, 150}, {TTextLayout::kBottom, 300}};
    for (const auto& c : cases)
    {
        LayoutPtr layout = Make("", 400, 300, c.flags);
        EXPECT_EQ(layout->GetLineCount(), 0);
        EXPECT_EQ(layout->GetTextHeight(), 0);
        EXPECT_EQ(layout->GetLeft(), 0);
        EXPECT_EQ(layout->GetTop(), c.top);
        EXPECT_EQ(layout->GetYOffset(), 0.0f);
        EXPECT_EQ(layout->GetMaxFirstLine(1.0f, 0), 0);
    }
}

TEST(TextLayoutTest, LineBreakTags)
{
    // A pad adds to the line the break ends, not the one after: 20 + 5 = 25 for the first line.
    // Two breaks alone make two lines, so a break at the end of the text opens no further one.
    const struct
    {
        const char* text;
        std::vector<int> heights;
    } cases[] = {
        {"one<br>two", {20, 20}},  {"<br><br>", {20, 20}}, {"one<br pad=\"5\">two", {25, 20}},
        {"one<brx>two", {20, 20}},                                              // names match as prefixes
        {"one</p>two", {20, 20}},  {"one\ntwo", {20, 20}}, {"one<p>two", {20}}, // unknown tags are swallowed
    };
    for (const auto& c : cases)
    {
        LayoutPtr layout = Make(c.text);
        ASSERT_EQ(layout->GetLineCount(), int(c.heights.size())) << c.text;
        int total = 0;
        for (size_t i = 0; i < c.heights.size(); ++i)
        {
            EXPECT_EQ(layout->GetLine(int(i)).height, c.heights[i]) << c.text << " line " << i;
            total += c.heights[i];
        }
        EXPECT_EQ(layout->GetTextHeight(), total) << c.text;
    }
    LayoutPtr layout = Make("one<p>two");
    // The unknown tag leaves no gap in the visible text: the letters before and after it share one
    // line.
    EXPECT_EQ(LineText(*layout, 0), "onetwo");
}

TEST(TextLayoutTest, PaddingsAtTheEndOfTheIntRangeSaturate)
{
    // Mark-up from anywhere may carry the largest paddings: sums stay at the
    // range's end instead of wrapping.
    LayoutPtr layout = Make("a<br pad=\"2147483647\">b<br pad=\"2147483647\">c");
    ASSERT_EQ(layout->GetLineCount(), 3);
    EXPECT_EQ(layout->GetLine(0).height, INT32_MAX);
    EXPECT_EQ(layout->GetTextHeight(), INT32_MAX);
    // The largest value is passed here as well, so sums inside the query have to stay in range
    // too, or the result could turn negative.
    EXPECT_GE(layout->GetMaxFirstLine(1.0f, 2147483647), 0);
}

TEST(TextLayoutTest, MarkupSizesAreHeldToTheirRanges)
{
    const int font = TMarkupState::kMaxFontSize, outline = TMarkupState::kMaxOutlineSize;
    // For each range there is the end itself, one past it and a negative value, which becomes 0.
    // The last row has a base size far above the mark-up limit: it is kept, because the limit
    // holds for sizes written in tags.
    const struct
    {
        std::string tag; // around "Wide words"
        int baseSize;    // the layout's own
        int size;
        float outline;
    } cases[] = {
        {"<font size=\"" + std::to_string(font) + "\">", 20, font, 0},
        {"<font size=\"" + std::to_string(font + 1) + "\">", 20, font, 0},
        {"<font size=\"2000\"><outline size=\"1000\">", 20, font, float(outline)},
        {"<font size=\"-50\">", 20, 0, 0},
        {"<outline size=\"" + std::to_string(outline) + "\">", 20, 20, float(outline)},
        {"<outline size=\"" + std::to_string(outline + 1) + "\">", 20, 20, float(outline)},
        {"<outline size=\"-3\">", 20, 20, 0},
        // The layout's own size is not mark-up: a font tag without a size
        // keeps it.
        {"<font color=\"#ff0000\">", 1000, 1000, 0},
    };
    for (const auto& c : cases)
    {
        LayoutPtr layout = Make(c.tag + "Wide words", 400, 300, 0, c.baseSize);
        const TTextRun* run = FirstRunWithContent(*layout);
        ASSERT_NE(run, nullptr) << c.tag;
        EXPECT_EQ(run->size, c.size) << c.tag;
        EXPECT_EQ(run->outlineSize, c.outline) << c.tag;
    }
    // Above the ranges a text lays out as at their ends.
    const std::string text(200, 'W');
    LayoutPtr held = Make("<font size=\"2000\"><outline size=\"1000\">" + text, 120, 60, 0, 12);
    LayoutPtr atEnds = Make("<font size=\"" + std::to_string(font) + "\"><outline size=\"" +
                                std::to_string(outline) + "\">" + text,
                            120, 60, 0, 12);
    // Stops the test on a difference, since the loop uses one count to index both layouts.
    ASSERT_EQ(held->GetLineCount(), atEnds->GetLineCount());
    for (int i = 0; i < held->GetLineCount(); ++i)
    {
        EXPECT_EQ(held->GetLine(i).height, atEnds->GetLine(i).height) << i;
        EXPECT_EQ(held->GetLine(i).runs.back().endX, atEnds->GetLine(i).runs.back().endX) << i;
    }
}

TEST(TextLayoutTest, StyleTagsSetTheRunsStyle)
{
    // The first tag is spelt out in full and closed by the short form: names match as prefixes, so
    // both act on bold.
    LayoutPtr layout = Make("<bold>a</b><i>b</i><u>c</u><outline color=\"#000000\">d</outline>");
    const std::vector<TTextRun>& runs = layout->GetLine(0).runs;
    std::vector<const TTextRun*> content;
    for (const TTextRun& run : runs)
    {
        // Drops the runs that stand for the tags themselves, which leaves one for each of the four
        // letters.
        if (run.last >= run.first)
            content.push_back(&run);
    }
    ASSERT_EQ(content.size(), 4u);
    EXPECT_TRUE(content[0]->bold);
    EXPECT_FALSE(content[1]->bold);
    EXPECT_TRUE(content[1]->italic);
    EXPECT_TRUE(content[2]->underline);
    // An outline tag without a size gets 2.
    EXPECT_EQ(content[3]->outlineSize, 2.0f);
    ExpectColor(content[3]->outlineColor, 0, 0, 0, 1);
    // Runs holding only a tag are empty: no size, no baseline.
    EXPECT_EQ(runs.front().size, 0);
    EXPECT_EQ(runs.front().baseline, 0);
}

TEST(TextLayoutTest, FontColoursAndAttributeQuirks)
{
    // Eight digits carry the alpha last, so 80 gives 128 / 255. The size wants double quotes: with
    // 12 in single quotes it takes the colour's value instead and ends as 0. In the last row no
    // colour is given, and the one passed to Make stays.
    const struct
    {
        const char* text;
        float r, g, b, a;
        int size;
    } cases[] = {
        {"<font color=\"#ff0000\">x", 1, 0, 0, 1, 20},
        {"<font color=\"ff000080\">x", 1, 0, 0, 128 / 255.0f, 20},
        // Nine characters: the low three bytes, opaque.
        {"<font color=\"#ff000080\">x", 0, 0, 128 / 255.0f, 1, 20},
        // The size reads the first double-quoted value, the colour's.
        {"<font size='12' color=\"ff0000\">x", 1, 0, 0, 1, 0},
        {"<font size=\"12\">x", 0.1f, 0.2f, 0.3f, 1, 12},
    };
    for (const auto& c : cases)
    {
        LayoutPtr layout = Make(c.text);
        const TTextRun* run = FirstRunWithContent(*layout);
        ASSERT_NE(run, nullptr) << c.text;
        ExpectColor(run->color, c.r, c.g, c.b, c.a);
        EXPECT_EQ(run->size, c.size) << c.text;
    }
}

TEST(TextLayoutTest, TagScanningRules)
{
    // The kept tag loses the blanks outside quotes. Capitals last from the equals sign to the next
    // blank: in "Sans Bold" the S stays and the B is lowered, and with a blank right after the
    // sign the S is lowered as well. A value without quotes is kept in the tag but not found as an
    // attribute.
    const struct
    {
        const char* text;
        const char* tag;  // as kept
        const char* face; // the face attribute, or null when not found
    } cases[] = {
        {"<FONT Face=\"Sans Bold\">", "<fontface=\"Sans bold\">", "Sans bold"},
        {"<font face = \"Sans\">", "<fontface=\"sans\">", "sans"},
        {"<font face='Serif'>", "<fontface='Serif'>", "Serif"},
        {"<font face=Serif>", "<fontface=Serif>", nullptr},
    };
    for (const auto& c : cases)
    {
        // One more than the longest kept tag, for the terminator.
        char buffer[TMarkupState::kTagLength + 1];
        int consumed = 0;
        ASSERT_TRUE(TMarkupState::ScanTag(c.text, int(std::strlen(c.text)), 0, buffer, &consumed));
        EXPECT_STREQ(buffer, c.tag);
        // Counts the characters read from the source, dropped blanks included, so the caller can
        // go on right behind the tag.
        EXPECT_EQ(consumed, int(std::strlen(c.text)));
        const char* value = nullptr;
        int length = 0;
        const bool found = FindMarkupAttribute(buffer, "face", &value, &length);
        EXPECT_EQ(found, c.face != nullptr) << c.text;
        if (found && c.face)
        {
            // The value points into the buffer and ends at its length, not at a terminator, so
            // both are needed to build the string.
            EXPECT_EQ(std::string(value, size_t(length)), c.face);
        }
    }
    // No ">" before the end: the "<" is an ordinary character.
    LayoutPtr layout = Make("a<b");
    EXPECT_EQ(LineText(*layout, 0), "a<b");
    // A tag longer than the buffer ends after 128 kept characters.
    char buffer[TMarkupState::kTagLength + 1];
    int consumed = 0;
    // 202 characters with the closing bracket. Scanning gives up after 128 and still reports a
    // tag, so the other 74 are left to the text.
    const std::string longTag = "<" + std::string(200, 'x') + ">";
    ASSERT_TRUE(TMarkupState::ScanTag(longTag.c_str(), int(longTag.size()), 0, buffer, &consumed));
    EXPECT_EQ(consumed, 128);
}

TEST(TextLayoutTest, CentredTitleThenTheLayoutsAlignment)
{
    LayoutPtr layout = Make("<center>Title</center>more", 400);
    ASSERT_EQ(layout->GetLineCount(), 3);
    EXPECT_EQ(layout->GetLine(0).height, 0);
    // Half of the width 400; the line after the closing tag is back at the layout's own alignment,
    // anchor 0.
    EXPECT_EQ(layout->GetLine(1).anchorX, 200);
    EXPECT_EQ(LineText(*layout, 1), "Title");
    EXPECT_EQ(layout->GetLine(2).anchorX, 0);
    // Right alignment by the layout's flags: the line ends at the box's edge.
    LayoutPtr right = Make("word", 400, 300, TTextLayout::kRight);
    const TTextLine& line = right->GetLine(0);
    // The anchor is the last pixel inside the box, 400 - 1.
    EXPECT_EQ(line.anchorX, 399);
    // The pen's end lands half a pixel plus the first-glyph shift past the anchor.
    EXPECT_NEAR(float(line.anchorX) + line.offsetX + float(line.runs.back().endX), 400.0f, 1.0f);
}

TEST(TextLayoutTest, SoftHyphenBreaksAndShowsOrIsInvisible)
{
    size_t size = 0;
    const uint8_t* data = TMiniVecFont::GetBuiltinData(&size);
    TMiniVecFont font(data, size);
    // Without a soft hyphen in the font the expectations below would not hold, so this is checked
    // first. The bytes C2 AD are its UTF-8 form.
    ASSERT_GE(font.FindGlyph(0xAD), 0);

    const std::string text = "abcdef\xC2\xADghijkl";
    LayoutPtr wide = Make(text, 1000);
    ASSERT_EQ(wide->GetLineCount(), 1);
    // Where no break is needed the hyphen is in no run and adds no width: the line is as wide as
    // the same letters without it.
    EXPECT_EQ(LineText(*wide, 0), "abcdefghijkl");
    EXPECT_EQ(wide->GetLine(0).runs.back().endX, LineWidth("abcdefghijkl"));

    // Room for the first half with a visible hyphen and two pixels to spare, but not for a letter
    // more.
    LayoutPtr narrow = Make(text, LineWidth("abcdef-") + 2);
    ASSERT_EQ(narrow->GetLineCount(), 2);
    // The line keeps the two bytes of the soft hyphen, which is then drawn at the break; the next
    // line starts with the letter after it.
    EXPECT_EQ(LineText(*narrow, 0), "abcdef\xC2\xAD");
    EXPECT_EQ(LineText(*narrow, 1), "ghijkl");
}

TEST(TextLayoutTest, BreaksAtTheLastBlank)
{
    // Two pixels more than the first two words, so the third one overflows. The blank at the break
    // belongs to neither line.
    LayoutPtr layout = Make("alpha beta gamma", LineWidth("alpha beta") + 2);
    ASSERT_EQ(layout->GetLineCount(), 2);
    EXPECT_EQ(LineText(*layout, 0), "alpha beta");
    EXPECT_EQ(LineText(*layout, 1), "gamma");
    // The blank may lie in an earlier run than the overflowing character.
    LayoutPtr styled = Make("alpha <b>beta</b> <i>gamma</i>", LineWidth("alpha beta") + 2);
    ASSERT_EQ(styled->GetLineCount(), 2);
    EXPECT_EQ(LineText(*styled, 0), "alpha beta");
    EXPECT_EQ(LineText(*styled, 1), "gamma");
}

TEST(TextLayoutTest, LongWordBreaksMidWord)
{
    const std::string word = "abcdefghijklmnop";
    // One pixel of slack fits seven letters and not the eighth. There is no blank to go back to,
    // so the word breaks before h.
    const int width = LineWidth("abcdefg") + 1;
    LayoutPtr layout = Make(word, width);
    ASSERT_GE(layout->GetLineCount(), 2);
    // Kept for the legacy check further down, which expects this very text with one more letter.
    const std::string first = LineText(*layout, 0);
    EXPECT_EQ(first, "abcdefg");
    // The line's first character always stays, however narrow the box.
    LayoutPtr tiny = Make("abc", 1);
    // A line always takes one character, or a box one pixel wide would never get past the first.
    ASSERT_EQ(tiny->GetLineCount(), 3);
    EXPECT_EQ(LineText(*tiny, 0), "a");

    // Legacy wrapping (a process-wide switch that nothing turns off) keeps the
    // overflowing character on the line.
    EXPECT_EXIT(
        {
            TPlatform::SetSetting("legacylinewrap", "0");
            LayoutPtr legacy = Make(word, width);
            std::exit(LineText(*legacy, 0) == first + "h" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TextLayoutTest, MaxFirstLineOfTenLinesInAFiftyPixelBox)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "x<br>";
    LayoutPtr layout = Make(text, 400, 50);
    ASSERT_EQ(layout->GetLineCount(), 10);
    // Lines are 20 high and the box 50, so the last two fit (40) and a third would not (60): 10 -
    // 2 = 8.
    EXPECT_EQ(layout->GetMaxFirstLine(1.0f, 0), 8);
    LayoutPtr fits = Make("x<br>x", 400, 50);
    // Both lines, 40 in all, fit into the box, so there is nothing to scroll.
    EXPECT_EQ(fits->GetMaxFirstLine(1.0f, 0), 0);
}

TEST(TextLayoutTest, LinksBoundsAndHover)
{
    LayoutPtr layout = Make("<a id=\"go\" color=\"#00ff00\">link</a> rest", 400);
    const TTextLine& line = layout->GetLine(0);
    // Run 0 holds the opening tag alone; the link's letters are in run 1.
    const TTextRun& link = line.runs[1];
    EXPECT_STREQ(link.linkId.CStr(), "go");
    ExpectColor(link.linkColor, 0, 1, 0, 1);
    // The middle of the link in box coordinates. Run positions count from the line's start, so the
    // anchor and the line's offset have to be added.
    const float x = float(line.anchorX) + line.offsetX + float(link.startX + link.endX) / 2;
    EXPECT_STREQ(layout->LinkAt(TVec2(x, 10), 0).CStr(), "go");
    // The line is 20 high, so 25 lies below it; the next point is level with the line but right of
    // the text.
    EXPECT_STREQ(layout->LinkAt(TVec2(x, 25), 0).CStr(), "");
    EXPECT_STREQ(layout->LinkAt(TVec2(390, 10), 0).CStr(), "");

    const TVec2 on(x, 10);
    // The result tells whether the hovered link changed, so the same point gives true once and
    // then false. A null point clears the link, which is a change again.
    EXPECT_TRUE(layout->SetHoverLink(&on, 0));
    EXPECT_FALSE(layout->SetHoverLink(&on, 0));
    EXPECT_STREQ(layout->GetHoverLink().CStr(), "go");
    EXPECT_TRUE(layout->SetHoverLink(nullptr, 0));

    TRect bounds;
    layout->GetBounds(bounds, 1.0f);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.bottom, 20);
    EXPECT_EQ(bounds.right, TextTrunc(float(line.anchorX) + line.offsetX + float(line.runs.back().endX)));
    layout->GetBounds(bounds, 2.0f);
    // The scale goes into the bounds: the line's 20 becomes 40.
    EXPECT_EQ(bounds.bottom, 40);
}

TEST(TextLayoutTest, EscapedTextShowsItsMarkup)
{
    const TString raw("<a id=\"quit\">x</a>\\");
    const TString escaped = TTextLayout::EscapeMarkup(raw);
    // A backslash goes before each opening bracket and each backslash. Quotes and closing brackets
    // need none, since without an opening bracket they start nothing.
    EXPECT_STREQ(escaped.CStr(), "\\<a id=\"quit\">x\\</a>\\\\");
    LayoutPtr layout = Make(escaped.CStr());
    EXPECT_STREQ(layout->LinkAt(TVec2(10, 10), 0).CStr(), "");
    for (const TTextRun& run : layout->GetLine(0).runs)
        EXPECT_EQ(run.linkId.Length(), 0);
    // One run of text: no tag took effect.
    ASSERT_EQ(layout->GetLineCount(), 1);
    // A tag would have left a run of its own, so a single run shows that the brackets were read as
    // text.
    EXPECT_EQ(layout->GetLine(0).runs.size(), 1u);
}

TEST(TextLayoutTest, DeepNestingAndATrailingBackslashAreSafe)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<font size=\"" + std::to_string(10 + i) + "\"><center>";
    text += "deep";
    // Five more closing pairs than were opened: the surplus must do nothing instead of emptying
    // the stack further.
    for (int i = 0; i < 45; ++i)
        text += "</font></center>";
    // The text ends in a backslash with nothing behind it to escape. It counts as an ordinary
    // character, so the last run below has to reach the final byte.
    text += "end\\";
    LayoutPtr layout = Make(text);
    ASSERT_GT(layout->GetLineCount(), 0);
    const TTextLine& last = layout->GetLine(layout->GetLineCount() - 1);
    EXPECT_EQ(last.runs.back().last, int(text.size()) - 1);
    // The deepest stored font (the 31st pushed) applies beyond the stack.
    for (int i = 0; i < layout->GetLineCount(); ++i)
    {
        // The tags break the text into many lines; the line with the innermost text is found by
        // its content, not by its number.
        if (LineText(*layout, i) != "deep")
            continue;
        for (const TTextRun& run : layout->GetLine(i).runs)
        {
            if (run.last >= run.first)
            {
                // Sizes run from 10 upwards, so the 31st tag, i = 30, asked for 40. The innermost
                // one asked for 49 and is not stored.
                EXPECT_EQ(run.size, 10 + 30);
            }
        }
    }
}

TEST(TextLayoutTest, SettersLayOutOnlyOnAChange)
{
    // One layout goes through all the setters, each step building on the one before, so their
    // order matters.
    LayoutPtr layout = Make("one two three", 1000);
    EXPECT_EQ(layout->GetLineCount(), 1);
    // Room for two words with two pixels to spare, so the third moves to a second line.
    layout->SetSize(LineWidth("one two") + 2, 300);
    EXPECT_EQ(layout->GetLineCount(), 2);
    layout->SetFontSize(30);
    EXPECT_EQ(layout->GetLine(0).height, 30);
    layout->SetText("x");
    EXPECT_EQ(layout->GetLineCount(), 1);
    layout->SetFont(TString());
    // An empty name does not stay empty: the layout reports the default font's name.
    EXPECT_STREQ(layout->GetFontName().CStr(), "__DEFAULT");
    layout->SetAlignment(TTextLayout::kCenter);
    EXPECT_EQ(layout->GetLine(0).anchorX, layout->GetWidth() / 2);
}

// Turning a text (a text sprite does at every drawing) keeps its lines: they
// do not depend on the rotation. Fonts let go since give new lines, with the
// fonts the map has now.
TEST(TextLayoutTest, TurningKeepsTheLinesUnlessTheFontsChanged)
{
    LayoutPtr layout = Make("one two three", 1000);
    // The address is the proof: a new layout would build new lines, so the same address after
    // turning means they were kept.
    const TTextLine* line = &layout->GetLine(0);
    layout->SetRotation(30.0f, 5, 5);
    layout->SetRotation(30.0f, 5, 5);
    EXPECT_EQ(&layout->GetLine(0), line);
    // The kept lines point to fonts that are gone now, and so the next call has to build them anew
    // although the angle is the same. The old line pointer must not be used from here on.
    TFontMap::Get()->Clear();
    layout->SetRotation(30.0f, 5, 5);
    ASSERT_EQ(layout->GetLineCount(), 1);
    ASSERT_FALSE(layout->GetLine(0).runs.empty());
    EXPECT_EQ(layout->GetLine(0).runs[0].font, TFontMap::Get()->GetFont(layout->GetFontName()));
}

TEST(TextLayoutTest, UnknownFacesShareOneFallbackFont)
{
    // Two glyphs, a count by which the tests below tell this font from the built-in one.
    const std::vector<uint8_t> small =
        MakeMvec({{'W', 0, 256, -1000, 100, 640, {8}}, {'a', 0, 256, -500, 0, 384, {8}}});
    constexpr int kFaces = 200;
    std::string text;
    for (int i = 0; i < kFaces; ++i)
        text += "<font face=\"fonts/nosuch" + std::to_string(i) + ".mvec\">a</font>";
    // Runs with and without the default file, because the fallback is found differently: from the
    // file if there is one, else the built-in font.
    for (const bool defaultFile : {true, false})
    {
        SCOPED_TRACE(defaultFile ? "with fonts/default.mvec" : "built-in font only");
        // Both are emptied, since a font already loaded or a file still registered from the pass
        // before would decide the outcome.
        TFontMap::Get()->Clear();
        ClearAssetIndex();
        if (defaultFile)
            RegisterMemoryFile("fonts/default.mvec", small.data(), small.size());
        LayoutPtr layout = Make(text, 100000);
        TFontMap* fonts = TFontMap::Get();
        TMiniVecFont* fallback = fonts->GetFont(defaultFile ? "fonts/default.mvec" : "__DEFAULT");
        ASSERT_NE(fallback, nullptr);
        // Compares two truths, so it also fails if the small font turns up when its file is not
        // registered.
        EXPECT_EQ(fallback->GetGlyphCount() == 2, defaultFile);
        // Two hundred unknown names have to lead to one and the same object, so pointers are
        // compared.
        for (int i = 0; i < kFaces; ++i)
            ASSERT_EQ(fonts->GetFont(("fonts/nosuch" + std::to_string(i) + ".mvec").c_str()), fallback) << i;
        // The layout's own "__DEFAULT" and at most the fallback file: no copies.
        EXPECT_LE(fonts->GetLoadedFontCount(), 2u);
    }
    // Leaves no test file and no font made from it behind for the tests that follow.
    ClearAssetIndex();
    TFontMap::Get()->Clear();
}

TEST(TextLayoutTest, MissingFontFallsBackToTheDefaultFile)
{
    // Fonts loaded by earlier tests would hide the file registered below.
    TFontMap::Get()->Clear();
    const std::vector<uint8_t> small =
        MakeMvec({{'W', 0, 256, -1000, 100, 640, {8}}, {'a', 0, 256, -500, 0, 384, {8}}});
    RegisterMemoryFile("fonts/default.mvec", small.data(), small.size());
    LayoutPtr layout = Make("a", 400, 300, 0, 20, "fonts/nosuch.mvec");
    const TTextRun& run = layout->GetLine(0).runs.front();
    ASSERT_NE(run.font, nullptr);
    // Two glyphs show that the registered file was used and not the built-in font.
    EXPECT_EQ(run.font->GetGlyphCount(), 2);
    // The map answers the missing name with the fallback itself, so the run and a later lookup
    // agree.
    EXPECT_EQ(run.font, TFontMap::Get()->GetFont("fonts/nosuch.mvec"));

    // A glyph the style's font lacks comes from the fallback font, in a run
    // of its own that remembers the style's font.
    const std::vector<uint8_t> onlyA = MakeMvec({{'a', 0, 256, -500, 0, 384, {8}}});
    // This font has no W, while the default file has one, so the middle letter must come from
    // there.
    RegisterMemoryFile("fonts/onlya.mvec", onlyA.data(), onlyA.size());
    LayoutPtr mixed = Make("<font face=\"fonts/onlya.mvec\">aWa", 400);
    std::vector<const TTextRun*> runs;
    for (const TTextRun& r : mixed->GetLine(0).runs)
    {
        if (r.last >= r.first)
            runs.push_back(&r);
    }
    // The change of font splits the text into a, W and a; the run that holds only the tag is left
    // out above.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->font, TFontMap::Get()->GetFont("fonts/default.mvec"));
    EXPECT_EQ(runs[1]->primaryFont, TFontMap::Get()->GetFont("fonts/onlya.mvec"));
    EXPECT_EQ(runs[2]->primaryFont, nullptr);
    // The file goes first and then the fonts, so later tests start without either.
    ClearAssetIndex();
    TFontMap::Get()->Clear();
}
