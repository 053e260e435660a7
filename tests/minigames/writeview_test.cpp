// The story-writing view under its controller: the notebook's layout and
// order, picking words while the typewriter waits, the editor on a wrong
// story and starting over with the right words kept, the hint, the skip that
// shows the correct story, and the win.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/actionsprite.h"
#include "game/framework/gamehud.h"
#include "game/framework/speechbubble.h"
#include "game/minigames/writestory.h"
#include "game/minigames/writeview.h"
#include "render/tanimatedsprite.h"
#include "tests/minigames/minigamefixture.h"

namespace
{

// Builds a story-writing level in an 800 by 600 dialog and plays it the way a player would, with
// presses and releases on the notebook's words. Time is manual: nothing types, slides or runs out
// until Frame is called, so a test decides how far the story gets. A test opens the level first,
// lets the typewriter reach a blank, picks a word there and then reads the state, the shown story,
// the keys and the sounds. Picking needs the notebook at its place and the story waiting, hence
// the UntilWaiting before each new word.
class WriteViewTest : public MiniGameTest
{
protected:
    void SetUp() override
    {
        MiniGameTest::SetUp();
        // The dialog script in OpenWrite names WriteView as a window type, so it has to be
        // registered before any level is opened.
        mManager->RegisterWindowType("WriteView", &WriteView::Create);
        std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n";
        // wv_text has three blanks. wv_a, wv_b and wv_c are their right words in that order; wv_d
        // and wv_e just make the list longer. The %1% in wv_wrong is where the editor's line takes
        // the wrong word.
        for (const auto& row : std::vector<std::pair<std::string, std::string>>{
                 {"wv_text", "The @ saw @ at @."},
                 {"wv_a", "inspector"},
                 {"wv_b", "ink"},
                 {"wv_c", "harbour"},
                 {"wv_d", "mayor"},
                 {"wv_e", "lamp"},
                 {"wv_wrong", "Not %1%!"},
                 {"wv_comment", "Good copy."}})
            xml += "<Row><Cell><Data>" + row.first + "</Data></Cell><Cell><Data>" + row.second +
                   "</Data></Cell></Row>\n";
        xml += "</Table></Worksheet></Workbook>\n";
        Put("assets/writeviewstrings.xml", xml);
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("writeviewstrings.xml");
        // The time reference and the memory of the slide sound outlive a view. Left over from an
        // earlier test they would shift the first character or silence the notebook, and results
        // would depend on the order of the tests.
        WriteStory::ForgetTimeReference();
        WriteView::ForgetSlideSound();
    }
    // mWrite is borrowed from the window tree, so it is dropped here and not deleted.
    void ReleaseSprites() override { mWrite = nullptr; }

    // `table` is a piece of Lua placed inside the level's own table, so it must be a list of
    // fields without the outer braces. Returns null, with a failure already noted, when the dialog
    // holds no WriteView; callers assert on the result before they use it.
    WriteView* OpenWrite(const std::string& table, const std::string& name = "swg_test")
    {
        Run("gTestFlow = { { name = '" + name + "', next = 'map_next01', table = { tutorialid = -1, " + table +
            " } } }");
        mLevels->Launch(name.c_str());
        mChanger.mScripts.clear();
        // The view gets real `skip` and `reset` children because the tests ask whether these are
        // shown.
        mLayer = Open("MakeDialog{ WriteGame{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
                      "flow = gTestFlow, WriteView{ name = 'view', x = 0, y = 0, w = 800, h = 600, "
                      "Window{ name = 'skip', x = 10, y = 10, w = 50, h = 20 }, "
                      "Window{ name = 'reset', x = 70, y = 10, w = 50, h = 20 } } } }");
        TWindow* window = mLayer ? mLayer->FindChild("basewindow", -1) : nullptr;
        // The class is checked before the cast, so a wrong window becomes null and fails the test
        // with the log, not a bad pointer.
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        EXPECT_TRUE(mGame) << Log();
        MiniGameView* view = mGame ? mGame->GetView() : nullptr;
        mWrite = view && view->IsKindOf(WriteView::ClassId) ? static_cast<WriteView*>(view) : nullptr;
        EXPECT_TRUE(mWrite) << Log();
        mSettings->RestartFrameClock();
        mSeen->clear();
        return mWrite;
    }
    WriteView* OpenStory()
    {
        return OpenWrite("paragraph = 'wv_text', answers = { 'wv_a', 'wv_b', 'wv_c' }, editor_string = 'wv_wrong'");
    }

    // Frames of 16 ms, with the animations, until the story waits at a blank
    // (or is done), and a little more so the notebook finishes its slide.
    void Frame()
    {
        // The clock moves first, so the animations and the game both run at the new time.
        StepManualTime(16);
        mPlatform->GetTaskList().Update(0);
        mGame->Update();
    }
    void UntilWaiting()
    {
        // At most 2000 frames, 32 seconds of manual time, so a story that never waits fails a
        // later check and does not hang the test.
        for (int i = 0; i < 2000 && !mWrite->GetStory()->IsWaiting() && !mWrite->GetStory()->IsDone(); ++i)
            Frame();
        // Sixty frames are 960 ms, enough for the slide to end.
        for (int i = 0; i < 60; ++i)
            Frame();
    }

    // The notebook's order is not the order of the answers, so a word's place has to be looked up
    // by its text. Gives -1 when no entry has it.
    int EntryOf(const std::string& word) const
    {
        for (int i = 0; i < mWrite->GetAnswerCount(); ++i)
            if (std::string(mWrite->GetEntry(i)->GetText().CStr()) == word)
                return i;
        return -1;
    }
    TWindowPoint EntryPoint(int i) const
    {
        // An entry's position is relative to the notebook, so the two are added. With the notebook
        // slid in at 675 and the entry at -80, x is 675 - 80 + 10 = 605, ten pixels into the word.
        const TVec3& book = mWrite->GetNotebook()->GetSpec().mMatrix[2];
        const TVec3& entry = mWrite->GetEntry(i)->GetSpec().mMatrix[2];
        TWindowPoint p;
        p.x = static_cast<int>(book.x + entry.x) + 10;
        p.y = static_cast<int>(book.y + entry.y);
        return p;
    }
    void Pick(const std::string& word)
    {
        const int i = EntryOf(word);
        // A fatal assertion leaves Pick alone; the calling test goes on after it.
        ASSERT_GE(i, 0) << word;
        mWrite->OnMouseDown(EntryPoint(i));
        mWrite->OnMouseUp(EntryPoint(i));
    }
    // `name` must be a child that OpenWrite made, since the result of the search is used
    // unchecked.
    bool Shown(const char* name) const { return mWrite->FindChild(name, -1)->IsShown(); }
    // The text as displayed, with its markup, unlike GetTypedText, which the tests use for how far
    // typing has come.
    std::string StoryShows() const { return mWrite->GetStory()->GetText().CStr(); }
    float NotebookX() const { return mWrite->GetNotebook()->GetSpec().mMatrix[2].x; }

    WriteView* mWrite = nullptr;
};

TEST_F(WriteViewTest, FiveEntriesStandTwentyFiveApartAroundTheNotebooksMiddle)
{
    ASSERT_TRUE(OpenWrite("paragraph = 'wv_text', answers = { 'wv_a', 'wv_b', 'wv_c', 'wv_d', 'wv_e' }"));
    ASSERT_EQ(mWrite->GetAnswerCount(), 5);
    // The third of the five stands at -12 and the others 25 apart from it: -12 - 2 * 25 = -62 up
    // to -12 + 2 * 25 = 38.
    const float ys[] = {-62, -37, -12, 13, 38};
    std::vector<std::string> words;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(mWrite->GetEntry(i)->GetSpec().mMatrix[2].x, -80.0f) << i;
        EXPECT_EQ(mWrite->GetEntry(i)->GetSpec().mMatrix[2].y, ys[i]) << i;
        EXPECT_EQ(mWrite->GetCrossout(i)->GetSpec().mMatrix[2].y, ys[i]) << i;
        EXPECT_FALSE(mWrite->GetCrossout(i)->IsVisible());
        words.push_back(mWrite->GetEntry(i)->GetText().CStr());
    }
    // Every answer once, in an order that follows from the level's name.
    std::vector<std::string> sorted = words;
    // Sorting a copy checks that no answer is lost or doubled without fixing the shuffled order
    // itself.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"harbour", "ink", "inspector", "lamp", "mayor"}));
    // x is the notebook's middle. At 1100, with half its width of 125, its left edge is at 975,
    // well off the 800 wide screen.
    EXPECT_EQ(NotebookX(), 1100.0f);
    EXPECT_EQ(mWrite->GetStory()->GetSpec().mMatrix[2].x, 85.0f);
    EXPECT_FALSE(mWrite->GetEditor()->IsVisible());

    // Opened again under the same default name, the level must give the same order as the first
    // time.
    OpenWrite("paragraph = 'wv_text', answers = { 'wv_a', 'wv_b', 'wv_c', 'wv_d', 'wv_e' }");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(mWrite->GetEntry(i)->GetText().CStr()), words[i]) << i;
}

TEST_F(WriteViewTest, MoreThanFifteenAnswersKeepTheFirstFifteenWithALogLine)
{
    std::string answers;
    // The same answer 17 times will do, as just the number of entries matters here.
    for (int i = 0; i < 17; ++i)
        answers += "'wv_a', ";
    ASSERT_TRUE(OpenWrite("paragraph = 'wv_text', answers = { " + answers + "}"));
    EXPECT_EQ(mWrite->GetAnswerCount(), 15);
    // The number of blanks follows the answers kept, not the three "@" of the text.
    EXPECT_EQ(mWrite->GetStory()->GetBlankCount(), 15);
    EXPECT_NE(Log().find("swg_test: \"answers\" lists 17 entries; only the first 15 are read"),
              std::string::npos)
        << Log();
}

TEST_F(WriteViewTest, TheRightWordsWinAfterTheNotebookSlidesInAtEachBlank)
{
    ASSERT_TRUE(OpenWrite("paragraph = 'wv_text', answers = { 'wv_a', 'wv_b', 'wv_c' }, comment = 'wv_comment'"));
    // Sounds gives what was played since the last call, so this call throws away what opening the
    // level played.
    Sounds();
    UntilWaiting();
    ASSERT_TRUE(mWrite->GetStory()->IsWaiting());
    EXPECT_EQ(std::string(mWrite->GetStory()->GetTypedText().CStr()), "The ");
    // The notebook's picture is 250 wide: it stops with its right edge on
    // the screen's.
    EXPECT_EQ(NotebookX(), 675.0f);
    const std::vector<std::string> slid = Sounds();
    EXPECT_EQ(std::count(slid.begin(), slid.end(), "audio/sound/notebook_slide_in.ogg"), 1);

    Pick("inspector");
    EXPECT_EQ(std::string(mWrite->GetPlayerWord(0).CStr()), "inspector");
    EXPECT_TRUE(mWrite->GetCrossout(EntryOf("inspector"))->IsVisible());
    UntilWaiting();
    // The word counts as used after the frames in between, while its crossing-out is visible as
    // soon as it is picked.
    EXPECT_TRUE(mWrite->IsEntryUsed(EntryOf("inspector")));
    // A used word is not picked again.
    Pick("inspector");
    EXPECT_EQ(mWrite->GetStory()->FilledCount(), 1);
    Pick("ink");
    UntilWaiting();
    EXPECT_TRUE(Shown("reset"));
    Pick("harbour");
    // The last blank is filled, so both buttons go at once, before the typewriter has finished the
    // sentence.
    EXPECT_FALSE(Shown("reset"));
    EXPECT_FALSE(Shown("skip"));
    // The slide sound plays once in a run.
    std::vector<std::string> played = Sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), "audio/sound/notebook_slide_in.ogg"), 0);
    // Three words were taken; the second click on "inspector" made no pencil sound.
    EXPECT_EQ(std::count(played.begin(), played.end(), "audio/sound/pencilcrossoff.ogg"), 3);

    for (int i = 0; i < 200 && mWrite->GetState() == WriteView::kPlaying; ++i)
        Frame();
    ASSERT_EQ(mWrite->GetState(), WriteView::kWon);
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(StoryShows(), "The inspector saw ink at harbour.");
    // With a comment the editor speaks for 3500 ms before the level ends.
    EXPECT_EQ(mWrite->GetWinTime(), 3500);
    EXPECT_TRUE(mWrite->GetEditor()->IsVisible());
    ASSERT_TRUE(mWrite->GetBubble());
    EXPECT_EQ(std::string(mWrite->GetBubble()->GetText().CStr()), "Good copy.");
    played = Sounds();
    EXPECT_NE(std::find(played.begin(), played.end(), "audio/sound/congratulation2.ogg"), played.end());
    EXPECT_NE(std::find(played.begin(), played.end(), "audio/sound/typewriter_done.ogg"), played.end());
}

TEST_F(WriteViewTest, AWrongWordBringsTheEditorAndResetKeepsTheRightWords)
{
    ASSERT_TRUE(OpenStory());
    UntilWaiting();
    Pick("inspector");
    UntilWaiting();
    // The second and third words are swapped, so one right word stands before two wrong ones.
    Pick("harbour");
    UntilWaiting();
    Pick("ink");
    for (int i = 0; i < 300 && mWrite->GetState() == WriteView::kPlaying; ++i)
        Frame();
    ASSERT_EQ(mWrite->GetState(), WriteView::kEditor);
    EXPECT_TRUE(mWrite->GetEditor()->IsVisible());
    EXPECT_TRUE(Shown("skip"));
    ASSERT_TRUE(mWrite->GetBubble());
    // The editor names the first wrong word, in quotes, though two are wrong.
    EXPECT_EQ(std::string(mWrite->GetBubble()->GetText().CStr()), "Not 'harbour'!");
    EXPECT_EQ(StoryShows(), "The inspector saw <u><font color='ff0000'>harbour</font></u> at "
                            "<u><font color='ff0000'>ink</font></u>.");

    // The editor holds clicks back for three seconds.
    TWindowPoint p;
    p.x = 400;
    p.y = 300;
    EXPECT_FALSE(mWrite->OnMouseDown(p));
    // 190 frames of 16 ms are 3040 ms, just past the three seconds.
    for (int i = 0; i < 190; ++i)
        Frame();
    EXPECT_GT(mWrite->GetEditorTime(), 3000);
    EXPECT_TRUE(mWrite->OnMouseDown(p));

    Run("WriteViewOnBtnResetClick()");
    EXPECT_EQ(mWrite->GetState(), WriteView::kPlaying);
    EXPECT_FALSE(mWrite->GetEditor()->IsVisible());
    EXPECT_FALSE(mWrite->GetBubble()->IsVisible());
    EXPECT_EQ(Key("NumResets"), "1");
    // Typed at once up to the first wrong blank; the right word stays.
    EXPECT_TRUE(mWrite->GetStory()->IsWaiting());
    EXPECT_EQ(std::string(mWrite->GetStory()->GetTypedText().CStr()), "The inspector saw ");
    // 925 - 125 = 800: the notebook waits with its left edge on the screen's right edge, nearer
    // than the 1100 it starts from, and slides in again from there.
    EXPECT_EQ(NotebookX(), 925.0f);
    EXPECT_TRUE(mWrite->IsEntryUsed(EntryOf("inspector")));
    EXPECT_FALSE(mWrite->IsEntryUsed(EntryOf("ink")));
    EXPECT_FALSE(mWrite->IsEntryUsed(EntryOf("harbour")));
    EXPECT_FALSE(mWrite->GetCrossout(EntryOf("ink"))->IsVisible());
    UntilWaiting();
    EXPECT_EQ(NotebookX(), 675.0f);

    Pick("ink");
    UntilWaiting();
    Pick("harbour");
    for (int i = 0; i < 300 && mWrite->GetState() == WriteView::kPlaying; ++i)
        Frame();
    EXPECT_EQ(mWrite->GetState(), WriteView::kWon);
    EXPECT_EQ(mWrite->GetWinTime(), 1000);
}

TEST_F(WriteViewTest, TheHintPicksTheRightWordOnlyWhileTheTypewriterWaits)
{
    ASSERT_TRUE(OpenStory());
    std::shared_ptr<GameHud> hud = mWrite->GetViewHud();
    // Still typing: the hint button only gives the charge back.
    hud->SetHintCharge(0);
    mWrite->OnHintButton();
    EXPECT_EQ(mWrite->GetHintCount(), 0);
    EXPECT_EQ(mWrite->GetStory()->FilledCount(), 0);
    EXPECT_TRUE(hud->GetHintCharge() >= 1.0f);

    UntilWaiting();
    Sounds();
    mWrite->OnHintButton();
    EXPECT_EQ(mWrite->GetHintCount(), 1);
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_EQ(std::string(mWrite->GetPlayerWord(0).CStr()), "inspector");
    EXPECT_FALSE(mWrite->GetStory()->IsWaiting());
    // Either sign will do, because no frame has run since the pick and the used mark may come
    // later than the crossing-out.
    EXPECT_TRUE(mWrite->IsEntryUsed(EntryOf("inspector")) || mWrite->GetCrossout(EntryOf("inspector"))->IsVisible());
    const std::vector<std::string> played = Sounds();
    EXPECT_NE(std::find(played.begin(), played.end(), "audio/sound/click_hint.ogg"), played.end());
}

TEST_F(WriteViewTest, ASkipShowsTheCorrectStoryForFiveSecondsOfGameTimeBeforeTheBanner)
{
    ASSERT_TRUE(OpenStory());
    UntilWaiting();
    // A wrong word goes in first, to show that the correct story is made from the answers and not
    // from what the player picked.
    Pick("harbour");
    SetKey("minigame_skip", "1");
    Frame();
    ASSERT_EQ(mWrite->GetState(), WriteView::kCorrectStory);
    EXPECT_FALSE(Shown("skip"));
    EXPECT_FALSE(Shown("reset"));
    EXPECT_EQ(StoryShows(), "The <u><font color='007f00'>inspector</font></u> saw "
                            "<u><font color='007f00'>ink</font></u> at "
                            "<u><font color='007f00'>harbour</font></u>.");
    // Game time: a paused frame clock holds it.
    mSettings->framePaused = true;
    // 400 frames are 6400 ms, longer than the five seconds, so the state would have changed if the
    // pause did not hold it.
    for (int i = 0; i < 400; ++i)
        Frame();
    EXPECT_EQ(mWrite->GetState(), WriteView::kCorrectStory);
    mSettings->framePaused = false;
    int ms = 0;
    while (mWrite->GetState() == WriteView::kCorrectStory && ms < 10000)
    {
        Frame();
        ms += 16;
    }
    EXPECT_EQ(mWrite->GetState(), WriteView::kWon);
    // One frame of play either way, since time moves in steps of 16 ms and 5000 is not a multiple
    // of 16.
    EXPECT_GE(ms, 5000 - 16);
    EXPECT_LE(ms, 5000 + 16);
    // A skipped puzzle is not won: the banner stays live and shows briefly.
    EXPECT_EQ(mWrite->GetWinTime(), 500);
    EXPECT_NE(Key("minigame_won"), "1");
}

} // namespace
