/*
 * Launches a level, opens a one-view layout over it and advances time by hand, checking when the
 * level's thought bubble shows and goes, or that it stays unattached.
 */
#include <gtest/gtest.h>

#include "game/framework/feedback.h"
#include "game/framework/sampletutorialview.h"
#include "game/framework/speechbubble.h"
#include "tests/game/tutorialfixture.h"

namespace
{

using SampleTutorialViewTest = ScriptedTutorialTest;

const char kLayout[] = "MakeDialog{ SampleTutorialView{ name = 'tutorial', x = 0, y = 0, w = 800, h = 600,\n"
                       "  thoughtx = 300, thoughty = 120 } }\n";

TEST_F(SampleTutorialViewTest, TheLevelsThoughtAppearsAndFades)
{
    // Launched before the layout opens, because the thought's text is expected at once, before any
    // frame has run.
    mLevels->Launch("hog_Sample");
    Open(kLayout);
    auto* view = static_cast<SampleTutorialView*>(Find("tutorial"));
    ASSERT_TRUE(view && view->IsKindOf(SampleTutorialView::ClassId));
    SpeechBubble* thought = view->GetOverlay()->GetThoughtBubble().get();
    EXPECT_STREQ(thought->GetText().CStr(), "Where is it?");
    int x = 0, y = 0;
    thought->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 120);
    // The frame time is kept by the level controller; here the test keeps it.
    Frame(16);
    Step(16);
    EXPECT_EQ(thought->GetSpec().mAlpha, 1.0f);
    // 2500 ms of showing, then a fade of one frame.
    for (int i = 0; i < 3; ++i)
    {
        // The second pass stays below 2500 ms and the third exceeds it, yet the bubble is still
        // visible until one more step ends the fade.
        Frame(1000);
        Step(16);
    }
    EXPECT_TRUE(thought->IsVisible());
    Frame(16);
    Step(16);
    EXPECT_FALSE(thought->IsVisible());
}

TEST_F(SampleTutorialViewTest, ALevelWithoutAThoughtShowsNone)
{
    mLevels->Launch("hog_other");
    Open(kLayout);
    auto* view = static_cast<SampleTutorialView*>(Find("tutorial"));
    ASSERT_TRUE(view);
    // The bubble object exists even without a thought, so its missing parent is what shows it is
    // not on screen.
    EXPECT_FALSE(view->GetOverlay()->GetThoughtBubble()->GetParent());
}

} // namespace
