// The mini-games' tutorial overlays: one class per game on the Feedback base,
// the assembly game's overlay timed at twice the frame time, and the torn
// picture's overlay above everything its view shows.
#include <gtest/gtest.h>

#include "game/minigames/minigamefeedback.h"
#include "tests/game/tutorialfixture.h"

namespace
{

// Drives the overlays through their makers and a clock stepped by hand. A table of rows pairs each
// class's maker with its name, class id and layer, and the first test checks every row against the
// others. The timing test relies on Play, which steps the clock and then updates only the overlay
// it is given, so two overlays can be compared over equal spans of play. The last test puts an
// overlay among plain sprites and looks at the order of the children.
class MiniGameFeedbackTest : public TutorialTest
{
protected:
    // Frames of 16 ms of game time up to `ms`, each ticking the overlay.
    void Play(Feedback& overlay, int ms)
    {
        // The length rounds up to whole frames: 4992 gives exactly 312, while 20 would give two,
        // or 32 ms.
        for (int t = 0; t < ms; t += 16)
        {
            Frame(16);
            overlay.Update();
        }
    }
};

struct Kind
{
    const char* name;
    std::shared_ptr<Feedback> (*create)(int);
    TClassId id;
    int layer;
};

// Gives the makers one signature, so that a single table can hold them all as plain function
// pointers.
template <class T> std::shared_ptr<Feedback> Make(int layer)
{
    return T::Create(layer);
}

const Kind kKinds[] = {
    {"EquipmentFeedback", &Make<EquipmentFeedback>, EquipmentFeedback::ClassId,
     MiniGameFeedbackLayer::kEquipment},
    {"HeadlineFeedback", &Make<HeadlineFeedback>, HeadlineFeedback::ClassId,
     MiniGameFeedbackLayer::kHeadline},
    {"LineFeedback", &Make<LineFeedback>, LineFeedback::ClassId, MiniGameFeedbackLayer::kLine},
    {"PhotoExposeFeedback", &Make<PhotoExposeFeedback>, PhotoExposeFeedback::ClassId,
     MiniGameFeedbackLayer::kPhotoExpose},
    {"PhotoPourFeedback", &Make<PhotoPourFeedback>, PhotoPourFeedback::ClassId,
     MiniGameFeedbackLayer::kPhotoPour},
    {"PhotoShakeFeedback", &Make<PhotoShakeFeedback>, PhotoShakeFeedback::ClassId,
     MiniGameFeedbackLayer::kPhotoShake},
    {"TornPictureFeedback", &Make<TornPictureFeedback>, TornPictureFeedback::ClassId,
     MiniGameFeedbackLayer::kTornPicture},
    {"WordSearchFeedback", &Make<WordSearchFeedback>, WordSearchFeedback::ClassId,
     MiniGameFeedbackLayer::kWordSearch},
    {"WriteFeedback", &Make<WriteFeedback>, WriteFeedback::ClassId, MiniGameFeedbackLayer::kWrite},
};

TEST_F(MiniGameFeedbackTest, EachOverlayIsItsOwnKindOfFeedbackOnItsLayer)
{
    // Plain numbers, so that a changed layer constant shows up here. They follow the order of
    // kKinds and share its index, so a new row there needs an entry here.
    const int layers[] = {100, 100, 100, 101, 100, 100, 2147483647, 4, 2};
    for (size_t i = 0; i < std::size(kKinds); ++i)
    {
        const Kind& kind = kKinds[i];
        std::shared_ptr<Feedback> overlay = kind.create(kind.layer);
        EXPECT_STREQ(overlay->GetClassName(), kind.name);
        EXPECT_EQ(overlay->GetLayer(), layers[i]) << kind.name;
        EXPECT_TRUE(overlay->IsKindOf(kind.id)) << kind.name;
        EXPECT_TRUE(overlay->IsKindOf(Feedback::ClassId)) << kind.name;
        EXPECT_TRUE(overlay->IsKindOf(TSprite::ClassId)) << kind.name;
        // Rows are told apart by address; no overlay may pass as another game's kind.
        for (const Kind& other : kKinds)
            if (&other != &kind)
            {
                EXPECT_FALSE(overlay->IsKindOf(other.id)) << kind.name << " as " << other.name;
            }
        // The maker hands out the overlay's own shared pointer.
        EXPECT_EQ(overlay->shared_from_this(), overlay);
    }
}

TEST_F(MiniGameFeedbackTest, AssemblyOverlayTimedEntryComesDueAtHalfItsTime)
{
    std::shared_ptr<Feedback> equipment = EquipmentFeedback::Create(MiniGameFeedbackLayer::kEquipment);
    std::shared_ptr<Feedback> line = LineFeedback::Create(MiniGameFeedbackLayer::kLine);
    for (const auto& overlay : {equipment, line})
        overlay->Start(0, false);
    // 312 frames of 16 ms, counted twice, make 9984, just short of the 10000 the entry waits for.
    Play(*equipment, 4992);
    Play(*line, 4992);
    equipment->TryStep("short", 0, 10000, "", 0, true);
    EXPECT_EQ(equipment->GetSentinel(0), 0);
    EXPECT_EQ(equipment->GetPlayTime(), 9984);

    // One more frame adds 32 and takes the count to 10016, so the next TryStep finds the entry
    // due.
    Play(*equipment, 16);
    Play(*line, 16);
    EXPECT_EQ(equipment->GetPlayTime(), 10016);
    equipment->TryStep("short", 0, 10000, "", 0, true);
    EXPECT_EQ(equipment->GetSentinel(0), 1);
    EXPECT_EQ(equipment->GetHistoryCount(), 1);
    // The other overlays keep the frame time.
    EXPECT_EQ(line->GetPlayTime(), 5008);
    line->TryStep("short", 0, 10000, "", 0, true);
    EXPECT_EQ(line->GetSentinel(0), 0);

    // Paused, neither count runs.
    mSettings->framePaused = true;
    Play(*equipment, 160);
    EXPECT_EQ(equipment->GetPlayTime(), 10016);
}

TEST_F(MiniGameFeedbackTest, TornPictureOverlayDrawsAboveEveryOtherSpriteOfItsView)
{
    std::shared_ptr<TSprite> root = TSprite::Create(0);
    // One layer below the overlay's, which is the largest int. The sprites added after the overlay
    // must still be sorted in front of it.
    root->AddChild(TSprite::Create(2147483646));
    std::shared_ptr<Feedback> overlay = TornPictureFeedback::Create(MiniGameFeedbackLayer::kTornPicture);
    root->AddChild(overlay);
    root->AddChild(TSprite::Create(1000));
    root->AddChild(TSprite::Create(0));
    EXPECT_EQ(root->GetChildren().back(), overlay);
}

} // namespace
