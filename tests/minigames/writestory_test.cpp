// The typewriter story of the story-writing game: its rhythm on the shared
// time reference, the blanks it waits at and the words typed into them, the
// resets, typing on at once, and the story shown with marked answers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/minigames/writestory.h"
#include "tests/game/hudfixture.h"

namespace
{

class WriteStoryTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n";
        for (const auto& row : std::vector<std::pair<std::string, std::string>>{
                 {"ws_one", "A b@c"},
                 {"ws_kept", "A@b"},
                 {"ws_plain", "abc"},
                 {"ws_three", "The @ met the @ at @."},
                 {"ws_extra", "a@b@c"}})
            xml += "<Row><Cell><Data>" + row.first + "</Data></Cell><Cell><Data>" + row.second +
                   "</Data></Cell></Row>\n";
        xml += "</Table></Worksheet></Workbook>\n";
        Put("assets/writestrings.xml", xml);
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("writestrings.xml");
        WriteStory::ForgetTimeReference();
    }
    void ReleaseSprites() override { mStory.reset(); }

    std::shared_ptr<WriteStory> Make(const char* label, int blanks)
    {
        mStory = WriteStory::Create(1, 370, 400, label, blanks);
        return mStory;
    }
    static std::shared_ptr<WriteFiller> Word(const char* text) { return WriteFiller::Create(1, 20, 30, text); }

    // Frames of 1 ms from now until typing waits or is done, or `limit` ms
    // have passed; the time since the start of the run of every character
    // typed.
    std::vector<int> Run(int limit)
    {
        std::vector<int> times;
        int length = mStory->GetTypedText().Length();
        for (int t = 0; t <= limit && !mStory->IsWaiting() && !mStory->IsDone(); ++t)
        {
            if (t > 0)
                StepManualTime(1);
            mStory->Step();
            for (; length < mStory->GetTypedText().Length(); ++length)
                times.push_back(t);
        }
        return times;
    }
    std::string Typed() const { return mStory->GetTypedText().CStr(); }

    std::shared_ptr<WriteStory> mStory;
};

TEST_F(WriteStoryTest, FirstCharacterAfterASecondThenOneEvery48MsAlsoForSpacesAndInsertedWords)
{
    Make("ws_one", 1);
    EXPECT_EQ(mStory->GetCountdown(), 1000);
    // The first countdown frame takes the reference time; the countdown
    // runs out 1000 ms later, and the frame after types.
    EXPECT_EQ(Run(5000), (std::vector<int>{1001, 1049, 1097}));
    EXPECT_EQ(Typed(), "A b");
    ASSERT_TRUE(mStory->IsWaiting());

    // The word given at once keeps the rhythm: 48 ms after the blank's step.
    ASSERT_TRUE(mStory->FillBlank(Word("xy")));
    EXPECT_FALSE(mStory->IsWaiting());
    EXPECT_EQ(std::string(mStory->GetWorkingText().CStr()), "A bxyc");
    EXPECT_EQ(Run(5000), (std::vector<int>{48, 96, 144}));
    EXPECT_EQ(Typed(), "A bxyc");
    EXPECT_EQ(std::string(mStory->GetText().CStr()), "A bxyc");
    Run(100);
    EXPECT_TRUE(mStory->IsDone());
}

TEST_F(WriteStoryTest, TimeNotCountedDownIsTakenOffAtOnce)
{
    Make("ws_one", 1);
    Run(5000);
    ASSERT_TRUE(mStory->IsWaiting());
    // Ten seconds at the blank: the first countdown frame afterwards lowers
    // the countdown by all of it, so the word's first letter comes next.
    StepManualTime(10000);
    ASSERT_TRUE(mStory->FillBlank(Word("xy")));
    mStory->Step();
    EXPECT_EQ(Typed(), "A b");
    mStory->Step();
    EXPECT_EQ(Typed(), "A bx");

    // A later story after five seconds on another screen types its first
    // character at once too.
    StepManualTime(5000);
    Make("ws_plain", 0);
    mStory->Step();
    EXPECT_EQ(Typed(), "");
    mStory->Step();
    EXPECT_EQ(Typed(), "a");
}

TEST_F(WriteStoryTest, AKeptWordCostsOneEmptyStepAndAWrongOneIsAskedForAgain)
{
    Make("ws_kept", 1);
    Run(5000);
    ASSERT_TRUE(mStory->FillBlank(Word("xy")));
    Run(5000);
    ASSERT_TRUE(mStory->IsDone());

    const TString right[] = {"xy"};
    mStory->ResetKeepingCorrect(right, 1);
    EXPECT_FALSE(mStory->IsDone());
    EXPECT_EQ(Typed(), "");
    ASSERT_TRUE(mStory->GetSlot(0));
    // Countdown frames ran just before the reset, so "A" comes 1000 ms
    // after it; then the blank's step types nothing, then the kept word.
    EXPECT_EQ(Run(5000), (std::vector<int>{1000, 1096, 1144, 1192}));
    EXPECT_EQ(Typed(), "Axyb");
    EXPECT_FALSE(mStory->IsWaiting());

    const TString other[] = {"zz"};
    mStory->ResetKeepingCorrect(other, 1);
    EXPECT_FALSE(mStory->GetSlot(0));
    Run(5000);
    EXPECT_TRUE(mStory->IsWaiting());
    EXPECT_EQ(Typed(), "A");

    // A table of the wrong size changes nothing.
    const TString two[] = {"A", "b"};
    mStory->ResetKeepingCorrect(two, 2);
    EXPECT_EQ(Typed(), "A");
    EXPECT_TRUE(mStory->IsWaiting());
}

TEST_F(WriteStoryTest, TypeAllRunsSilentlyToTheFirstOpenBlankAndStopsAtTheEndWithoutOne)
{
    Make("ws_extra", 2);
    Sounds();
    mStory->TypeAll();
    EXPECT_EQ(Typed(), "a");
    EXPECT_TRUE(mStory->IsWaiting());
    ASSERT_TRUE(mStory->FillBlank(Word("1")));
    mStory->TypeAll();
    EXPECT_EQ(Typed(), "a1b");
    EXPECT_TRUE(mStory->IsWaiting());
    EXPECT_TRUE(Sounds().empty());

    // No blank ahead: typing ends with the text.
    Make("ws_plain", 0);
    mStory->TypeAll();
    EXPECT_EQ(Typed(), "abc");
    EXPECT_TRUE(mStory->IsDone());
    EXPECT_FALSE(mStory->IsWaiting());
}

TEST_F(WriteStoryTest, FillBlankTakesAWordOnlyWhileWaitingAndWhileASlotIsFree)
{
    Make("ws_extra", 1);
    EXPECT_FALSE(mStory->FillBlank(Word("early")));
    mStory->TypeAll();
    ASSERT_TRUE(mStory->IsWaiting());
    EXPECT_EQ(mStory->FirstFreeSlot(), 0);
    EXPECT_TRUE(mStory->FillBlank(Word("1")));
    EXPECT_EQ(mStory->FilledCount(), 1);
    EXPECT_EQ(mStory->FirstFreeSlot(), -1);
    // The template has one "@" more than slots: typing waits there for good.
    mStory->TypeAll();
    EXPECT_EQ(Typed(), "a1b");
    EXPECT_TRUE(mStory->IsWaiting());
    EXPECT_FALSE(mStory->FillBlank(Word("2")));
    EXPECT_EQ(mStory->FilledCount(), 1);
}

TEST_F(WriteStoryTest, EveryCharacterTypedInStepsPlaysOneOfTheThreeTypewriterSounds)
{
    Make("ws_plain", 0);
    Sounds();
    Run(5000);
    const std::vector<std::string> played = Sounds();
    ASSERT_EQ(played.size(), 3u);
    const std::set<std::string> allowed = {"audio/sound/typewriter_type1.ogg", "audio/sound/typewriter_type2.ogg",
                                           "audio/sound/typewriter_type3.ogg"};
    for (const std::string& name : played)
        EXPECT_TRUE(allowed.count(name)) << name;
}

TEST_F(WriteStoryTest, MarkedTextShowsTheAnswersAndFiveAsWhereTheyRunOut)
{
    Make("ws_three", 3);
    EXPECT_TRUE(mStory->AddMarkedAnswer("<u>dog</u>"));
    mStory->ShowMarkedText();
    EXPECT_EQ(std::string(mStory->GetText().CStr()), "The <u>dog</u> met the AAAAA at AAAAA.");
    EXPECT_TRUE(mStory->AddMarkedAnswer("cat"));
    EXPECT_TRUE(mStory->AddMarkedAnswer("noon"));
    EXPECT_FALSE(mStory->AddMarkedAnswer("more"));
    mStory->ShowMarkedText();
    EXPECT_EQ(std::string(mStory->GetText().CStr()), "The <u>dog</u> met the cat at noon.");
    mStory->Reset();
    mStory->ShowMarkedText();
    EXPECT_EQ(std::string(mStory->GetText().CStr()), "The AAAAA met the AAAAA at AAAAA.");
}

TEST_F(WriteStoryTest, AMissingTemplateTypesTheMissingTextMarkWithoutBlanks)
{
    Make("ws_nothing", 2);
    mStory->TypeAll();
    EXPECT_EQ(Typed(), "#####");
    EXPECT_TRUE(mStory->IsDone());
}

} // namespace
