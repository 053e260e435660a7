// The story's screens: the chapter title card, the cutscene, the newspaper
// page and the credits, each built by script text over a flow whose current
// level is set by hand, and stepped tick by tick on the manual clock.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/curprofile.h"
#include "game/framework/settings.h"
#include "game/screens/chapter.h"
#include "game/screens/credits.h"
#include "game/screens/cutscene.h"
#include "game/screens/newspapers.h"
#include "tests/screens/screensfixture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

const char* const kStoryStrings =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>title10</Data></Cell><Cell><Data>Chapter Ix</Data></Cell></Row>\n"
    "<Row><Cell><Data>sub5</Data></Cell><Cell><Data>Rainy</Data></Cell></Row>\n"
    "<Row><Cell><Data>accented</Data></Cell><Cell><Data>\xC3\xA9t\xC3\xA9</Data></Cell></Row>\n"
    "<Row><Cell><Data>block</Data></Cell><Cell><Data>News</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

// The flow of the tests: every level of a kind here, with its table.
const char* const kFlow =
    "gTestFlow = {\n"
    "  { name = 'chp_t', table = { chapter = 3.7, delay = 200, label = 'title10', labelsub = 'sub5' } },\n"
    "  { name = 'chp_utf', table = { label = 'accented' } },\n"
    "  { name = 'cut_plain', table = { graphic = 'pic', checkpoint = 'hog_x' } },\n"
    "  { name = 'cut_credits', table = { flash = 'movie', credits = 1 } },\n"
    "  { name = 'cut_nocheck', table = { } },\n"
    "  { name = 'scripts/news.lua', table = { bg = 'page',\n"
    "      texts = { { w = 100, h = 20, lineheight = 12, x = 1, y = 2, label = 'block' }, {}, {}, {}, {} },\n"
    "      foci = { { scale = 1.2, x = 300, y = 250 }, { scale = 1.5, x = 400, y = 300 }, { scale = 2 } } } },\n"
    "  { name = 'scripts/bare.lua', table = { } },\n"
    "  { name = 'chp_wild', table = { chapter = 1e300, delay = 0/0 } },\n"
    "  { name = 'chp_low', table = { chapter = -1e300, delay = -1e300 } },\n"
    "  { name = 'cut_wild', table = { graphic = 'pic', credits = 1e300 } },\n"
    "  { name = 'scripts/wild.lua', table = { bg = 'page', texts = { n = 2147483648,\n"
    "      { w = 1e300, h = -1e300, lineheight = 0/0, x = 1e300, y = 0/0, label = 'block' } },\n"
    "      foci = { n = 2147483648, { scale = 0/0, x = 1e300, y = -1e300 } } } },\n"
    "  { name = 'hog_after' },\n"
    "}\n";

class StoryTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        Put("assets/strings.xml", kStoryStrings);
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        Run(kFlow);
    }

    // The level made current by a launch, as the flow would reach it.
    void Enter(const char* level)
    {
        mLevels->Launch(level);
        mChanger.mScripts.clear();
    }
    template <class T> T* Make(const char* level, const std::string& windows, const char* name = "basewindow")
    {
        Enter(level);
        mLayer = Open("MakeDialog{ " + windows + " }");
        TWindow* w = mLayer->FindChild(name, -1);
        EXPECT_TRUE(w && w->IsKindOf(T::ClassId)) << Log();
        mController = w;
        return static_cast<T*>(w);
    }
    // One 16 ms tick of the controller's animation task.
    void Tick(uint32_t ms = 16)
    {
        StepManualTime(ms);
        if (mController)
            mController->Update();
    }

    TModalWindow* mLayer = nullptr;
    TWindow* mController = nullptr;
};

// ---------------------------------------------------------------------------
// Chapter title card

const char* const kCard =
    "Chapter{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow, ChapterView{ name = 'view' } }";

// Ten letters of title, then five of subtitle: the first letter at the 8th
// tick, then about one every 125 ms, the subtitle only once the title is
// whole; the flow moves on after more than "delay" ms of real time.
TEST_F(StoryTest, TheCardTypesAtTheEighthTickAndMovesOnOnceAfterTheDelay)
{
    Chapter* card = Make<Chapter>("chp_t", kCard);
    ASSERT_TRUE(card && card->GetView());
    EXPECT_EQ(mProfile->GetCurrentChapter(), 3);
    ChapterView* view = card->GetView();
    std::vector<int> titleAt;
    int subtitleFirst = 0;
    int launchedAt = 0;
    for (int tick = 1; tick <= 400 && !launchedAt; ++tick)
    {
        const int before = view->GetTitle()->GetText().Length();
        Tick();
        if (view->GetTitle()->GetText().Length() > before)
            titleAt.push_back(tick);
        if (!subtitleFirst && view->GetSubtitle()->GetText().Length() > 0)
            subtitleFirst = tick;
        if (!mChanger.mScripts.empty())
            launchedAt = tick;
    }
    ASSERT_EQ(titleAt.size(), 10u);
    EXPECT_EQ(titleAt[0], 8);
    // 125 ms is 7.8 ticks: the countdown drops the rest, so every 8th tick.
    EXPECT_EQ(titleAt[9], 80);
    EXPECT_EQ(subtitleFirst, 88);
    EXPECT_EQ(view->GetTitle()->GetText(), TString("Chapter Ix"));
    EXPECT_EQ(view->GetSubtitle()->GetText(), TString("Rainy"));
    // The last letter at tick 120, then more than 200 ms: 13 ticks.
    EXPECT_EQ(launchedAt, 133);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/chapter.lua"}) << "next is chp_utf";
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("chp_utf"));
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts.size(), 1u);
}

// While the game is paused the letters stop but the wait still counts; a
// click does nothing.
TEST_F(StoryTest, PausedTheTypingStopsButTheWaitCounts)
{
    Chapter* card = Make<Chapter>("chp_t", kCard);
    ASSERT_TRUE(card && card->GetView());
    ChapterView* view = card->GetView();
    for (int i = 0; i < 8; ++i)
        Tick();
    ASSERT_EQ(view->GetTitle()->GetText(), TString("C"));
    mSettings->framePaused = true;
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_EQ(view->GetTitle()->GetText(), TString("C"));
    EXPECT_FALSE(view->OnMouseUp(TWindowPoint{400, 300}));
    mSettings->framePaused = false;
    for (int i = 0; i < 8 * 14; ++i)
        Tick();
    ASSERT_EQ(view->GetSubtitle()->GetText(), TString("Rainy"));
    EXPECT_TRUE(mChanger.mScripts.empty());
    // Paused again, the wait after typing runs on real time.
    mSettings->framePaused = true;
    for (int i = 0; i < 20 && mChanger.mScripts.empty(); ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts.size(), 1u);
}

// A UTF-8 character goes on the card whole.
TEST_F(StoryTest, TheCardTypesWholeCharacters)
{
    Chapter* card = Make<Chapter>("chp_utf", kCard);
    ASSERT_TRUE(card && card->GetView());
    std::vector<std::string> shown;
    for (int i = 0; i < 8 * 3; ++i)
    {
        Tick();
        std::string text = card->GetView()->GetTitle()->GetText().CStr();
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"", "\xC3\xA9", "\xC3\xA9t", "\xC3\xA9t\xC3\xA9"}));
}

// ---------------------------------------------------------------------------
// Cutscene

TEST_F(StoryTest, TheCutsceneShowsItsSplashThenLaunchesTheNextLevelOnce)
{
    Run("gSplashArgs = nil; function DisplaySplash(m, g, t) gSplashArgs = { m, g, t } end");
    Cutscene* cut = Make<Cutscene>("cut_plain", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }");
    ASSERT_TRUE(cut);
    // Both levels count as played from the start.
    EXPECT_EQ(mProfile->GetInt("cut_plain"), 1);
    EXPECT_EQ(mProfile->GetInt("hog_x"), 1);
    EXPECT_EQ(String("CutsceneGetGraphic()"), "pic");
    EXPECT_EQ(String("CutsceneGetFlash()"), "");
    EXPECT_EQ(Number("CutsceneGetTime()"), Cutscene::kSplashMs);
    EXPECT_TRUE(mChanger.mScripts.empty());
    Tick();
    EXPECT_EQ(String("gSplashArgs[2]"), "pic");
    EXPECT_EQ(Number("gSplashArgs[3]"), Cutscene::kSplashMs);
    // The splash's end leads on at once, and once.
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/cutscene.lua"});
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/cutscene.lua"});
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("cut_credits"));
    // Gone, its globals do nothing.
    Close(mLayer);
    Run("CutsceneGetTime()");
}

TEST_F(StoryTest, ACutsceneWithCreditsOpensThemAndNotTheNextLevel)
{
    Run("function DisplaySplash() end");
    Make<Cutscene>("cut_credits", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }");
    EXPECT_EQ(String("CutsceneGetFlash()"), "movie");
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/credits.lua"});
    EXPECT_EQ(mLevels->GetPrevious(), TString("cut_credits"));
}

// No checkpoint writes no key of an empty name.
TEST_F(StoryTest, ACutsceneWithoutCheckpointMarksOnlyItself)
{
    Run("function DisplaySplash() end");
    Make<Cutscene>("cut_nocheck", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }");
    EXPECT_EQ(mProfile->GetInt("cut_nocheck"), 1);
    EXPECT_NE(mProfile->GetInt(""), 1);
}

// ---------------------------------------------------------------------------
// A story screen done while the change into it still uncovers it: the splash
// of a cutscene that returns at once (a movie or picture that does not load),
// a short title card, a newspaper clicked away. Its launch is made when the
// change ends, once.

struct DoneWhileUncovered
{
    const char* name;
    const char* level;
    const char* windows;
    const char* script;
};

const DoneWhileUncovered kDoneWhileUncovered[] = {
    {"TitleCard", "chp_utf", kCard, "scripts/cutscene.lua"},
    {"CutsceneToTheCredits", "cut_credits", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }",
     "scripts/credits.lua"},
    {"CutsceneToTheNextLevel", "cut_plain", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }",
     "scripts/cutscene.lua"},
    {"Newspaper", "scripts/news.lua",
     "Newspapers{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow, NewspapersView{ name = 'view' } }",
     "scripts/bare.lua"},
};

class DoneWhileUncoveredTest : public StoryTest, public ::testing::WithParamInterface<DoneWhileUncovered>
{
};

TEST_P(DoneWhileUncoveredTest, LaunchesWhenTheChangeEnds)
{
    const DoneWhileUncovered& d = GetParam();
    Run("function DisplaySplash() end");
    TWindow* screen = Make<TWindow>(d.level, d.windows);
    ASSERT_TRUE(screen);
    mChanger.mBusy = true;
    for (int i = 0; i < 300; ++i)
    {
        Tick();
        if (i == 80)
            if (TWindow* view = mLayer->FindChild("view", -1))
                if (view->IsKindOf(NewspapersView::ClassId))
                    static_cast<NewspapersView*>(view)->OnMouseUp(TWindowPoint{400, 300});
    }
    EXPECT_TRUE(mChanger.mScripts.empty());
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString(d.level));
    ASSERT_TRUE(mLevels->HasWaitingLaunch()) << "the launch was lost";

    mChanger.mBusy = false;
    mLevels->OnScreenChangeEnded();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{d.script});
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{d.script});
}

INSTANTIATE_TEST_SUITE_P(Screens, DoneWhileUncoveredTest, ::testing::ValuesIn(kDoneWhileUncovered),
                         [](const ::testing::TestParamInfo<DoneWhileUncovered>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Newspapers

const char* const kNews =
    "Newspapers{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow, NewspapersView{ name = 'view' } }";

TEST_F(StoryTest, TheNewspaperIgnoresClicksUntilFullSizeThenLaunchesOnce)
{
    Newspapers* news = Make<Newspapers>("scripts/news.lua", kNews);
    ASSERT_TRUE(news && news->GetView());
    NewspapersView* view = news->GetView();
    // Five texts, three foci: four and two are kept.
    EXPECT_EQ(view->GetTexts().size(), 4u);
    EXPECT_EQ(view->GetTexts()[0]->GetText(), TString("News"));
    ASSERT_EQ(view->GetFoci().size(), 2u);
    EXPECT_FLOAT_EQ(view->GetFoci()[0].x, 500.0f);
    EXPECT_FLOAT_EQ(view->GetFoci()[0].y, 350.0f);
    // 56 ticks are 896 ms: still below full size.
    for (int i = 0; i < 56; ++i)
        Tick();
    EXPECT_LT(view->GetScale(), 1.0f);
    view->OnMouseUp(TWindowPoint{400, 300});
    Tick();
    EXPECT_FALSE(view->IsDone());
    EXPECT_TRUE(mChanger.mScripts.empty());
    // At full size, still turning: a click ends it.
    EXPECT_FLOAT_EQ(view->GetScale(), 1.0f);
    EXPECT_EQ(view->GetPhase(), NewspapersView::kSpinning);
    view->OnMouseUp(TWindowPoint{400, 300});
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/bare.lua"});
}

// The page settles upright, visits its foci and holds each a second;
// paused, nothing moves.
TEST_F(StoryTest, ThePageSettlesThenVisitsItsFoci)
{
    Newspapers* news = Make<Newspapers>("scripts/news.lua", kNews);
    ASSERT_TRUE(news && news->GetView());
    NewspapersView* view = news->GetView();
    int settled = 0;
    for (int i = 1; i <= 200 && !settled; ++i)
    {
        Tick();
        if (view->GetPhase() == NewspapersView::kFocusing)
            settled = i;
    }
    ASSERT_GT(settled, 0);
    EXPECT_FLOAT_EQ(view->GetAngle(), 6.2831855f);
    mSettings->framePaused = true;
    const float x = view->GetX();
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(view->GetX(), x);
    mSettings->framePaused = false;
    for (int i = 0; i < 2000 && view->GetFocusIndex() < 2; ++i)
        Tick();
    EXPECT_EQ(view->GetFocusIndex(), 2);
    EXPECT_FLOAT_EQ(view->GetX(), 400.0f);
    EXPECT_FLOAT_EQ(view->GetScale(), 1.5f);
}

TEST_F(StoryTest, WithoutFociThePageWaitsUprightInTheCentre)
{
    Newspapers* news = Make<Newspapers>("scripts/bare.lua", kNews);
    ASSERT_TRUE(news && news->GetView());
    for (int i = 0; i < 300; ++i)
        Tick();
    NewspapersView* view = news->GetView();
    EXPECT_EQ(view->GetPhase(), NewspapersView::kFocusing);
    EXPECT_FLOAT_EQ(view->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(view->GetX(), 400.0f);
    EXPECT_FLOAT_EQ(view->GetY(), 300.0f);
    EXPECT_TRUE(mChanger.mScripts.empty());
}

// ---------------------------------------------------------------------------
// Credits

class CreditsTest : public StoryTest
{
protected:
    Credits* MakeCredits(const std::string& file, const std::string& style = "")
    {
        Put("assets/credits.txt", file);
        ClearAssetIndex();
        BuildAssetIndex();
        return Make<Credits>("scripts/credits.lua",
                             "Credits{ name = 'credits', w = 800, h = 600, fontsize = 20, columnwidth = 300, "
                             "columngap = 40, headercolor = FColor(1, 0.8, 0.2, 1), file = 'credits.txt'" +
                                 style + " }",
                             "credits");
    }
    // The column's lines before the trailing empty ones.
    static std::vector<std::string> Lines(const TString& text, size_t count)
    {
        std::vector<std::string> lines;
        std::string s = text.CStr();
        size_t at = 0;
        while (lines.size() < count && at <= s.size())
        {
            size_t end = s.find('\n', at);
            lines.push_back(s.substr(at, end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(CreditsTest, RowsFillTheirColumnsAndHeadersTakeTheHeaderColour)
{
    Credits* credits = MakeCredits("[Team]\n  Writer |\tOdile \nPlain line\r\nlast|one");
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->GetHeaderColorText(), TString("ffcc33ff"));
    // CR LF ends the line at the CR, and the LF makes an empty line.
    using L = std::vector<std::string>;
    EXPECT_EQ(Lines(credits->GetColumnText(Credits::kLeft), 6), (L{"", "Writer", "", "", "last", ""}));
    EXPECT_EQ(Lines(credits->GetColumnText(Credits::kRight), 6), (L{"", "Odile", "", "", "one", ""}));
    EXPECT_EQ(Lines(credits->GetColumnText(Credits::kFull), 6),
              (L{"<font color='ffcc33ff'>Team</font>", "", "Plain line", "", "", ""}));
    // 600 / 20 trailing lines after the five rows, in every column.
    for (Credits::Column c : {Credits::kLeft, Credits::kRight, Credits::kFull})
    {
        const std::string text = credits->GetColumnText(c).CStr();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 30) << c;
    }
}

// A line longer than the reading buffer stays one row.
TEST_F(CreditsTest, ALongLineStaysOneRow)
{
    const std::string name(3000, 'n');
    Credits* credits = MakeCredits("a|" + name + "\nnext\n");
    ASSERT_TRUE(credits);
    using L = std::vector<std::string>;
    EXPECT_EQ(Lines(credits->GetColumnText(Credits::kRight), 2), (L{name, ""}));
    EXPECT_EQ(Lines(credits->GetColumnText(Credits::kFull), 2), (L{"", "next"}));
}

// Two seconds still, then D pixels in a minute, then from the start again.
TEST_F(CreditsTest, TheScrollWaitsThenRunsItsPassAndStartsAgain)
{
    std::string file;
    for (int i = 0; i < 40; ++i)
        file += "Role|Name\n";
    Credits* credits = MakeCredits(file, ", intropause = 2000, time = 60000");
    ASSERT_TRUE(credits);
    const double d = credits->GetScrollDistance();
    TRect bounds;
    credits->GetLayout(Credits::kLeft)->GetBounds(bounds, 1.0f);
    EXPECT_EQ(d, bounds.bottom / 2);
    ASSERT_GT(d, 0);
    const struct
    {
        uint32_t at;
        double offset;
    } cases[] = {{0, 0}, {1999, 0}, {2000, 0}, {32000, d / 2}, {61999, d * 59999 / 60000}, {62000, 0},
                 {92000, d / 2}};
    for (const auto& c : cases)
        EXPECT_NEAR(credits->ScrollOffset(c.at), c.offset, 1e-6) << c.at;
}

// Before the scroll starts the file's first row, the heading, stands whole
// inside the window, at its top, in every column; the rows below reach at
// least a row past the window's bottom, so that a row scrolling up comes in
// from under the edge and no band stays empty there.
TEST_F(CreditsTest, TheFirstRowIsSeenWholeAtTheTopOfTheWindow)
{
    Credits* credits = MakeCredits("[Team]\nWriter|Odile\n");
    ASSERT_TRUE(credits);
    const int line = 20;
    for (Credits::Column c : {Credits::kLeft, Credits::kRight, Credits::kFull})
    {
        const TTextLayout* layout = credits->GetLayout(c);
        ASSERT_TRUE(layout) << c;
        ASSERT_GT(layout->GetLineCount(), 0) << c;
        const TRect box = credits->ColumnBox(c);
        // At offset 0 the first row is drawn from the box's top.
        const int rowTop = box.top + layout->GetTop();
        EXPECT_GE(rowTop, 0) << c;
        EXPECT_LT(rowTop, line) << c;
        EXPECT_LE(rowTop + layout->GetLine(0).height, 600) << c;
        EXPECT_GE(box.bottom, 600 + line) << c;
    }
    EXPECT_EQ(credits->ColumnBox(Credits::kLeft).left, 40);
    EXPECT_EQ(credits->ColumnBox(Credits::kLeft).right, 380);
    EXPECT_EQ(credits->ColumnBox(Credits::kRight).left, 420);
    EXPECT_EQ(credits->ColumnBox(Credits::kRight).right, 760);
    EXPECT_EQ(credits->ColumnBox(Credits::kFull).left, 40);
    EXPECT_EQ(credits->ColumnBox(Credits::kFull).right, 760);
}

// A time of 0 and a font size of 0 scroll nothing and divide by nothing; a
// missing file leaves empty columns.
TEST_F(CreditsTest, DegenerateStylesStandStill)
{
    for (const char* style : {", time = 0", ", fontsize = 0, time = 1000", ", fontsize = -3, time = 1000"})
    {
        Credits* credits = MakeCredits("Role|Name\n", style);
        ASSERT_TRUE(credits) << style;
        if (std::string(style).find("fontsize") == std::string::npos)
        {
            EXPECT_EQ(credits->ScrollOffset(5000), 0.0) << style;
        }
        credits->Draw();
        Close(mLayer);
    }
    // Sizes beyond any screen are held: the font size at 1000, the columns
    // within the content limit, and the credits still lay out and draw.
    Credits* huge = MakeCredits("Role|Name\n", ", fontsize = 1e300, columngap = 1e300, columnwidth = -1e300, "
                                               "time = 1000");
    ASSERT_TRUE(huge && huge->GetLayout(Credits::kLeft));
    EXPECT_EQ(huge->GetLayout(Credits::kLeft)->GetFontSize(), 1000);
    huge->Draw();
    Close(mLayer);
    Credits* none = Make<Credits>("scripts/credits.lua",
                                  "Credits{ name = 'credits', w = 800, h = 600, file = 'nothere.txt' }", "credits");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetColumnText(Credits::kFull), TString(std::string(600 / 16, '\n').c_str()));
}

} // namespace

// The level tables' numbers reach the card, the cutscene and the newspaper
// held: the chapter within the story's, a NaN or negative wait as none,
// a huge credits flag at the end of int, lists that claim 2^31 entries read
// up to the screen's own limits with a log line naming the level and key,
// and sizes and positions within the content limit (a NaN at 0).
TEST_F(StoryTest, TheLevelTablesNumbersAreHeld)
{
    const struct
    {
        const char* level;
        int chapter;
    } cards[] = {{"chp_wild", 11}, {"chp_low", 0}};
    for (const auto& c : cards)
    {
        Chapter* card = Make<Chapter>(c.level, kCard);
        ASSERT_TRUE(card && card->GetView()) << c.level;
        EXPECT_EQ(mProfile->GetCurrentChapter(), c.chapter) << c.level;
        Close(mLayer);
    }

    Cutscene* cut =
        Make<Cutscene>("cut_wild", "Cutscene{ name = 'basewindow', w = 800, h = 600, flow = gTestFlow }");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetCredits(), INT_MAX);
    Close(mLayer);

    Newspapers* news = Make<Newspapers>("scripts/wild.lua", kNews);
    ASSERT_TRUE(news && news->GetView());
    const auto& texts = news->GetView()->GetTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetSpec().mMatrix[2].x, 100000.0f);
    EXPECT_EQ(texts[0]->GetSpec().mMatrix[2].y, 0.0f);
    EXPECT_NE(Log().find("scripts/wild.lua: \"texts\" lists"), std::string::npos);
    EXPECT_NE(Log().find("scripts/wild.lua: \"foci\" lists"), std::string::npos);
    for (int i = 0; i < 200; ++i)
        Tick();
}
