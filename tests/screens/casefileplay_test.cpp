// The case file as the player reaches it: from the town map's HUD, through a
// character's dossier and back, with every event going through the game's
// event loop.
#include <gtest/gtest.h>

#include "game/screens/map.h"
#include "game/screens/profile.h"
#include "game/screens/recap.h"
#include "game/screens/recapview.h"
#include "tests/screens/menufixture.h"

namespace
{

class CaseFilePlayTest : public MenuTest
{
protected:
    template <class T> T* Top(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && window->IsKindOf(T::ClassId) ? static_cast<T*>(window) : nullptr;
    }
    // Enough frames for posted messages and closed layers to be dealt with.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            Tick();
    }
};

} // namespace

TEST_F(CaseFilePlayTest, TheMapOpensTheCaseFileWhichOpensADossierAndReturns)
{
    // In chapter 2, the first chapter finished: the editor and Terry are met.
    mProfile->SetCurrentChapter(2);
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    mLevels->Launch("map_city01");
    EndTransition();
    TModalWindow* mapLayer = mManager->GetTopModal();
    ASSERT_TRUE(Top<Map>("basewindow")) << Log();

    ClickAt(678, 555);
    Settle();
    Recap* recap = Top<Recap>("recap");
    ASSERT_TRUE(recap) << Log();
    EXPECT_EQ(State("recap"), "1");
    ASSERT_EQ(recap->GetView()->GetShownChapter(), 2);
    ASSERT_EQ(recap->GetView()->GetProfileCount(), 2);
    TModalWindow* caseLayer = mManager->GetTopModal();

    // The arrows turn the pages; the page shown still takes clicks.
    ClickAt(200, 36);
    Settle();
    EXPECT_EQ(recap->GetView()->GetShownChapter(), 1);
    ClickAt(614, 36);
    Settle();
    EXPECT_EQ(recap->GetView()->GetShownChapter(), 2);

    // Terry, the second of the people. The pointer leaving the arrow is one
    // move of its own.
    Send(kEventMouseMove, 0, 690, 170);
    ClickAt(695, 172);
    Settle();
    EXPECT_EQ(State("recapprofile_id"), "terry");
    ProfileView* dossiers = Top<ProfileView>("view");
    ASSERT_TRUE(dossiers) << Log();
    EXPECT_EQ(dossiers->GetSelected(), 1);

    // Back, then Continue: the case file, then the map again.
    ClickAt(204, 538);
    Settle();
    EXPECT_EQ(mManager->GetTopModal(), caseLayer);
    ClickAt(706, 34);
    Settle();
    EXPECT_EQ(mManager->GetTopModal(), mapLayer);
    EXPECT_EQ(State("recap"), "0");
    EXPECT_EQ(Current(), "map_city01");
}
