// The character dossiers as "scripts/profile.lua" builds them: which tabs and
// facts the chapters finished unlock, the tab grid, the first dossier shown,
// and the paging of a long dossier.
#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/hudbutton.h"
#include "game/framework/windowtypes.h"
#include "game/screens/casefiletables.h"
#include "game/screens/profile.h"
#include "tests/screens/screensfixture.h"
#include "ui/ttextsprite.h"

namespace
{

class ProfileTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseSampleFiles({"scripts", "strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        RegisterWindowTypes();
    }

    // The player is in the chapter; `done` says whether it is finished.
    ProfileView* OpenDossiers(int chapter, bool done, const char* id = "")
    {
        mProfile->SetCurrentChapter(chapter);
        mProfile->SetInt(TString("chapter_done_") + std::to_string(chapter).c_str(), done ? 1 : 0, true);
        TGameState::Get()->SetState("recapprofile_id", id);
        auto* layer = new TModalWindow;
        mManager->RunWindowScript(layer, "scripts/profile.lua");
        mManager->PushModal(layer);
        return Found(layer);
    }
    static ProfileView* Found(TWindow* layer)
    {
        TWindow* view = layer->FindChild("view", -1);
        return view && view->IsKindOf(ProfileView::ClassId) ? static_cast<ProfileView*>(view) : nullptr;
    }
    bool Shown(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && (window->GetFlags() & kWindowShown);
    }
    static std::string Ids(ProfileView* view)
    {
        std::string ids;
        for (int i = 0; i < view->GetDossierCount(); ++i)
            ids += std::string(view->GetDossier(i).id.CStr()) + " ";
        return ids;
    }
    static std::string Line(ProfileView* view, int k) { return view->GetLine(k)->GetText().CStr(); }
};

} // namespace

// In chapter 3, not finished: two chapters count. The editor's dossier has
// his name, age and job and the facts of chapters 1 and 2.
TEST_F(ProfileTest, AnUnfinishedChapterDoesNotCount)
{
    ProfileView* view = OpenDossiers(3, false);
    ASSERT_TRUE(view) << Log();
    EXPECT_EQ(view->GetChaptersDone(), 2);
    EXPECT_EQ(Ids(view), "editor terry mayor united ");
    EXPECT_EQ(view->GetSelected(), 0);
    EXPECT_EQ(view->GetDossier(0).tab->GetState(), HudButton::kPressed);
    const ProfileView::Dossier& editor = view->GetDossier(0);
    EXPECT_EQ(editor.lineCount, 6);
    const char* expected[] = {"Gerald Whitcombe",
                              "Age: 58",
                              "Editor of the Evening Courier",
                              "Hired Tavelin after her first story.",
                              "Keeps a bottle in the second drawer.",
                              "Wants the charity story on the front page.",
                              "",
                              "",
                              "",
                              ""};
    for (int k = 0; k < ProfileView::kLinesPerPage; ++k)
        EXPECT_EQ(Line(view, k), expected[k]) << k;
    EXPECT_TRUE(view->GetPortrait()->IsVisible());
    EXPECT_EQ(view->GetPortrait()->GetTexture(), editor.portrait);
    EXPECT_FALSE(Shown("buttonleft"));
    EXPECT_FALSE(Shown("buttonright"));
}

// The tabs keep the table's order: laslo opens with boxer but comes after
// the women and the director.
TEST_F(ProfileTest, TabsFollowTheTablesOrder)
{
    const struct
    {
        int done;
        const char* ids;
    } cases[] = {
        {0, ""},
        {1, "editor terry "},
        {3, "editor terry mayor united boxer laslo "},
        {4, "editor terry mayor united boxer velmora tara laslo "},
        {6, "editor terry mayor united boxer velmora tara director laslo ginger chief "},
    };
    for (const auto& c : cases)
    {
        ProfileView* view = OpenDossiers(c.done, true);
        ASSERT_TRUE(view);
        EXPECT_EQ(Ids(view), c.ids) << c.done;
    }
    // With none, no text and no page button.
    ProfileView* none = OpenDossiers(0, false);
    EXPECT_EQ(Line(none, 0), "");
    EXPECT_FALSE(Shown("buttonleft"));
    EXPECT_FALSE(Shown("buttonright"));
}

TEST_F(ProfileTest, TheRequestedCharacterIsShownFirstWhenUnlocked)
{
    ProfileView* view = OpenDossiers(6, true, "chief");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetSelected(), 10);
    EXPECT_EQ(view->GetDossier(10).tab->GetState(), HudButton::kPressed);
    int x = 0, y = 0;
    view->GetDossier(10).tab->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 430);
    view->GetDossier(3).tab->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 230);

    view = OpenDossiers(5, true, "chief");
    EXPECT_EQ(view->GetSelected(), 0);
}

// Fifteen lines make two pages: the portrait only on the first, the rest of
// the lines and five empty ones on the second. Ten lines make one page.
TEST_F(ProfileTest, ALongDossierHasTwoPages)
{
    ProfileView* view = OpenDossiers(11, true, "terry");
    ASSERT_TRUE(view);
    const ProfileView::Dossier& terry = view->GetDossier(view->GetSelected());
    ASSERT_EQ(terry.id, TString("terry"));
    EXPECT_EQ(terry.lineCount, 15);
    EXPECT_EQ(terry.pageCount, 2);
    EXPECT_TRUE(view->GetPortrait()->IsVisible());
    EXPECT_FALSE(Shown("buttonleft"));
    EXPECT_TRUE(Shown("buttonright"));

    Run("ProfileViewOnBtnRightClick()");
    EXPECT_EQ(terry.page, 1);
    EXPECT_FALSE(view->GetPortrait()->IsVisible());
    EXPECT_EQ(Line(view, 0), "Hid a roll of film in the subway.");
    EXPECT_EQ(Line(view, 4), "Kept the stack of photographs safe.");
    for (int k = 5; k < ProfileView::kLinesPerPage; ++k)
        EXPECT_EQ(Line(view, k), "") << k;
    EXPECT_TRUE(Shown("buttonleft"));
    EXPECT_FALSE(Shown("buttonright"));
    Run("ProfileViewOnBtnRightClick()");
    EXPECT_EQ(terry.page, 1);

    // Another dossier starts at its own first page; terry's keeps its page.
    view->ShowDossier(8);
    const ProfileView::Dossier& laslo = view->GetDossier(8);
    ASSERT_EQ(laslo.id, TString("laslo"));
    EXPECT_EQ(laslo.lineCount, 10);
    EXPECT_EQ(laslo.pageCount, 1);
    EXPECT_FALSE(Shown("buttonleft"));
    EXPECT_FALSE(Shown("buttonright"));
    Run("ProfileViewOnBtnRightClick()");
    EXPECT_EQ(laslo.page, 0);
    EXPECT_EQ(terry.page, 1);
    Run("ProfileViewOnBtnLeftClick()");
    EXPECT_EQ(laslo.page, 0);
}

// Tara's face stays unknown until the eighth chapter is done.
TEST_F(ProfileTest, TarasPortraitIsUnknownUntilTheEighthChapter)
{
    for (int done : {7, 8})
    {
        ProfileView* view = OpenDossiers(done, true, "tara");
        ASSERT_TRUE(view);
        const ProfileView::Dossier& tara = view->GetDossier(view->GetSelected());
        ASSERT_EQ(tara.id, TString("tara"));
        const std::shared_ptr<TTexture> expected =
            TTexture::Get(done < 8 ? "ui/recapscreen/profile/unknown_up" : "ui/recapscreen/profile/tara_up");
        ASSERT_TRUE(expected);
        EXPECT_EQ(tara.portrait, expected) << done;
        EXPECT_EQ(view->GetPortrait()->GetTexture(), expected) << done;
    }
}

// A tab clicked shows its dossier and releases the others.
TEST_F(ProfileTest, ClickingATabShowsItsDossier)
{
    ProfileView* view = OpenDossiers(2, true);
    ASSERT_TRUE(view);
    const TWindowPoint terry{220, 130};
    view->OnMouseMove(terry);
    EXPECT_TRUE(view->OnMouseDown(terry));
    view->OnMouseUp(terry);
    EXPECT_EQ(view->GetSelected(), 1);
    EXPECT_EQ(Line(view, 0), "Terry Boyle");
    EXPECT_EQ(view->GetDossier(1).tab->GetState(), HudButton::kPressed);
    EXPECT_EQ(view->GetDossier(0).tab->GetState(), HudButton::kNormal);
    // The pressed tab takes no second press; empty space takes none.
    EXPECT_FALSE(view->OnMouseDown(terry));
    EXPECT_FALSE(view->OnMouseDown(TWindowPoint{600, 500}));
}

// A screen built without its page buttons still pages its dossiers.
TEST_F(ProfileTest, MissingPageButtonsAreSkipped)
{
    mProfile->SetCurrentChapter(11);
    mProfile->SetInt("chapter_done_11", 1, true);
    TGameState::Get()->SetState("recapprofile_id", "boxer");
    TModalWindow* layer = Open("MakeDialog{ Profile{ name = 'profile', x = 0, y = 0, w = 800, h = 600, "
                               "ProfileView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
    ProfileView* view = Found(layer);
    ASSERT_TRUE(view) << Log();
    EXPECT_EQ(view->GetDossier(view->GetSelected()).lineCount, 15);
    view->OnRightClick();
    EXPECT_EQ(view->GetDossier(view->GetSelected()).page, 1);
    view->OnLeftClick();
    EXPECT_EQ(view->GetDossier(view->GetSelected()).page, 0);
}

// The dossier table as the story has it: the unlock chapters and the facts
// known once every chapter is done; no dossier passes fifteen lines.
TEST(CaseFileTables, DossiersUnlockAsTheStoryGoes)
{
    const struct
    {
        const char* id;
        const char* key;
        int threshold;
        int facts;
    } expected[] = {
        {"editor", "gerald", 1, 6},   {"terry", "terry", 1, 12},       {"mayor", "mayor", 2, 11},
        {"united", "united", 2, 9},   {"boxer", "boxer", 3, 12},       {"velmora", "velmora", 4, 12},
        {"tara", "tara", 4, 11},      {"director", "director", 5, 9}, {"laslo", "laslo", 3, 7},
        {"ginger", "ginger", 6, 9},   {"chief", "chief", 6, 5},
    };
    const std::span<const casefile::DossierSpec> dossiers = casefile::Dossiers();
    ASSERT_EQ(dossiers.size(), std::size(expected));
    for (size_t i = 0; i < dossiers.size(); ++i)
    {
        EXPECT_STREQ(dossiers[i].id, expected[i].id);
        EXPECT_STREQ(dossiers[i].key, expected[i].key);
        EXPECT_EQ(dossiers[i].threshold, expected[i].threshold) << i;
        int facts = 0;
        int chapter = 0;
        for (const casefile::FactGroup& group : dossiers[i].facts)
        {
            EXPECT_GT(group.chapter, chapter) << expected[i].id;
            chapter = group.chapter;
            facts += group.count;
        }
        EXPECT_EQ(facts, expected[i].facts) << expected[i].id;
        EXPECT_LE(3 + facts, 15);
    }
}
