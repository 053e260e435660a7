/*
 * Drives the tutorial popup as a player would: a Lua layout is opened as a modal dialog, a button
 * is clicked, and the answer is read back from the game state. Open writes the layout to disk and
 * runs the main loop's script, so the popup can be found as soon as it returns. Two small tests
 * use a bare inline layout; the sample game's real layout is used where the header and body texts
 * matter.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/tutorialpopup.h"
#include "tests/game/tutorialfixture.h"
#include "ui/ttext.h"
#include "ui/twindowmanager.h"

namespace
{

using TutorialPopupTest = ScriptedTutorialTest;

// Answer finds the buttons by the names 'Yes' and 'No' and clicks the middle of their global
// rectangles, so positions may change but names may not.
const char kPlainLayout[] = "MakeDialog{ TutorialPopup{ name = 'popup', x = 100, y = 100, w = 300, h = 200,\n"
                            "  Button{ name = 'Yes', x = 20, y = 150, w = 80, h = 30, close = true,\n"
                            "          command = function() TutorialPopupOnBtnYesClick() end },\n"
                            "  Button{ name = 'No', x = 200, y = 150, w = 80, h = 30, close = true,\n"
                            "          command = function() TutorialPopupOnBtnNoClick() end } } }\n";

TEST_F(TutorialPopupTest, ClickingYesSetsTheYesFlag)
{
    Open(kPlainLayout);
    // The dialog sits on one entry already in the stack: 2 while it is open, and 1 at the end
    // shows that the click closed it.
    ASSERT_EQ(mManager->GetModalStack().size(), 2u);
    TWindow* popup = Find("popup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->IsKindOf(TutorialPopup::ClassId));
    EXPECT_STREQ(popup->GetClassName(), "TutorialPopup");
    Answer("Yes");
    EXPECT_EQ(State("tut_popup_yes"), "1");
    // Compared with "1" rather than with an empty text, so a flag that was never set and one
    // holding another value both pass.
    EXPECT_NE(State("tut_popup_no"), "1");
    EXPECT_EQ(mManager->GetModalStack().size(), 1u);
}

TEST_F(TutorialPopupTest, ClickingNoSetsTheNoFlag)
{
    Open(kPlainLayout);
    Answer("No");
    EXPECT_EQ(State("tut_popup_no"), "1");
    EXPECT_NE(State("tut_popup_yes"), "1");
}

TEST_F(TutorialPopupTest, WhileOpenItKeepsTheFrameTimeCurrent)
{
    Open(kPlainLayout);
    Step(16);
    StepManualTime(40);
    mPlatform->GetTaskList().Update(0);
    Send(kEventIdle);
    // The popup's 16 ms task measured the frame; nothing else did.
    EXPECT_GT(mSettings->GetFrameTime(true), 0u);
    // The clock moved 16 ms and then 40 ms; a measurement spanning both steps would give 56 and
    // fail here.
    EXPECT_LE(mSettings->GetFrameTime(true), 40u);
}

// The sample game's layout: its header and body show the labels the game
// state names; an empty name keeps the layout's own text.
class SampleTutorialPopupTest : public TutorialPopupTest
{
protected:
    std::string SampleLayout()
    {
        // Read from the source tree, not the scratch assets; Open then writes it there under its
        // own script name.
        std::ifstream in(std::string(QM_SOURCE_DIR) + "/assets/scripts/tutorialpopup.lua", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Text(const char* name)
    {
        TWindow* window = Find(name);
        // A missing window or one of another type yields a marker text, so the comparison fails
        // readably instead of casting wrongly.
        return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window)->GetText().CStr()
                                                          : "<no text window>";
    }
};

TEST_F(SampleTutorialPopupTest, HeaderAndBodyShowTheNamedLabelsAndYesAnswers)
{
    // Set before Open, because the script that builds the popup already runs inside it.
    TGameState::Get()->SetState("tutorial_popup_header", "pop_header");
    TGameState::Get()->SetState("tutorial_popup_body", "pop_body");
    Open(SampleLayout());
    EXPECT_EQ(Text("header"), "A lesson");
    EXPECT_EQ(Text("bodytext"), "Shall we?");
    Answer("Yes");
    EXPECT_EQ(State("tut_popup_yes"), "1");
    EXPECT_NE(State("tut_popup_no"), "1");
}

TEST_F(SampleTutorialPopupTest, AnEmptyHeaderKeepsTheLayoutsText)
{
    TGameState::Get()->SetState("tutorial_popup_header", "");
    TGameState::Get()->SetState("tutorial_popup_body", "pop_body");
    Open(SampleLayout());
    // "A tip" is what the fixture's string table holds for tut_popup_title.
    EXPECT_EQ(Text("header"), "A tip");
    EXPECT_EQ(Text("bodytext"), "Shall we?");
    Answer("No");
    EXPECT_EQ(State("tut_popup_no"), "1");
}

} // namespace
