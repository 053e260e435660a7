// The sample chapter's study played through the game's loop, as the player
// plays it: the game's own scripts over its content, every event through the
// game's event loop, the engine clock stepped by hand. The study is opened
// as Play opens it, and played up to its last object found.
#pragma once

#include <memory>
#include <vector>

#include "app/tgamestate.h"
#include "game/framework/gamehud.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenview.h"
#include "tests/game/gameloopfixture.h"

inline constexpr char kStudy[] = "hog_ginjointalley01";

class StudyPlayTest : public GameLoopTest
{
public:
    // The study, started or continued as the main menu's Continue does.
    HiddenView* PlayStudy()
    {
        mLevels->Launch(kStudy);
        EndTransition();
        EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), kStudy);
        HiddenView* view = StudyView();
        EXPECT_TRUE(view) << Log();
        return view;
    }
    // The open study's view, under the lessons' popups that lie above it.
    HiddenView* StudyView() { return FindOnLayers<HiddenView>("view"); }
    HiddenGame* Game() { return FindOnLayers<HiddenGame>("basewindow"); }
    // A lesson stops the scene until it is clicked away, on the HUD's bare
    // panel, where the click is no miss.
    void Frame(HiddenView& view)
    {
        ClickLessonAway(view);
        Tick();
    }
    void ClickLessonAway(HiddenView& view)
    {
        if (view.GetMode() == HiddenView::kModeTutorialPause)
        {
            Send(kEventLeftDown, 0, 180, 586);
            Send(kEventLeftUp, 0, 180, 586);
        }
    }
    // A fresh study played up to its last object: what the list shows
    // found, a round at a time, the list crossing it off and showing the
    // next entries; the chains having charged the HUD's reserve and a
    // battery spent. Then that object found. The scene's score is 3000 for
    // each of the 17 finds, with no hint and no miss.
    void FindTheLastObject(HiddenView& view)
    {
        const auto& objects = view.GetObjects();
        HiddenList* list = Game()->GetList();
        std::shared_ptr<HiddenObject> last;
        for (int round = 0; round < 40 && !last; ++round)
        {
            std::vector<std::shared_ptr<HiddenObject>> shown;
            int left = 0;
            for (const std::shared_ptr<HiddenObject>& object : objects)
            {
                if (object->IsDone())
                    continue;
                ++left;
                // The box is opened with its key, as the items lesson shows.
                const int state = object->GetState();
                if (state == HiddenObject::kStatePuzzle ||
                    (state == HiddenObject::kStateListed && list->IsActiveItemName(object->GetName())))
                    shown.push_back(object);
            }
            if (left == 1 && shown.size() == 1)
            {
                last = shown.front();
                break;
            }
            // Everything left shown: one object of the list waits for the end.
            std::shared_ptr<HiddenObject> keep;
            for (const std::shared_ptr<HiddenObject>& object : shown)
                if (!keep && shown.size() == static_cast<size_t>(left) &&
                    object->GetState() == HiddenObject::kStateListed)
                    keep = object;
            for (const std::shared_ptr<HiddenObject>& object : shown)
            {
                if (object == keep)
                    continue;
                const bool puzzle = object->GetState() == HiddenObject::kStatePuzzle;
                object->SetState(HiddenObject::kStateDone);
                if (puzzle)
                    view.SolvePuzzle(object->GetIndex());
            }
            for (int i = 0; i < 100; ++i)
                Frame(view);
        }
        ASSERT_TRUE(last);
        for (int i = 0; i < 400 && view.GetMode() != HiddenView::kModeSearch; ++i)
            Frame(view);
        ASSERT_EQ(view.GetMode(), HiddenView::kModeSearch);
        view.GetHud()->SetPowerReserve(kReserve / 1000.0f);
        view.GetHud()->SetBatteryCount(kBatteries);
        // Its found animation starts, as at the player's click.
        last->MarkFound();
        ASSERT_EQ(last->GetState(), HiddenObject::kStateFound);
        TGameState::Get()->SetState("num_found", "17");
        TGameState::Get()->SetState("hintused", "0");
        TGameState::Get()->SetState("num_missclick", "0");
    }
    static constexpr int kReserve = 1245;
    static constexpr int kBatteries = 2;
    static constexpr int kScore = 17 * 3000;
};
