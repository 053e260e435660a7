// The dialogue scene: its pacing (500 ms plus the step's longest voice, or a
// continue), its one finish, the skip with its confirmation, the levels it
// refuses, and the view's steps: bubble sizes, motions, voices and the 60 s
// freeze, stepped tick by tick on the manual clock.
#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/speechbubble.h"
#include "game/framework/windowtypes.h"
#include "game/screens/storyscene.h"
#include "game/screens/storysceneview.h"
#include "sound/tsound.h"
#include "data/prefsdb.h"
#include "tests/screens/screensfixture.h"
#include "tests/support/fillingdisk.h"

namespace
{

const char* const kDialogueStrings =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>short</Data></Cell><Cell><Data>Yes.</Data></Cell></Row>\n"
    "<Row><Cell><Data>long</Data></Cell><Cell><Data>Somebody walked through this station last night "
    "and left the lamp burning, the door open and a wet umbrella by the desk.</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

const char* const kFlow =
    "gTestFlow = {\n"
    "  { name = 'dia_empty', next = 'hog_next', table = { meet = 'met_inspector', sequence = {} } },\n"
    "  { name = 'dia_talk', next = 'hog_next', table = { meet = 'met_inspector', instruction = 'look_here',\n"
    "      sequence = {\n"
    "        { { type = 'text', img = 'short', x = 400, y = 120 }, { type = 'voice', img = 'audio/voice/v25.ogg' } },\n"
    "        { { img = 'pic', x = 600, y = 350 } },\n"
    "        { { type = 'voice', img = 'audio/voice/v3.ogg' }, { type = 'voice', img = 'audio/voice/v15.ogg' } },\n"
    "      } } },\n"
    "  { name = 'dia_motion', next = 'hog_next', table = { sequence = {\n"
    "        { { img = 'pic', x = 400, y = 300, action = 'fadein', delay = 1000, duration = 500 },\n"
    "          { type = 'text', img = 'short', x = 400, y = 100, action = 'fadein', delay = 1000, duration = 500 },\n"
    "          { img = 'pic', x = 400, y = 300, sx = 900, action = 'slideout', delay = 200, duration = 400 },\n"
    "          { img = 'pic', x = 100, y = 200, x2 = 700, y2 = 500, action = 'slide', delay = 0, duration = 800, flip = 1 },\n"
    "          { img = 'pic', x = 300, y = 300, action = 'fadein', delay = 0, duration = 0 } },\n"
    "        { { img = 'pic', x = 400, y = 300, sx = 0, action = 'slidein', delay = 0, duration = 120000 } },\n"
    "      } } },\n"
    "  { name = 'dia_many', next = 'hog_next', table = { sequence = { {\n"
    "        {img='a'},{img='b'},{img='c'},{img='d'},{img='e'},{img='f'},{img='g'},{img='h'},{img='i'},{img='j'},\n"
    "        {img='k'},{img='l'} } } } },\n"
    "  { name = 'dia_nosequence', next = 'hog_next', table = { meet = 'met_nobody' } },\n"
    "  { name = 'dia_wild', next = 'hog_next', table = { sequence = { n = 2147483648, {\n"
    "        { img = 'pic', x = 1e300, y = -1e300, sx = 0/0, x2 = 100000, y2 = -100001,\n"
    "          delay = 1e300, duration = -1e300, flip = 0/0 },\n"
    "        { img = 'pic', delay = 3600000, duration = 3600001 },\n"
    "        { img = 'pic', delay = -1, duration = 0, flip = -1e300 } } } } },\n"
    "}\n";

const char* const kScene =
    "MakeDialog{ StoryScene{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gTestFlow,\n"
    "  Bitmap{ name = 'backgroundimage', x = 0, y = 0, w = 800, h = 600 },\n"
    "  %VIEW%\n"
    "  Button{ name = 'continue', x = 0, y = 0, w = 800, h = 480 },\n"
    "  Button{ name = 'skip', x = 650, y = 20, w = 120, h = 40 } } }";

class DialogueTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        RegisterMinigamesWindowTypes();
        const std::filesystem::path sound = std::filesystem::path(QM_TEST_DATA) / "sound";
        Put("assets/audio/voice/v25.ogg", Read(sound / "tone_2s5_mono22.ogg"));
        Put("assets/audio/voice/v3.ogg", Read(sound / "tone_3s_mono44.ogg"));
        Put("assets/audio/voice/v15.ogg", Read(sound / "tone_1s5_stereo44.ogg"));
        Put("assets/scripts/minigameover.lua", "MakeDialog{ MiniGameOver{ name = 'over', x = 0, y = 0, w = 800, "
                                               "h = 600 } }");
        LinkSampleContent();
        Put("assets/strings.xml", kDialogueStrings);
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        Run(kFlow);
    }

    StoryScene* OpenScene(const char* level, bool withView = true)
    {
        mLevels->Launch(level);
        mChanger.mScripts.clear();
        std::string script = kScene;
        script.replace(script.find("%VIEW%"), 6,
                       withView ? "StorySceneView{ name = 'view', x = 0, y = 0, w = 800, h = 600 }," : "");
        mLayer = Open(script);
        TWindow* scene = mLayer->FindChild("basewindow", -1);
        EXPECT_TRUE(scene && scene->IsKindOf(StoryScene::ClassId)) << Log();
        mScene = static_cast<StoryScene*>(scene);
        MarkLog();
        return mScene;
    }
    // One tick of the scene's 16 ms animation task.
    void Tick(uint32_t ms = 16)
    {
        StepManualTime(ms);
        mScene->Update();
    }
    // One tick of the view's motions alone: the scene's step time does not
    // run out.
    void ViewTick(StorySceneView* view)
    {
        StepManualTime(16);
        mSettings->UpdateFrameTime();
        view->UpdateItems();
    }
    // Ticks until the view has shown that many steps; the game time it took.
    int TicksUntilStep(int steps, int most = 1000)
    {
        int ms = 0;
        while (mScene->GetView()->GetNextStep() < steps && ms < most * 16)
        {
            Tick();
            ms += 16;
        }
        return ms;
    }
    int Count(const std::string& text)
    {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text, mLogMark); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }

    TModalWindow* mLayer = nullptr;
    StoryScene* mScene = nullptr;
};

} // namespace

// No steps: the scene ends 500 ms of game time after its first update, once.
TEST_F(DialogueTest, EmptySequenceCompletesAbout500msAfterTheFirstUpdate)
{
    OpenScene("dia_empty");
    EXPECT_EQ(mProfile->GetInt("met_inspector"), 1);
    EXPECT_EQ(State("minigame_skip_bodytext"), "minigame_skip_general");
    Tick();
    int ms = 0;
    while (mChanger.mScripts.empty() && ms < 2000)
    {
        Tick();
        ms += 16;
    }
    EXPECT_EQ(ms, 512);
    EXPECT_EQ(mChanger.mScripts, (std::vector<std::string>{"scripts/hiddengame.lua"}));
    EXPECT_EQ(mProfile->GetInt("dia_empty"), 1);
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(Count("PROGRESS: Y"), 1);
    EXPECT_EQ(Count("PROGRESS: N"), 0);
    EXPECT_EQ(mChanger.mScripts.size(), 1u);
}

// A step with a 2.5 s voice lasts 3000 ms, one without 500 ms; two voices:
// the longer length counts, and only the second is heard.
TEST_F(DialogueTest, StepTimeIs500msPlusTheLongestVoice)
{
    TPlatform::SetSetting("voiceoveractive", "1");
    StoryScene* scene = OpenScene("dia_talk");
    ASSERT_TRUE(scene->GetView());
    Tick();
    EXPECT_EQ(scene->GetView()->GetNextStep(), 1);
    EXPECT_EQ(scene->GetCountdown(), 3000);
    EXPECT_EQ(TicksUntilStep(2), 3008); // 188 ticks: the first at or past 3000 ms
    EXPECT_EQ(scene->GetCountdown(), 500);
    std::shared_ptr<TSound> first = TSound::Get("audio/voice/v3.ogg", 1, 3);
    std::shared_ptr<TSound> second = TSound::Get("audio/voice/v15.ogg", 1, 3);
    EXPECT_EQ(TicksUntilStep(3), 512);
    EXPECT_EQ(scene->GetCountdown(), 3500);
    EXPECT_FALSE(first->Stop()) << "the first voice was cut off";
    EXPECT_TRUE(second->Stop()) << "the second voice plays";
    EXPECT_EQ(Count("PROGRESS: N"), 2);
}

// With voices off nothing is heard, and the steps wait as long.
TEST_F(DialogueTest, VoiceOffStillWaitsForTheVoice)
{
    TPlatform::SetSetting("voiceoveractive", "0");
    StoryScene* scene = OpenScene("dia_talk");
    Tick();
    EXPECT_EQ(scene->GetCountdown(), 3000);
    std::shared_ptr<TSound> voice = TSound::Get("audio/voice/v25.ogg", 1, 3);
    EXPECT_FALSE(voice->Stop());
}

// A continue 100 ms into a step shows the next at once and restarts the
// step time; after the last step the scene ends once.
TEST_F(DialogueTest, ContinueShowsTheNextStepAtOnce)
{
    StoryScene* scene = OpenScene("dia_talk");
    Tick();
    for (int i = 0; i < 6; ++i)
        Tick();
    Run("StorySceneOnBtnContinueClick()");
    EXPECT_EQ(scene->GetView()->GetNextStep(), 2);
    EXPECT_EQ(scene->GetCountdown(), 500);
    Run("StorySceneOnBtnContinueClick()");
    Run("StorySceneOnBtnContinueClick()");
    EXPECT_TRUE(scene->IsFinished());
    Run("StorySceneOnBtnContinueClick()");
    EXPECT_EQ(mChanger.mScripts.size(), 1u);
    EXPECT_EQ(Count("PROGRESS: Y"), 1);
    EXPECT_EQ(mProfile->GetInt("dia_talk"), 1);
}

// The game's saved game on a disk that fills.
class DialogueOnAFillingDiskTest : public DialogueTest
{
protected:
    FillingDisk mDisk;
};

// The story's skip, confirmed on the puzzles' result screen, marks the
// dialogue skipped (the later ones then skip at once) and the scene done in
// one commit: cut at every write in turn (the disk filling there, the run
// killed), the saved game holds both or neither, and the next start's skip,
// from what the disk holds, ends with both.
TEST_F(DialogueOnAFillingDiskTest, ASkipCutAtAnyWriteMarksTheDialogueSkippedAndDoneTogether)
{
    EXPECT_TRUE(FillingDisk::CutAtEveryWrite(
        20,
        [this](int cut)
        {
            if (cut >= 0)
            {
                mProfile->SetInt("dialog_skipped", -1, true);
                mProfile->SetInt("dia_talk", -1, true);
            }
            mDisk.RunKilled(-1, mSettings->GetPrefs(),
                            [&]
                            {
                                OpenScene("dia_talk");
                                Tick();
                                // The disk fills from the skip on.
                                if (cut >= 0)
                                    mDisk.Faults().FullAfter(cut);
                                Run("StorySceneOnBtnSkipClick()");
                                if (mManager->GetTopModal() != mLayer)
                                    Run("MiniGameOverOnBtnContinueClick()");
                                mManager->FlushClosedWindows();
                                Close(mLayer);
                            });
            TPrefsDB disk(false);
            const int user = GameCurrentUser();
            const bool skipped = disk.GetIntValue("dialog_skipped", -99, user) == 1;
            const bool done = disk.GetIntValue("dia_talk", -99, user) == 1;
            EXPECT_EQ(skipped, done);
            return done;
        }));
}

// The first skip asks; once confirmed, later skips go at once. "meet" is
// written by then, skip or not.
TEST_F(DialogueTest, FirstSkipAsksAndAConfirmedOneSkipsAtOnceLater)
{
    OpenScene("dia_talk");
    Tick();
    Run("StorySceneOnBtnSkipClick()");
    TModalWindow* top = mManager->GetTopModal();
    ASSERT_NE(top, mLayer) << "the confirmation opens in a layer of its own";
    EXPECT_EQ(State("minigame_skip"), "1");
    EXPECT_EQ(State("minigame_skip_bodytext"), "skip_story_confirmation");
    EXPECT_TRUE(mChanger.mScripts.empty());
    EXPECT_EQ(mProfile->GetInt("dialog_skipped"), -1);
    // The player confirms.
    Run("MiniGameOverOnBtnContinueClick()");
    mManager->FlushClosedWindows();
    EXPECT_EQ(mProfile->GetInt("dialog_skipped"), 1);
    EXPECT_EQ(mProfile->GetInt("dia_talk"), 1);
    EXPECT_EQ(mChanger.mScripts, (std::vector<std::string>{"scripts/hiddengame.lua"}));
    Close(mLayer);

    mProfile->SetInt("met_inspector", 0, true);
    StoryScene* scene = OpenScene("dia_empty");
    EXPECT_EQ(mProfile->GetInt("met_inspector"), 1);
    Run("StorySceneOnBtnSkipClick()");
    EXPECT_EQ(mManager->GetTopModal(), mLayer) << "no confirmation";
    EXPECT_EQ(mChanger.mScripts, (std::vector<std::string>{"scripts/hiddengame.lua"}));
    EXPECT_EQ(mProfile->GetInt("dia_empty"), 1);
    EXPECT_TRUE(scene->IsFinished());
}

// Without its view or its sequence the dialogue is left out with a log line
// and the flow goes on, without marking the level completed.
TEST_F(DialogueTest, ALevelMissingItsViewOrSequenceIsRefused)
{
    const struct
    {
        const char* level;
        bool view;
        const char* missing;
    } cases[] = {{"dia_talk", false, "\"view\""}, {"dia_nosequence", true, "\"sequence\""}};
    for (const auto& c : cases)
    {
        StoryScene* scene = OpenScene(c.level, c.view);
        EXPECT_TRUE(scene->IsRefused()) << c.level;
        Tick();
        Tick();
        EXPECT_NE(Log().find(std::string("has no ") + c.missing), std::string::npos) << c.level;
        EXPECT_EQ(mChanger.mScripts, (std::vector<std::string>{"scripts/hiddengame.lua"})) << c.level;
        EXPECT_EQ(mProfile->GetInt(c.level), -1) << c.level;
        Close(mLayer);
    }
}

// ---------------------------------------------------------------------------
// The view

// A one-line text gets the narrowest whole tiles that keep it on one line;
// three lines at 256 px give 8 columns and 2 rows.
TEST_F(DialogueTest, TextBubbleFitsTheText)
{
    auto lines = [](const char* text, int width)
    { return SpeechBubble::CountTextLines(text, width, 320, 0, "fonts/dialogfont.mvec", 16); };
    int columns = 0;
    int rows = 0;
    StorySceneView::FitTextBubble("Yes, inspector.", &columns, &rows);
    EXPECT_EQ(rows, 1);
    EXPECT_LT(columns, 8);
    EXPECT_EQ(lines("Yes, inspector.", 32 * columns), 1);
    EXPECT_GT(lines("Yes, inspector.", 32 * (columns - 1)), 1);

    const char* three = "Somebody walked through this station last night and left the lamp burning, "
                        "the door open and an umbrella by the desk.";
    ASSERT_EQ(lines(three, 256), 3);
    StorySceneView::FitTextBubble(three, &columns, &rows);
    EXPECT_EQ(columns, 8);
    EXPECT_EQ(rows, 2);
}

// The layers, the reduced HUD and the first step's items in their slots.
TEST_F(DialogueTest, ViewBuildsItsLayersAndTheReducedHud)
{
    StoryScene* scene = OpenScene("dia_talk");
    StorySceneView* view = scene->GetView();
    ASSERT_TRUE(view && view->GetOverlay());
    EXPECT_EQ(view->GetBackdrop(), nullptr);
    EXPECT_FLOAT_EQ(view->GetOverlay()->GetSpec().mAlpha, 0.5f);
    EXPECT_EQ(view->GetOverlay()->GetLayer(), 1);
    GameHud* hud = view->GetHud();
    EXPECT_EQ(hud->GetButton(GameHud::kButtonList)->GetState(), HudButton::kHidden);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonMenu)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonRecap)->GetState(), HudButton::kDisabled);
    EXPECT_FALSE(hud->GetPortrait()->IsVisible());
    EXPECT_TRUE(mLayer->FindChild("skip", -1)->IsShown());
    Tick();
    std::shared_ptr<TSprite> bubble = view->GetSlot(0) ? view->GetSlot(0)->shared_from_this() : nullptr;
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->GetLayer(), 3);
    EXPECT_EQ(view->GetSlot(0)->GetText(), TString("Yes."));
    EXPECT_TRUE(view->GetSlot(0)->IsTextComplete());
    Tick(16);
    ASSERT_TRUE(scene->GetView());
    Run("StorySceneOnBtnContinueClick()");
    EXPECT_EQ(view->GetSlot(0)->GetLayer(), 2);
    // A picture shows neither the bubble's tiles nor their shadows.
    for (const auto& tile : view->GetSlot(0)->GetContainer()->GetChildren())
        EXPECT_FALSE(tile->IsVisible());
    EXPECT_EQ(bubble->GetParent(), nullptr) << "the last step's bubble is gone";
}

// The motions: a fade-in picture hidden until its delay, then following the
// fraction and keeping the last one; a text item visible at once, dropping to
// 0 at its delay; slideout and slide; a zero duration complete at once.
TEST_F(DialogueTest, ItemsMoveAndFadeByDelayAndDuration)
{
    StoryScene* scene = OpenScene("dia_motion");
    StorySceneView* view = scene->GetView();
    Tick();
    SpeechBubble* picture = view->GetSlot(0);
    SpeechBubble* text = view->GetSlot(1);
    SpeechBubble* slideout = view->GetSlot(2);
    SpeechBubble* slide = view->GetSlot(3);
    SpeechBubble* instant = view->GetSlot(4);
    ASSERT_TRUE(picture && text && slideout && slide && instant);
    EXPECT_FALSE(picture->IsVisible());
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FLOAT_EQ(slideout->GetSpec().mMatrix[2].x, 900.0f);
    EXPECT_FLOAT_EQ(slide->GetSpec().mMatrix[2].x, 700.0f);
    EXPECT_FLOAT_EQ(slide->GetSpec().mMatrix[2].y, 200.0f);
    EXPECT_TRUE(slide->GetSpec().mFlags & TDrawSpec::kFlipX);
    // Ticks of 16 ms: elapsed 0, 16, 32, ... when each update runs.
    float lastAlpha = -1;
    for (int elapsed = 0; elapsed <= 1600; elapsed += 16)
    {
        if (elapsed == 16)
        {
            EXPECT_FLOAT_EQ(instant->GetSpec().mAlpha, 1.0f) << "zero duration";
            EXPECT_TRUE(instant->IsVisible());
        }
        if (elapsed == 400 + 16)
        {
            EXPECT_NEAR(slideout->GetSpec().mMatrix[2].x, 900.0f - 500.0f * (400 - 200) / 400.0f, 0.01f);
        }
        if (elapsed == 992 + 16)
        {
            EXPECT_FALSE(picture->IsVisible());
            EXPECT_FLOAT_EQ(text->GetSpec().mAlpha, 1.0f);
        }
        if (elapsed == 1008 + 16)
        {
            EXPECT_TRUE(picture->IsVisible());
            EXPECT_FLOAT_EQ(picture->GetSpec().mAlpha, 8.0f / 500.0f);
            EXPECT_FLOAT_EQ(text->GetSpec().mAlpha, 8.0f / 500.0f);
        }
        if (elapsed == 1504 + 16)
            lastAlpha = picture->GetSpec().mAlpha;
        ViewTick(view);
    }
    // The last tick inside the window was at 1488: the alpha stays there.
    EXPECT_FLOAT_EQ(lastAlpha, 488.0f / 500.0f);
    EXPECT_FLOAT_EQ(picture->GetSpec().mAlpha, 488.0f / 500.0f);
    EXPECT_FLOAT_EQ(slideout->GetSpec().mMatrix[2].x, 400.0f);
    EXPECT_FLOAT_EQ(slide->GetSpec().mMatrix[2].x, 100.0f);
    // A tick fell on 800, the end of the slide: it arrived.
    EXPECT_FLOAT_EQ(slide->GetSpec().mMatrix[2].y, 200.0f);
}

// After 60 s on one step a running motion stops where it is.
TEST_F(DialogueTest, MotionsFreezeAfterSixtySeconds)
{
    StoryScene* scene = OpenScene("dia_motion");
    StorySceneView* view = scene->GetView();
    Tick();
    Run("StorySceneOnBtnContinueClick()");
    SpeechBubble* sliding = view->GetSlot(0);
    ASSERT_TRUE(sliding);
    // The scene's step time would end the step: the view alone is ticked.
    float atFreeze = 0;
    for (int i = 0; i < 4000; ++i)
    {
        ViewTick(view);
        if (view->GetElapsed() > 60000 && atFreeze == 0)
            atFreeze = sliding->GetSpec().mMatrix[2].x;
    }
    EXPECT_GT(atFreeze, 190.0f);
    EXPECT_LT(atFreeze, 210.0f);
    EXPECT_FLOAT_EQ(sliding->GetSpec().mMatrix[2].x, atFreeze);
}

// A step holds ten items: the rest are left out with a log line.
TEST_F(DialogueTest, AStepKeepsItsFirstTenItems)
{
    StoryScene* scene = OpenScene("dia_many");
    (void)scene;
    EXPECT_NE(Log().find("step 1 has 12 items; the first 10 are shown"), std::string::npos);
    ASSERT_EQ(scene->GetView()->GetStepCount(), 1);
    ASSERT_EQ(scene->GetView()->GetStep(0).size(), 10u);
    EXPECT_EQ(scene->GetView()->GetStep(0)[9].name, TString("j"));
    Tick();
    EXPECT_TRUE(scene->GetView()->GetSlot(9));
}

// The level table's numbers reach the scene held: positions within the
// content limit (a NaN gives 0), times within an hour and not below 0, a
// flag at the end of int, and a sequence that claims 2^31 steps read as the
// list limit, with a log line naming the level and the key.
TEST_F(DialogueTest, TheLevelTablesNumbersAreHeld)
{
    StoryScene* scene = OpenScene("dia_wild");
    ASSERT_TRUE(scene && scene->GetView());
    StorySceneView* view = scene->GetView();
    ASSERT_EQ(view->GetStepCount(), kContentListLimit);
    EXPECT_NE(Log().find("dia_wild: \"sequence\" lists"), std::string::npos);
    const StorySceneView::Step& step = view->GetStep(0);
    ASSERT_EQ(step.size(), 3u);
    const struct
    {
        float x, y, sx, x2, y2;
        int delay, duration, flip;
    } cases[] = {
        {100000, -100000, 0, 100000, -100000, 3600000, 0, 0},
        {0, 0, 0, 0, 0, 3600000, 3600000, 0},
        {0, 0, 0, 0, 0, 0, 0, INT_MIN},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const StorySceneView::Item& item = step[i];
        const auto& c = cases[i];
        EXPECT_EQ(item.x, c.x) << i;
        EXPECT_EQ(item.y, c.y) << i;
        EXPECT_EQ(item.sx, c.sx) << i;
        EXPECT_EQ(item.x2, c.x2) << i;
        EXPECT_EQ(item.y2, c.y2) << i;
        EXPECT_EQ(item.delay, c.delay) << i;
        EXPECT_EQ(item.duration, c.duration) << i;
        EXPECT_EQ(item.flip, c.flip) << i;
    }
    // The held times run as any others do.
    for (int i = 0; i < 10; ++i)
        Tick();
}
