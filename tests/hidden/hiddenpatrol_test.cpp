// The patrol outside the room: its first visit, the time between visits, an
// approach and what darkness does to it, the challenge bubble's size and the
// saved keys.
#include "game/hidden/hiddenpatrol.h"

#include <climits>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <set>

#include "compat/sound/soundtesthooks.h"
#include "game/framework/speechbubble.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "sound/tsound.h"
#include "sound/tsoundstream.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{

// Prefix of the profile keys: Save and Restore append suffixes such as "_state" to it.
const char kLevel[] = "hog_patrol01";
// The position in this array equals the footstep stage, which lets tests compare Animation()
// directly with GetFootstepStage().
const char kKlak[3][40] = {"minigames/hidden/anim/anim_klak01", "minigames/hidden/anim/anim_klak02",
                           "minigames/hidden/anim/anim_klak03"};

// Adds to the hidden object fixture what a patrol needs: a test sound device, two playable loops,
// three footstep animations, the dialog font and a table of challenge texts. Tests create a patrol
// with Make or MakeUsual, then advance it with Run.
class PatrolTest : public HiddenTest
{
protected:
    // The order matters. The base comes first because the platform and the asset root are used
    // right after it, the files are written before the index is built, and the string table is
    // loaded through that index.
    void SetUp() override
    {
        HiddenTest::SetUp();
        compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
        ASSERT_TRUE(mPlatform->InitSound());
        // The bubble is measured in the game's dialog font.
        std::filesystem::create_directory_symlink(std::filesystem::path(QM_SOURCE_DIR) / "assets/fonts",
                                                  mRoot / "assets/fonts");
        // The two loops are real sounds, so their instances can be watched;
        // the one-shot sounds stay missing and show in the log.
        std::ifstream in(std::filesystem::path(QM_TEST_DATA) / "sound/tone_3s_mono44.ogg", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A file that fails to open would give an empty string here, not an
        // error.
        const std::string tone((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Put("assets/audio/sound/approachdoor.ogg", tone);
        Put("assets/audio/sound/walkaway.ogg", tone);
        for (const char* name : kKlak)
        {
            Put(std::string("assets/") + name + ".xml", Fixture("anim/plain.xml"));
            Put("assets/minigames/hidden/anim/sheet.png", Fixture("anim/sheet.png"));
        }
        // Each row pairs a label with its text; challengetext in a patrol table names the label.
        // The texts grow in length so that they lead to different bubble widths.
        Put("assets/patrolstrings.xml",
            "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
            "<Row><Cell><Data>short</Data></Cell><Cell><Data>Halt!</Data></Cell></Row>\n"
            "<Row><Cell><Data>medium</Data></Cell><Cell><Data>Who is in there?</Data></Cell></Row>\n"
            "<Row><Cell><Data>wide</Data></Cell><Cell><Data>Who is moving about in "
            "there?</Data></Cell></Row>\n"
            "<Row><Cell><Data>long</Data></Cell><Cell><Data>Whoever is in that room had better come out "
            "at once, with both hands where I can see them, or I will call the "
            "constable.</Data></Cell></Row>\n"
            "</Table></Worksheet></Workbook>\n");
        // The index is rebuilt because the files above were added after the base set up its own.
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("patrolstrings.xml");
        // Game state is reached through a global, so both keys the first visit depends on start
        // from a known value.
        SetKey("num_found", 0);
        SetKey("room_id", 0);
        MarkLog();
    }
    // Sound is reset last, after the base has torn down whatever may still hold sound instances.
    void TearDown() override
    {
        HiddenTest::TearDown();
        compat::test::ResetSound();
    }
    // The patrol goes first, because it holds footsteps, bubble and sound loops of its own.
    void ReleaseSprites() override
    {
        mPatrol.reset();
        HiddenTest::ReleaseSprites();
    }

    void Make(const std::string& table)
    {
        // When a patrol already exists, the new one is created before the assignment destroys the
        // old one. The old destructor sets patrol_started to 0, so that is the value left after a
        // second Make. Marking the log afterwards keeps creation out of Sounds().
        mPatrol = HiddenPatrol::Create(1500, *Table(table));
        MarkLog();
    }
    // The usual patrol: first visit after 5 finds, visits 20 to 30 s apart,
    // approaches of 9 s.
    void MakeUsual()
    {
        Make("{ initialwait = 5, intervalmin = 20000, intervalmax = 30000, eta = 9000, "
             "footpos = { { x = 110, y = 200 }, { x = 600, y = 320 } }, "
             "challengepos = { { x = 150, y = 110 }, { x = 420, y = 250 } }, challengetext = 'short' }");
    }
    static void SetKey(const char* key, int value) { TGameState::Get()->SetState(key, value); }
    // Frames of game time, each no longer than half a second.
    void Run(int ms, int step = 500)
    {
        // The last frame is cut to what remains, so the total is exact: Run(2984) makes five
        // frames of 500 ms and one of 484. A time of 0 makes no frame at all.
        for (int done = 0; done < ms; done += step)
        {
            Frame(static_cast<uint32_t>(std::min(step, ms - done)));
            mPatrol->Update();
        }
    }
    // Which of the three footstep animations the footsteps show, -1 for none.
    int Animation() const
    {
        // Works by identity: the texture on the sprite must be the very object that Get returns
        // for the name. The null check keeps footsteps without an animation at -1.
        const auto texture = mPatrol->GetFootsteps()->GetAnimation();
        for (int i = 0; i < 3; ++i)
            if (texture && texture == TAnimatedTexture::Get(kKlak[i]))
                return i;
        return -1;
    }
    static TVec2 At(const std::shared_ptr<TSprite>& sprite)
    {
        // Row 2 of the matrix holds the translation.
        const TMat3& m = sprite->GetSpec().mMatrix;
        return TVec2(m[2].x, m[2].y);
    }
    static bool Paused(const std::shared_ptr<TSoundInstance>& instance)
    {
        // A missing instance or an ended stream also gives false, so false alone doesn't prove
        // that a loop is playing. Where that matters, check the stream first.
        return instance && instance->GetStream() && instance->GetStream()->IsPaused();
    }

    // Null until Make is called; resetting it destroys the patrol unless a test holds another
    // reference.
    std::shared_ptr<HiddenPatrol> mPatrol;
};

TEST_F(PatrolTest, LoadsItsTableAndWaitsForTheFirstVisit)
{
    MakeUsual();
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kWaitingFirstVisit);
    EXPECT_EQ(mPatrol->GetFirstVisitCount(), 5);
    EXPECT_EQ(mPatrol->GetIntervalMin(), 20000);
    EXPECT_EQ(mPatrol->GetIntervalMax(), 30000);
    EXPECT_EQ(mPatrol->GetApproachTime(), 9000);
    EXPECT_EQ(Key("patrol_started"), "0");
    EXPECT_EQ(mPatrol->GetFootsteps()->GetSpec().mAlpha, 0.0f);
    EXPECT_EQ(mPatrol->GetBubble()->GetSpec().mAlpha, 0.0f);
    EXPECT_EQ(mPatrol->GetBubble()->GetText(), "Halt!");
    EXPECT_TRUE(mPatrol->GetBubble()->IsTextComplete());

    // Each room places footsteps and bubble; other indexes leave them.
    const struct
    {
        int room;
        float footX, footY, bubbleX, bubbleY;
    } rooms[] = {
        {0, 110, 200, 150, 110}, {1, 600, 320, 420, 250}, {2, 600, 320, 420, 250}, {-1, 600, 320, 420, 250}};
    // The row order matters: indexes 2 and -1 come after room 1, so keeping its positions shows
    // that they were ignored rather than mapped to room 0.
    for (const auto& r : rooms)
    {
        mPatrol->SetRoom(r.room);
        EXPECT_EQ(At(mPatrol->GetFootsteps()).x, r.footX) << r.room;
        EXPECT_EQ(At(mPatrol->GetFootsteps()).y, r.footY) << r.room;
        EXPECT_EQ(At(mPatrol->GetBubble()).x, r.bubbleX) << r.room;
        EXPECT_EQ(At(mPatrol->GetBubble()).y, r.bubbleY) << r.room;
    }
}

// Missing numbers read as 0, a missing text as empty, and a missing position as (400, 300). The
// fallback works per room: room 0 has its challenge position, while room 1 falls back.
TEST_F(PatrolTest, MissingKeysAndPositionsFallBack)
{
    // No numbers, no footsteps positions, one challenge position only.
    Make("{ challengepos = { { x = 70, y = 80 } } }");
    EXPECT_EQ(mPatrol->GetFirstVisitCount(), 0);
    EXPECT_EQ(mPatrol->GetApproachTime(), 0);
    EXPECT_EQ(mPatrol->GetBubble()->GetText(), "");
    EXPECT_EQ(At(mPatrol->GetBubble()).x, 70.0f);
    EXPECT_EQ(At(mPatrol->GetBubble()).y, 80.0f);
    EXPECT_EQ(At(mPatrol->GetFootsteps()).x, 400.0f);
    EXPECT_EQ(At(mPatrol->GetFootsteps()).y, 300.0f);
    mPatrol->SetRoom(1);
    EXPECT_EQ(At(mPatrol->GetBubble()).x, 400.0f);
    EXPECT_EQ(At(mPatrol->GetBubble()).y, 300.0f);
}

TEST_F(PatrolTest, TheFirstVisitStartsTheFrameAfterEnoughFindsInRoomZero)
{
    MakeUsual();
    // The rows run in sequence on one patrol. Enough finds in room 1 don't start the visit, nor
    // are they lost: the return to room 0 with 6 finds, above the 5 required, starts it.
    const struct
    {
        int found, room, state;
    } steps[] = {
        {4, 0, HiddenPatrol::kWaitingFirstVisit},
        {5, 1, HiddenPatrol::kWaitingFirstVisit}, // in the other room it waits
        {6, 1, HiddenPatrol::kWaitingFirstVisit},
        {6, 0, HiddenPatrol::kApproaching},
    };
    for (const auto& s : steps)
    {
        SetKey("num_found", s.found);
        SetKey("room_id", s.room);
        // Changing the keys has no effect by itself; the patrol reads them in Update.
        EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kWaitingFirstVisit) << "before the frame";
        Run(16, 16);
        EXPECT_EQ(mPatrol->GetState(), s.state) << s.found << " in room " << s.room;
    }
    EXPECT_EQ(Key("patrol_started"), "1");
    // The frame that starts the approach takes nothing off the countdown, so the full 9000 is
    // left.
    EXPECT_EQ(mPatrol->GetCountdown(), 9000);
    EXPECT_EQ(Animation(), 0);
    EXPECT_TRUE(mPatrol->GetFootsteps()->IsPlaying(0));
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/alert.ogg"});
    ASSERT_TRUE(mPatrol->GetApproachInstance() && mPatrol->GetApproachInstance()->GetStream());
    EXPECT_FALSE(Paused(mPatrol->GetApproachInstance()));
    // The walk-away loop is made with it, silent.
    EXPECT_TRUE(Paused(mPatrol->GetWalkAwayInstance()));
}

TEST_F(PatrolTest, TheTimeToTheNextVisitLiesWithinTheInterval)
{
    MakeUsual();
    // Both start just outside the interval, so the first draw replaces them.
    int low = 30001, high = 19999;
    // With an even spread over 10001 values, the chance that 3000 draws all miss the lowest
    // hundred is about e to the -30, so the spread checks below don't fail by luck.
    for (int i = 0; i < 3000; ++i)
    {
        // Setting the state again draws a new time even though the patrol is already between
        // visits.
        mPatrol->SetState(HiddenPatrol::kBetweenVisits);
        low = std::min(low, mPatrol->GetCountdown());
        high = std::max(high, mPatrol->GetCountdown());
    }
    EXPECT_GE(low, 20000);
    EXPECT_LE(high, 30000);
    // Draws spread over the whole interval.
    EXPECT_LT(low, 20100);
    EXPECT_GT(high, 29900);

    // Both ends of the interval are drawn: of three values each comes up, and
    // none beyond them.
    Make("{ intervalmin = 1000, intervalmax = 1002, eta = 1000 }");
    std::set<int> drawn;
    for (int i = 0; i < 300; ++i)
    {
        mPatrol->SetState(HiddenPatrol::kBetweenVisits);
        drawn.insert(mPatrol->GetCountdown());
    }
    // Comparing whole sets catches a missing end as well as a value outside the interval.
    EXPECT_EQ(drawn, (std::set<int>{1000, 1001, 1002}));

    // An interval of one value gives exactly that value.
    Make("{ intervalmin = 15000, intervalmax = 15000, eta = 1000 }");
    for (int i = 0; i < 20; ++i)
    {
        mPatrol->SetState(HiddenPatrol::kBetweenVisits);
        EXPECT_EQ(mPatrol->GetCountdown(), 15000);
    }
}

TEST_F(PatrolTest, BetweenVisitsTheCountdownRunsOnlyInTheLight)
{
    Make("{ intervalmin = 3000, intervalmax = 3000, eta = 9000 }");
    mPatrol->SetState(HiddenPatrol::kBetweenVisits);
    Run(1000);
    EXPECT_EQ(mPatrol->GetCountdown(), 2000);
    mPatrol->SetDark(true);
    // A minute of darkness is far more than the 2000 ms left, so a countdown that still ran would
    // have started an approach.
    Run(60000);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
    EXPECT_EQ(mPatrol->GetCountdown(), 2000);
    mPatrol->SetDark(false);
    // This leaves 500 ms, and the next 500 bring it to exactly 0, which is enough to start the
    // approach.
    Run(1500);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
    Run(500);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    EXPECT_EQ(mPatrol->GetCountdown(), 9000);
}

TEST_F(PatrolTest, ALitApproachAdvancesTheFootstepsAndArrivesAtTheDoor)
{
    MakeUsual();
    mPatrol->SetState(HiddenPatrol::kApproaching);
    // A state set from outside counts down from its first frame: 9000 - 16 = 8984, which is why
    // the first step below runs 2984 to land on 6000.
    Run(16, 16);
    // Both fades complete within one frame.
    EXPECT_EQ(mPatrol->GetFootsteps()->GetSpec().mAlpha, 1.0f);
    EXPECT_TRUE(mPatrol->GetFootsteps()->IsVisible());
    // Stage 1 below 6000 ms left, stage 2 below 3000.
    const struct
    {
        int run, left, stage;
    } steps[] = {{2984, 6000, 0}, {1, 5999, 1}, {2999, 3000, 1}, {1, 2999, 2}};
    for (const auto& s : steps)
    {
        Run(s.run);
        EXPECT_EQ(mPatrol->GetCountdown(), s.left);
        EXPECT_EQ(mPatrol->GetFootstepStage(), s.stage) << s.left;
        EXPECT_EQ(Animation(), s.stage) << s.left;
    }
    // Drops the alert sound from the log, so that the knock stands alone below.
    MarkLog();
    Run(2998);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    EXPECT_EQ(mPatrol->GetCountdown(), 1);
    Run(1);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kAtDoor);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/doorknock1.ogg"});
    EXPECT_TRUE(Paused(mPatrol->GetApproachInstance()));
    EXPECT_EQ(Key("patrol_started"), "1");
    // Half a fade per millisecond: the 1 ms frame went half way.
    EXPECT_EQ(mPatrol->GetBubble()->GetSpec().mAlpha, 0.5f);
    // One frame of 2 ms is longer than the half fade that remains, and alpha stops at 1 instead of
    // passing it.
    Run(2, 2);
    EXPECT_EQ(mPatrol->GetBubble()->GetSpec().mAlpha, 1.0f);
    EXPECT_EQ(mPatrol->GetFootsteps()->GetSpec().mAlpha, 0.0f);
    // It stays at the door.
    Run(60000);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kAtDoor);
}

TEST_F(PatrolTest, DarknessFreezesTheApproachAndSendsTheFootstepsBack)
{
    MakeUsual();
    mPatrol->SetState(HiddenPatrol::kApproaching);
    // Leaves 2000 of the 9000 ms, which is below one third and therefore stage 2.
    Run(7000);
    ASSERT_EQ(mPatrol->GetFootstepStage(), 2);
    const int left = mPatrol->GetCountdown();
    mPatrol->SetDark(true);
    Run(500);
    EXPECT_FALSE(mPatrol->GetFootsteps()->IsVisible());
    EXPECT_TRUE(Paused(mPatrol->GetApproachInstance()));
    EXPECT_FALSE(Paused(mPatrol->GetWalkAwayInstance()));
    // Dark time after each step, and the stage it leaves.
    const struct
    {
        int run, dark, stage, state;
    } steps[] = {
        {9500, 10000, 2, HiddenPatrol::kApproaching}, {500, 10500, 1, HiddenPatrol::kApproaching},
        {9500, 20000, 1, HiddenPatrol::kApproaching}, {500, 20500, 0, HiddenPatrol::kApproaching},
        {9500, 30000, 0, HiddenPatrol::kApproaching},
    };
    for (const auto& s : steps)
    {
        Run(s.run);
        EXPECT_EQ(mPatrol->GetDarkTime(), s.dark);
        EXPECT_EQ(mPatrol->GetFootstepStage(), s.stage) << s.dark;
        EXPECT_EQ(Animation(), s.stage) << s.dark;
        EXPECT_EQ(mPatrol->GetState(), s.state) << s.dark;
        EXPECT_EQ(mPatrol->GetCountdown(), left) << "frozen";
    }
    // One millisecond past 30000 ends the approach, by the same strict comparison.
    Run(1, 1);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
    EXPECT_EQ(Key("patrol_started"), "0");
    EXPECT_GE(mPatrol->GetCountdown(), 20000);
    EXPECT_LE(mPatrol->GetCountdown(), 30000);
    // The two loops end differently: the approach instance is let go, while the walk-away instance
    // is kept and paused.
    EXPECT_FALSE(mPatrol->GetApproachInstance());
    EXPECT_TRUE(Paused(mPatrol->GetWalkAwayInstance()));
    // Hidden in the dark, they fade out only once the patrol has gone.
    EXPECT_EQ(mPatrol->GetFootsteps()->GetSpec().mAlpha, 0.5f);
    Run(16, 16);
    EXPECT_EQ(mPatrol->GetFootsteps()->GetSpec().mAlpha, 0.0f);
}

TEST_F(PatrolTest, LightBackOnBeforeThirtySecondsResumesTheSameCountdown)
{
    MakeUsual();
    mPatrol->SetState(HiddenPatrol::kApproaching);
    Run(7000);
    const int left = mPatrol->GetCountdown();
    mPatrol->SetDark(true);
    // Passes both dark limits, so the footsteps fall from stage 2 to 0 while the 2000 ms left stay
    // untouched.
    Run(25000);
    EXPECT_EQ(mPatrol->GetFootstepStage(), 0);
    mPatrol->SetDark(false);
    Run(500);
    EXPECT_EQ(mPatrol->GetDarkTime(), 0);
    // The first lit frame already counts in full, from 2000 down to 1500. That is below one third
    // of 9000, so this single frame also takes the stage from 0 to 2.
    EXPECT_EQ(mPatrol->GetCountdown(), left - 500);
    EXPECT_TRUE(mPatrol->GetFootsteps()->IsVisible());
    EXPECT_FALSE(Paused(mPatrol->GetApproachInstance()));
    EXPECT_TRUE(Paused(mPatrol->GetWalkAwayInstance()));
    // The footsteps come on again from where they fell back to.
    EXPECT_EQ(mPatrol->GetFootstepStage(), 2);
    // A second spell of darkness counts from zero again.
    mPatrol->SetDark(true);
    // Without the reset the dark time would be 25000 + 29500, well past the 30000 at which the
    // patrol leaves.
    Run(29500);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
}

TEST_F(PatrolTest, TheNextApproachPlaysTheLoopFromItsBeginning)
{
    Make("{ intervalmin = 5000, intervalmax = 5000, eta = 9000 }");
    mPatrol->SetState(HiddenPatrol::kApproaching);
    Run(2000);
    // Holding this reference keeps the old instance alive after the patrol drops it. Its ended
    // stream can then be checked, and the second instance can't reuse its address, which gives the
    // inequality below its meaning.
    std::shared_ptr<TSoundInstance> first = mPatrol->GetApproachInstance();
    ASSERT_TRUE(first && first->GetStream());
    mPatrol->SetDark(true);
    // The patrol leaves at 30500 ms of darkness. The remaining 500 ms are dark too, so the new
    // wait is still the full 5000 when the light returns.
    Run(31000);
    ASSERT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
    EXPECT_FALSE(first->GetStream()) << "the old loop ended";
    mPatrol->SetDark(false);
    Run(4500);
    ASSERT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
    Run(500);
    ASSERT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    std::shared_ptr<TSoundInstance> second = mPatrol->GetApproachInstance();
    ASSERT_TRUE(second && second->GetStream());
    EXPECT_NE(second, first);
    EXPECT_FALSE(Paused(second));
    EXPECT_EQ(mPatrol->GetFootstepStage(), 0);
    EXPECT_EQ(Animation(), 0);
}

TEST_F(PatrolTest, OtherStatesGoIdleAndDestructionEndsTheLoops)
{
    MakeUsual();
    mPatrol->SetState(HiddenPatrol::kApproaching);
    Run(16, 16);
    // 7 is not a state the patrol knows. It falls back to idle, clears patrol_started and pauses
    // the approach loop without letting it go.
    mPatrol->SetState(7);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kIdle);
    EXPECT_EQ(Key("patrol_started"), "0");
    EXPECT_TRUE(Paused(mPatrol->GetApproachInstance()));
    Run(60000);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kIdle);

    mPatrol->SetState(HiddenPatrol::kApproaching);
    EXPECT_EQ(Key("patrol_started"), "1");
    // These copies outlive the patrol, so the streams can be examined after its destructor has
    // run.
    std::shared_ptr<TSoundInstance> loop = mPatrol->GetApproachInstance();
    std::shared_ptr<TSoundInstance> walk = mPatrol->GetWalkAwayInstance();
    mPatrol.reset();
    EXPECT_EQ(Key("patrol_started"), "0");
    EXPECT_FALSE(loop->GetStream());
    EXPECT_FALSE(walk->GetStream());
}

TEST_F(PatrolTest, TheChallengeBubbleIsSizedByTheBoxItFitsOnOneLine)
{
    const TString font = "fonts/dialogfont.mvec";
    // Counts lines with the font and size expected for the bubble, so the expected values follow
    // the real font instead of being fixed numbers.
    auto lines = [&](const char* text, int box)
    { return SpeechBubble::CountTextLines(text, box, box, 5, font.CStr(), 16); };
    // The samples must span the cases, or the table below proves little.
    ASSERT_LE(lines("Halt!", 96), 1);
    ASSERT_GT(lines("Who is moving about in there?", 96), 1);
    const struct
    {
        const char* label;
        const char* text;
    } cases[] = {{"short", "Halt!"},
                 {"medium", "Who is in there?"},
                 {"wide", "Who is moving about in there?"},
                 {"long",
                  "Whoever is in that room had better come out at once, with both hands where I can see "
                  "them, or I will call the constable."}};
    std::set<int> widths;
    for (const auto& c : cases)
    {
        Make(std::string("{ challengetext = '") + c.label + "' }");
        // Recomputes the rule: the first of 96, 128 and 160 pixels that holds the text on one line
        // gives 3, 4 or 5 columns of 32 pixels. A text that fits none of them gets 6.
        int columns = 6, last = 0;
        for (int box : {96, 128, 160})
        {
            last = lines(c.text, box);
            if (last <= 1)
            {
                columns = box / 32;
                break;
            }
        }
        EXPECT_EQ(mPatrol->GetBubble()->GetColumns(), columns) << c.label;
        // Two text lines share a row, rounded up: 5 lines give (5 + 1) / 2 = 3 rows. For a text
        // that fits no box, the count comes from the 160 pixel try. Even an empty text gets one
        // row.
        EXPECT_EQ(mPatrol->GetBubble()->GetRows(), std::max(1, (last + 1) / 2)) << c.label;
        widths.insert(columns);
    }
    // Relies on the long text being the last case, since the bubble of the final pass is still in
    // place.
    EXPECT_EQ(mPatrol->GetBubble()->GetColumns(), 6) << "the long text";
    EXPECT_GT(mPatrol->GetBubble()->GetRows(), 1);
    EXPECT_GE(widths.size(), 3u);

    // One line in 96 pixels: 3 columns, 1 row.
    Make("{ challengetext = 'short' }");
    EXPECT_EQ(mPatrol->GetBubble()->GetColumns(), 3);
    EXPECT_EQ(mPatrol->GetBubble()->GetRows(), 1);
}

TEST_F(PatrolTest, SaveAndRestoreKeepTheApproach)
{
    MakeUsual();
    mPatrol->SetState(HiddenPatrol::kApproaching);
    Run(7000);
    mPatrol->SetDark(true);
    // 12000 ms of darkness passes one limit, so the stage falls from 2 to 1 while the countdown
    // stays at 2000. Every saved time thus differs from what a fresh approach would have.
    Run(12000);
    const int left = mPatrol->GetCountdown();
    mPatrol->Save(kLevel);
    const struct
    {
        const char* suffix;
        int value;
    } keys[] = {{"_state", 3}, {"_wait", left}, {"_eta", 9000}, {"_darktime", 12000}, {"_animstep", 1}};
    for (const auto& k : keys)
        EXPECT_EQ(mProfile->GetInt(TString(kLevel) + k.suffix), k.value) << k.suffix;

    MakeUsual();
    // Restoring enters the saved state as usual, hence the alert sound and the first animation.
    // The saved times end up in place of the fresh ones: a new approach would have 9000 left, not
    // 2000.
    mPatrol->Restore(kLevel);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    EXPECT_EQ(Key("patrol_started"), "1");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/alert.ogg"});
    EXPECT_EQ(mPatrol->GetCountdown(), left);
    EXPECT_EQ(mPatrol->GetApproachTime(), 9000);
    EXPECT_EQ(mPatrol->GetDarkTime(), 12000);
    EXPECT_EQ(mPatrol->GetFootstepStage(), 1);
    // The state chose the first footsteps; the stage goes on from 1.
    EXPECT_EQ(Animation(), 0);
    mPatrol->SetDark(true);
    // The dark time goes on from the restored 12000 to 20500, past the second limit.
    Run(8500);
    EXPECT_EQ(mPatrol->GetFootstepStage(), 0);

    // Nothing saved: every key reads -1 and the patrol stays idle.
    MakeUsual();
    // The -1 read as a state is not a known one and leads to idle, but countdown and stage keep
    // the -1 as it is.
    mPatrol->Restore("hog_never");
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kIdle);
    EXPECT_EQ(mPatrol->GetCountdown(), -1);
    EXPECT_EQ(mPatrol->GetFootstepStage(), -1);
}

// Times restored from a damaged store at the ends of the int range: the
// countdown runs out instead of wrapping round to weeks, and a very long
// approach still moves the footsteps on at its thirds.
TEST_F(PatrolTest, RestoredTimesAtTheEndsOfTheRangeDoNotWrap)
{
    const TString level(kLevel);
    MakeUsual();
    mProfile->SetInt(level + "_state", HiddenPatrol::kBetweenVisits, true);
    // Taking 16 ms off INT_MIN doesn't fit in an int; wrapped round, it would become a huge
    // positive wait. The patrol must treat it as run out and start the approach.
    mProfile->SetInt(level + "_wait", INT_MIN, true);
    mProfile->SetInt(level + "_eta", 9000, true);
    mProfile->SetInt(level + "_darktime", 0, true);
    mProfile->SetInt(level + "_animstep", 0, true);
    mPatrol->Restore(kLevel);
    Run(16, 16);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    EXPECT_EQ(mPatrol->GetCountdown(), 9000);

    // Two thirds of 2e9 lie beyond an int when doubled first.
    MakeUsual();
    mProfile->SetInt(level + "_state", HiddenPatrol::kApproaching, true);
    // The thirds of 2000000000 are about 666666666 and 1333333333, and 1000000000 lies between
    // them, which means stage 1. Doubling first gives 4000000000, above the int maximum of
    // 2147483647.
    mProfile->SetInt(level + "_wait", 1000000000, true);
    mProfile->SetInt(level + "_eta", 2000000000, true);
    mPatrol->Restore(kLevel);
    Run(16, 16);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kApproaching);
    EXPECT_EQ(mPatrol->GetFootstepStage(), 1);
    EXPECT_EQ(Animation(), 1);

    // In the dark the time only grows, and stays at the top.
    MakeUsual();
    // State and stage are not set again: the profile outlives the patrol and still holds the
    // approaching state from the part above.
    mProfile->SetInt(level + "_darktime", INT_MAX, true);
    mProfile->SetInt(level + "_wait", 5000, true);
    mProfile->SetInt(level + "_eta", 9000, true);
    mPatrol->Restore(kLevel);
    mPatrol->SetDark(true);
    // Adding 16 to INT_MAX must not turn negative. Held at the top, it is past 30000 and the
    // patrol leaves in this frame.
    Run(16, 16);
    EXPECT_EQ(mPatrol->GetState(), HiddenPatrol::kBetweenVisits);
}

} // namespace
