// The case file as "scripts/recap.lua" builds it over the sample content: the
// chapter pages against the player's progress, the paging of the chapters,
// the evidence and the people, the statistics and their tabs, the picture
// popup's closing times, the hover texts, and the two ways out of it: its
// own layer closed over a screen, or the flow's next level when the case
// file is a "tav_" level itself.
#include <climits>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/framework/battery.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/windowtypes.h"
#include "game/screens/casefiletables.h"
#include "game/screens/recap.h"
#include "game/screens/recapview.h"
#include "tests/screens/screensfixture.h"
#include "ui/ttextsprite.h"

namespace
{

std::string Text(const std::shared_ptr<TSprite>& sprite)
{
    return sprite ? static_cast<TTextSprite*>(sprite.get())->GetText().CStr() : "(none)";
}

class CaseFileTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseSampleFiles({"scripts", "strings.xml", "cutscenes"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        RegisterWindowTypes();
    }

    RecapView* OpenCase()
    {
        OpenCaseFile();
        RecapView* view = View();
        EXPECT_TRUE(view) << Log();
        return view;
    }
    Recap* Controller()
    {
        TModalWindow* top = mManager->GetTopModal();
        TWindow* recap = top ? top->FindChild("recap", -1) : nullptr;
        return recap && recap->IsKindOf(Recap::ClassId) ? static_cast<Recap*>(recap) : nullptr;
    }
    RecapView* View()
    {
        Recap* recap = Controller();
        return recap ? recap->GetView() : nullptr;
    }
    // A window of the case file's layer that carries the shown flag.
    bool Shown(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        EXPECT_TRUE(window) << name;
        return window && (window->GetFlags() & kWindowShown);
    }
    // One tick of the case file, `ms` later.
    void Tick(uint32_t ms)
    {
        StepManualTime(ms);
        Controller()->Update();
    }
    static void Click(TWindow* view, int x, int y)
    {
        TWindowPoint p{x, y};
        view->OnMouseMove(p);
        view->OnMouseDown(p);
        view->OnMouseUp(p);
    }
    std::vector<std::string> StatTexts(RecapView* view)
    {
        std::vector<std::string> texts;
        for (const std::shared_ptr<TSprite>& child : view->GetStatsLayer()->GetChildren())
            texts.push_back(Text(child));
        return texts;
    }
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    void Found(const char* key, int value) { mProfile->SetInt(TString("found_") + key, value, true); }
};

} // namespace

// Without a current chapter the page is empty: no entries, no title, no time
// and nothing of nothing; the next arrow leads to chapter 0. A page asked for
// outside 0 to 11 is empty the same way.
TEST_F(CaseFileTest, AChapterOutsideTheStoryShowsAnEmptyPage)
{
    mProfile->MarkLevelCompleted("hog_subwaycar11");
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    auto expectEmpty = [&](int chapter, bool previous, bool next) {
        EXPECT_EQ(view->GetShownChapter(), chapter);
        EXPECT_EQ(view->GetPastSceneCount() + view->GetEvidenceCount() + view->GetProfileCount(), 0) << chapter;
        EXPECT_EQ(Text(view->GetChapterTitle()), "");
        EXPECT_EQ(StatTexts(view), (Names{"Chapter time", "00:00:00", "Activities", "0 of 0"}));
        EXPECT_EQ(Shown("chapter_prev"), previous) << chapter;
        EXPECT_EQ(Shown("chapter_next"), next) << chapter;
    };
    expectEmpty(-1, false, true);
    view->PreviousChapter();
    EXPECT_EQ(view->GetShownChapter(), -1);
    view->NextChapter();
    EXPECT_EQ(view->GetShownChapter(), 0);

    view->ShowChapter(12);
    expectEmpty(12, true, false);
    view->PreviousChapter();
    EXPECT_EQ(view->GetShownChapter(), 11);
    view->ShowChapter(-7);
    expectEmpty(-7, false, true);

    // A stored chapter the flow never sets is damage: the case file opens on
    // no chapter rather than on the last one, and counts no chapter done.
    for (int damaged : {12, 40, 2147483647})
    {
        SCOPED_TRACE(damaged);
        Run("RecapOnBtnContinueClick()");
        mManager->FlushClosedWindows();
        mProfile->SetInt("curchapter", damaged, true);
        mProfile->SetInt(TString::Format("chapter_done_%d", damaged), 1, true);
        view = OpenCase();
        ASSERT_TRUE(view);
        expectEmpty(-1, false, true);
        Click(view, 397, 516);
        EXPECT_EQ(StatTexts(view), (Names{"Game time", "00:00:00", "Chapters", "0 of 12"}));
    }
}

TEST_F(CaseFileTest, TheFirstAndLastChaptersHaveNoOuterArrow)
{
    mProfile->SetCurrentChapter(0);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view->GetChapterTitle()), "Prologue: The Alley");
    EXPECT_FALSE(Shown("chapter_prev"));
    EXPECT_TRUE(Shown("chapter_next"));
    view->PreviousChapter();
    EXPECT_EQ(view->GetShownChapter(), 0);

    // Through the script's handlers, as the arrows call them.
    for (int i = 0; i < 11; ++i)
        Run("RecapViewOnBtnChapterNext()");
    EXPECT_EQ(view->GetShownChapter(), 11);
    EXPECT_EQ(Text(view->GetChapterTitle()), "Chapter Eleven: Connections");
    EXPECT_TRUE(Shown("chapter_prev"));
    EXPECT_FALSE(Shown("chapter_next"));
    Run("RecapViewOnBtnChapterNext()");
    EXPECT_EQ(view->GetShownChapter(), 11);
    Run("RecapViewOnBtnChapterPrev()");
    EXPECT_EQ(view->GetShownChapter(), 10);
    EXPECT_TRUE(Shown("chapter_next"));
}

// Six items show at a time; the page moves by two.
TEST_F(CaseFileTest, SevenEvidenceItemsPageOnceAndSixNeedNoArrows)
{
    for (const casefile::EvidenceSpec& item : casefile::Chapters()[3].evidence)
        Found(item.key, 1);
    for (const casefile::EvidenceSpec& item : casefile::Chapters()[10].evidence)
        Found(item.key, 1);
    mProfile->SetCurrentChapter(3);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetEvidenceCount(), 7);
    auto visible = [&] {
        std::string shown;
        for (int i = 0; i < view->GetEvidenceCount(); ++i)
            shown += view->GetEvidence(i).button->IsVisible() ? '1' : '0';
        return shown;
    };
    EXPECT_EQ(visible(), "1111110");
    EXPECT_TRUE(Shown("evidences_next"));
    EXPECT_FALSE(Shown("evidences_prev"));
    int x = 0, y = 0;
    view->GetEvidence(5).button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 714);
    EXPECT_EQ(y, 378);

    Run("RecapViewOnBtnEvidencesNext()");
    EXPECT_EQ(view->GetEvidenceStart(), 2);
    EXPECT_EQ(visible(), "0011111");
    EXPECT_FALSE(Shown("evidences_next"));
    EXPECT_TRUE(Shown("evidences_prev"));
    view->GetEvidence(2).button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 552);
    EXPECT_EQ(y, 316);
    view->NextEvidence();
    EXPECT_EQ(view->GetEvidenceStart(), 2);
    Run("RecapViewOnBtnEvidencesPrev()");
    EXPECT_EQ(view->GetEvidenceStart(), 0);

    // A chapter change starts the evidence at its first page again.
    view->NextEvidence();
    view->ShowChapter(10);
    EXPECT_EQ(view->GetEvidenceCount(), 6);
    EXPECT_EQ(view->GetEvidenceStart(), 0);
    EXPECT_FALSE(Shown("evidences_next"));
    EXPECT_FALSE(Shown("evidences_prev"));
    view->NextEvidence();
    EXPECT_EQ(view->GetEvidenceStart(), 0);
}

// Only a found value of exactly 1 lists an item. Captions and descriptions
// follow the chapter's table; a missing text shows its label.
TEST_F(CaseFileTest, EvidenceIsListedOnlyWhenFoundIsExactlyOne)
{
    Found("laslowritingcheque", 1);
    Found("charityfoundation", 2);
    Found("tarello", -1);
    Found("envelopemoney", 1);
    Found("file_unitedindustries", 1);
    mProfile->SetCurrentChapter(2);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetEvidenceCount(), 2);
    EXPECT_EQ(view->GetEvidence(0).picture, TString("ui/hiddenobject/popup/laslowritingcheque"));
    EXPECT_EQ(view->GetEvidence(0).caption, TString("evidence_sub_charityfoundation"));
    EXPECT_EQ(view->GetEvidence(0).description, TString("Laslo signing a cheque."));
    EXPECT_EQ(view->GetEvidence(1).caption, TString(""));
    EXPECT_EQ(view->GetEvidence(1).description, TString("An envelope thick with banknotes."));

    // A click shows the item's picture with its caption.
    Click(view, 552, 316);
    ASSERT_TRUE(view->IsPopupShown()) << Log();
    EXPECT_EQ(Text(view->GetPopup()->GetCaptionText()), "A cheque for the charity foundation");
    EXPECT_TRUE(view->GetPopup()->GetOverlay()->IsVisible());
    view->ClosePopup();

    view->ShowChapter(3);
    ASSERT_EQ(view->GetEvidenceCount(), 1);
    EXPECT_EQ(view->GetEvidence(0).caption, TString("evidence_sub_file_unitedindustries"));
    EXPECT_EQ(view->GetEvidence(0).description, TString("evidence_desc_file_unitedindustries"));
}

// A level still to play keeps its place and its count, unseen. Each kind of
// level takes its frame, its icon and its place on the page.
TEST_F(CaseFileTest, PastScenesKeepTheirPlaceAndCountWhenNotPlayed)
{
    mProfile->SetCurrentChapter(2);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetPastSceneCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(view->GetPastScene(i).button->IsVisible()) << i;
    EXPECT_EQ(StatTexts(view)[3], "0 of 12");

    for (const char* level : {"hog_subwaycar07", "pd3_05", "plg_HotDogGuy", "hog_hotdogstand01"})
        mProfile->MarkLevelCompleted(level);
    mProfile->SetInt("time_chapter_7", 3723000, true);
    view->ShowChapter(7);
    EXPECT_EQ(StatTexts(view)[1], "01:02:03");
    EXPECT_EQ(StatTexts(view)[3], "1 of 11");
    const RecapView::PastSceneEntry& subway = view->GetPastScene(1);
    ASSERT_EQ(subway.level, TString("hog_subwaycar07"));
    EXPECT_TRUE(subway.button->IsVisible());
    ASSERT_TRUE(subway.icon->GetTexture());
    EXPECT_EQ(subway.icon->GetTexture(), TTexture::Get("ui/recapscreen/hog/hog_subwaycar01"));
    EXPECT_EQ(subway.button->GetTexture(), TTexture::Get("ui/recapscreen/hog/subway_frame_up"));
    int x = 0, y = 0;
    subway.button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 414);
    // The seventh room of a page sits alone in the middle of its row.
    view->GetPastScene(8).button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 215);
    EXPECT_EQ(y, 414);

    view->ShowChapter(8);
    const RecapView::PastSceneEntry& photo = view->GetPastScene(9);
    ASSERT_EQ(photo.level, TString("pd3_05"));
    ASSERT_TRUE(photo.button->GetTexture());
    EXPECT_EQ(photo.button->GetTexture(), TTexture::Get("ui/recapscreen/minigames/frame_pd_up"));
    EXPECT_EQ(photo.picture, TString("ui/hiddenobject/popup/gingerbaton"));
    photo.button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 425);
    EXPECT_EQ(y, 310);

    // Mini-games fill two columns from the top; the newspaper has its place.
    view->ShowChapter(2);
    view->GetPastScene(9).button->GetPositionInt(&x, &y); // "mag_Typewriter", the fourth game
    EXPECT_EQ(x, 425);
    EXPECT_EQ(y, 235);
    view->GetPastScene(11).button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 385);
    EXPECT_EQ(y, 404);
    EXPECT_EQ(view->GetPastScene(1).description, TString("The hot dog seller talks."));
    // A description missing from the table shows its label.
    view->ShowChapter(3);
    EXPECT_EQ(view->GetPastScene(3).description, TString("recap_desc_wsg_Johnny"));
}

// The sample chapter's page lists what the sample game holds: its scene, its
// games, its two photographs and its headline, each with the picture and the
// description made for it. The levels played show; the others keep their
// places and their count, unseen.
TEST_F(CaseFileTest, TheSampleChaptersPageListsTheSamplesLevels)
{
    mProfile->SetCurrentChapter(1);
    for (const char* level : {"hog_ginjointalley01", "tpg_letter01", "mag_camera01", "hlg_headline01"})
        mProfile->MarkLevelCompleted(level);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetShownChapter(), 1);
    const struct
    {
        const char* level;
        const char* icon;
        int x, y;
        bool shown;
    } cases[] = {
        {"hog_ginjointalley01", "ui/recapscreen/hog/hog_ginjointalley01", 100, 150, true},
        {"tpg_letter01", "ui/recapscreen/minigames/tpg_letter01", 350, 310, true},
        {"mag_camera01", "ui/recapscreen/minigames/mag_camera01", 350, 150, true},
        {"plg_porter01", "ui/recapscreen/minigames/plg_porter01", 425, 150, false},
        {"wsg_docks01", "ui/recapscreen/minigames/wsg_docks01", 350, 235, false},
        {"swg_letter01", "ui/recapscreen/minigames/swg_letter01", 425, 235, false},
        {"pd3_darkroom01", "ui/recapscreen/minigames/pd3_darkroom01", 425, 310, false},
        {"hlg_headline01", "ui/recapscreen/newspaper/hlg_headline01", 385, 404, true},
    };
    ASSERT_EQ(view->GetPastSceneCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < view->GetPastSceneCount(); ++i)
    {
        const RecapView::PastSceneEntry& entry = view->GetPastScene(i);
        const auto& c = cases[i];
        SCOPED_TRACE(c.level);
        EXPECT_EQ(entry.level, TString(c.level));
        ASSERT_TRUE(entry.icon && entry.icon->GetTexture());
        EXPECT_EQ(entry.icon->GetTexture(), TTexture::Get(c.icon));
        int x = 0, y = 0;
        entry.button->GetPositionInt(&x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(entry.button->IsVisible(), c.shown);
        // The description's text, not its label.
        EXPECT_NE(entry.description, TString("recap_desc_") + c.level);
        EXPECT_GT(entry.description.Length(), 0);
    }
    EXPECT_EQ(view->GetPastScene(1).picture, TString("minigames/tornpicture/letter01/popup"));
    EXPECT_EQ(view->GetPastScene(6).picture, TString("minigames/photo/expose/popup_print"));
    EXPECT_EQ(StatTexts(view)[3], "4 of 8");
}

TEST(RoomIconName, EveryRoomSharesItsFirstScenesIcon)
{
    const struct
    {
        const char* name;
        const char* icon;
    } cases[] = {
        {"hog_subwaycar07", "hog_subwaycar01"},     {"hog_terrysoffice03b", "hog_terrysoffice01"},
        {"hog_editorsoffice02", "hog_editorsoffice01"}, {"hog_sanitariumoffice03a", "hog_sanitariumoffice01"},
        {"ab", "01"},                                 {"", "01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomIconName(c.name), TString(c.icon)) << c.name;
}

// The characters met follow the chapters finished, whatever the page.
TEST_F(CaseFileTest, TheCharactersFollowTheChaptersFinished)
{
    const struct
    {
        int chapter;
        bool done;
        const char* characters;
        bool taraKnown;
    } cases[] = {
        {0, false, "", false},
        {1, true, "editor terry ", false},
        {3, false, "editor terry mayor united ", false},
        {4, true, "editor terry mayor united laslo boxer velmora tara ", false},
        {8, false, "editor terry mayor united laslo boxer velmora tara director ginger chief ", false},
        {8, true, "editor terry mayor united laslo boxer velmora tara director ginger chief ", true},
    };
    for (const auto& c : cases)
    {
        mProfile->SetCurrentChapter(c.chapter);
        mProfile->SetInt(("chapter_done_" + std::to_string(c.chapter)).c_str(), c.done ? 1 : 0, true);
        RecapView* view = OpenCase();
        ASSERT_TRUE(view);
        view->ShowChapter(5);
        std::string characters;
        for (int i = 0; i < view->GetProfileCount(); ++i)
        {
            characters += std::string(view->GetProfile(i).character.CStr()) + " ";
            if (view->GetProfile(i).character == "tara")
            {
                EXPECT_EQ(view->GetProfile(i).icon, TString(c.taraKnown ? "ui/recapscreen/profile/tara_up"
                                                                        : "ui/recapscreen/profile/unknown_up"));
            }
        }
        EXPECT_EQ(characters, c.characters) << c.chapter;
        Run("RecapOnBtnContinueClick()");
        mManager->FlushClosedWindows();
    }
}

TEST_F(CaseFileTest, PeoplePageByOneAndAMetCharacterMovesToTheEnd)
{
    mProfile->SetCurrentChapter(2);
    mProfile->SetInt("chapter_done_2", 1, true);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetProfileCount(), 4);
    EXPECT_EQ(view->GetProfile(0).description, TString("Gerald, the editor"));
    EXPECT_EQ(view->GetProfile(3).description, TString("The man from United Industries"));
    EXPECT_FALSE(Shown("profiles_prev"));
    EXPECT_TRUE(Shown("profiles_next"));
    Run("RecapViewOnBtnProfilesNext()");
    Run("RecapViewOnBtnProfilesNext()");
    EXPECT_EQ(view->GetProfileStart(), 2);
    EXPECT_FALSE(Shown("profiles_next"));
    EXPECT_TRUE(view->GetProfile(3).button->IsVisible());
    EXPECT_FALSE(view->GetProfile(1).button->IsVisible());
    int x = 0, y = 0;
    view->GetProfile(3).button->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 695);
    EXPECT_EQ(y, 172);
    // The people's page stays where it was on another chapter.
    view->ShowChapter(4);
    EXPECT_EQ(view->GetProfileStart(), 2);

    view->AddProfile("met_terry", "ui/recapscreen/profile/terry_up", "terry");
    ASSERT_EQ(view->GetProfileCount(), 4);
    EXPECT_EQ(view->GetProfile(1).character, TString("mayor"));
    EXPECT_EQ(view->GetProfile(3).character, TString("terry"));
}

// A popup clicked at once closes 2000 ms after it opened; one clicked after
// five seconds closes 500 ms after the click.
TEST_F(CaseFileTest, APopupClosesTwoSecondsAfterOpeningOrHalfASecondAfterALateClick)
{
    mProfile->SetCurrentChapter(0);
    mProfile->MarkLevelCompleted("tpg_NewspaperAffair");
    mProfile->MarkLevelCompleted("hog_ginjointalley01");
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    Tick(16);
    const struct
    {
        int waitTicks; // of 100 ms before the click
        int closeTicks; // after the click
    } cases[] = {{0, 20}, {50, 5}};
    for (const auto& c : cases)
    {
        Click(view, 350, 310);
        ASSERT_TRUE(view->IsPopupShown()) << Log();
        EXPECT_EQ(Text(view->GetPopup()->GetCaptionText()), "The cutting from the morning paper");
        for (int i = 0; i < c.waitTicks; ++i)
            Tick(100);
        // Clicks while it shows reach only the popup: the study's thumbnail
        // opens nothing.
        Click(view, 100, 150);
        EXPECT_TRUE(view->IsPopupArmed());
        for (int i = 1; i < c.closeTicks; ++i)
            Tick(100);
        EXPECT_TRUE(view->IsPopupShown()) << c.waitTicks;
        Tick(100);
        EXPECT_FALSE(view->IsPopupShown()) << c.waitTicks;
        EXPECT_FALSE(view->GetPopup());
    }
    // An entry without a picture opens none.
    Click(view, 100, 150);
    EXPECT_FALSE(view->IsPopupShown());
}

// The newspaper's lines go over its picture in the popup, which then has no
// border; an entry takes four lines at most.
TEST_F(CaseFileTest, TheNewspaperPopupCarriesItsHeadlines)
{
    mProfile->SetCurrentChapter(2);
    mProfile->MarkLevelCompleted("hlg_FamilyMan");
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    const RecapView::PastSceneEntry& paper = view->GetPastScene(11);
    ASSERT_EQ(paper.lineCount, 4);
    EXPECT_EQ(Text(paper.lines[0]), "A FAMILY MAN?");
    int x = 0, y = 0;
    paper.lines[1]->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 154); // a by-line starts at its box's left edge
    EXPECT_EQ(y, 279);
    paper.lines[2]->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 545);
    EXPECT_EQ(y, 365);
    EXPECT_EQ(paper.lines[0]->GetLayer(), 1000);
    view->AddNewspaperText(11, 0, 0, 10, 10, 5, "fonts/georgiabold.mvec", 11, TVec4(0, 0, 0, 1), 1000, "x");
    view->AddNewspaperText(-1, 0, 0, 10, 10, 5, "fonts/georgiabold.mvec", 11, TVec4(0, 0, 0, 1), 1000, "x");
    view->AddNewspaperText(12, 0, 0, 10, 10, 5, "fonts/georgiabold.mvec", 11, TVec4(0, 0, 0, 1), 1000, "x");
    EXPECT_EQ(paper.lineCount, 4);

    Click(view, 385, 404);
    ASSERT_TRUE(view->IsPopupShown()) << Log();
    EXPECT_FALSE(view->GetPopup()->GetOverlay()->IsVisible());
    EXPECT_EQ(paper.lines[3]->GetParent(), view->GetPopup().get());
}

TEST_F(CaseFileTest, AFullListTakesNoMore)
{
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    for (int i = 0; i < RecapView::kMaxPastScenes; ++i)
        EXPECT_EQ(view->AddPastScene(("hog_room" + std::to_string(i)).c_str(), "x", "", ""), i);
    EXPECT_EQ(view->AddPastScene("hog_oneover01", "x", "", ""), -1);
    for (int i = 0; i < 10; ++i)
    {
        Found(("item" + std::to_string(i)).c_str(), 1);
        view->AddEvidence(("item" + std::to_string(i)).c_str(), "", "");
    }
    EXPECT_EQ(view->GetEvidenceCount(), RecapView::kMaxEvidence);
}

// The game tab shows the whole game's time and chapters, the chapter tab
// the page's again.
TEST_F(CaseFileTest, TheStatisticsTabsSwitchBetweenChapterAndGame)
{
    mProfile->SetCurrentChapter(3);
    mProfile->SetInt("chapter_done_3", 1, true);
    mProfile->SetInt("time_chapter_2", 60000, true);
    mProfile->SetInt("time_chapter_3", 1000, true);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    GameHud& hud = *view->GetHud();
    EXPECT_EQ(hud.GetButton(GameHud::kButtonChapter)->GetState(), HudButton::kPressed);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonRecap)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonMap)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonList)->GetState(), HudButton::kHidden);

    Click(view, 397, 516);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonChapter)->GetState(), HudButton::kNormal);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonGame)->GetState(), HudButton::kPressed);
    EXPECT_EQ(StatTexts(view), (Names{"Game time", "00:01:01", "Chapters", "3 of 12"}));
    // Another page leaves the game's figures up.
    view->ShowChapter(2);
    EXPECT_EQ(StatTexts(view)[0], "Game time");

    Click(view, 285, 516);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonChapter)->GetState(), HudButton::kPressed);
    EXPECT_EQ(hud.GetButton(GameHud::kButtonGame)->GetState(), HudButton::kNormal);
    EXPECT_EQ(StatTexts(view), (Names{"Chapter time", "00:01:00", "Activities", "0 of 12"}));
}

// A chapter time the store holds below 0 shows as none played, not as the
// hours its bits would read as unsigned; from 0 up the time shows as it is.
TEST_F(CaseFileTest, ANegativeStoredChapterTimeShowsAsNone)
{
    const struct
    {
        int stored;
        const char* shown;
    } cases[] = {{INT_MIN, "00:00:00"}, {-1000, "00:00:00"}, {-1, "00:00:00"},
                 {0, "00:00:00"},       {1000, "00:00:01"},  {3723000, "01:02:03"}};
    mProfile->SetCurrentChapter(3);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    for (const auto& c : cases)
    {
        mProfile->SetInt("time_chapter_3", c.stored, true);
        view->ShowChapter(3);
        EXPECT_EQ(StatTexts(view)[1], c.shown) << c.stored;
    }
}

// The game's figures count the chapters done as the story counts them, from
// 1: the chapters before the current one and the current one once tallied;
// before the first chapter's tally there are none, and no chapter's key is
// read without a current chapter.
TEST_F(CaseFileTest, TheGameTabCountsNoChapterBeforeTheFirst)
{
    const struct
    {
        int stored; // "curchapter"; -2 leaves it unset
        int done;   // "chapter_done_<stored>"
        const char* chapters;
    } cases[] = {{-2, 0, "0 of 12"}, {-1, 1, "0 of 12"}, {0, 0, "0 of 12"}, {0, 1, "0 of 12"},
                 {1, 0, "0 of 12"},  {1, 1, "1 of 12"},  {2, 0, "1 of 12"}, {2, 1, "2 of 12"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.done);
        if (c.stored != -2)
        {
            mProfile->SetInt("curchapter", c.stored, true);
            mProfile->SetInt(TString::Format("chapter_done_%d", c.stored), c.done, true);
        }
        RecapView* view = OpenCase();
        ASSERT_TRUE(view);
        Click(view, 397, 516);
        EXPECT_EQ(StatTexts(view), (Names{"Game time", "00:00:00", "Chapters", c.chapters}));
        Run("RecapOnBtnContinueClick()");
        mManager->FlushClosedWindows();
    }
}

// Leaving every entry resets the hovered ones; passing from one entry to
// another and back keeps the bubble without showing the text again.
TEST_F(CaseFileTest, HoverTextsShowOncePerEntryUntilThePointerLeavesThemAll)
{
    mProfile->SetCurrentChapter(2);
    mProfile->MarkLevelCompleted("hog_archiveroom01");
    Found("tarello", 1);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    auto move = [&](int x, int y) { view->OnMouseMove(TWindowPoint{x, y}); };
    move(100, 150);
    EXPECT_EQ(view->GetHoveredPastScene(), 0);
    ASSERT_TRUE(view->GetOverlay()->GetThoughtBubble());
    move(552, 316);
    EXPECT_EQ(view->GetHoveredEvidence(), 0);
    EXPECT_EQ(view->GetHoveredPastScene(), 0);
    move(100, 150);
    EXPECT_EQ(view->GetHoveredPastScene(), 0);
    move(300, 40);
    EXPECT_EQ(view->GetHoveredPastScene(), -1);
    EXPECT_EQ(view->GetHoveredEvidence(), -1);
}

// The overlay's play time runs at twice the frame time.
TEST_F(CaseFileTest, TheOverlaysPlayTimeRunsDouble)
{
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    Tick(16);
    const int before = view->GetOverlay()->GetPlayTime();
    Tick(100);
    EXPECT_EQ(view->GetOverlay()->GetPlayTime() - before, 200);
}

TEST_F(CaseFileTest, FromAHiddenObjectSceneTheHudShowsItsHintAndBatteries)
{
    OpenCaseFile(0.5f, 3);
    RecapView* view = View();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetHud()->GetBatteryCount(), 3);
    EXPECT_EQ(view->GetHud()->GetBattery()->GetState(), HudButton::kDisabled);
    EXPECT_EQ(view->GetHud()->GetHint()->GetState(), HudButton::kDisabled);
}

// Over a screen: "recap" reads 1 while the case file is open and 0 once its
// layer is gone; Continue closes only its layer, Restart plays the level
// under it again.
TEST_F(CaseFileTest, OverAScreenContinueClosesTheLayerAndRestartReplaysTheLevel)
{
    // The sample chapter's scene, whose next level is the torn letter.
    mLevels->Launch("hog_ginjointalley01");
    mChanger.mScripts.clear();
    TModalWindow* below = mManager->GetTopModal();
    ASSERT_TRUE(OpenCase());
    EXPECT_EQ(State("recap"), "1");
    EXPECT_TRUE(Shown("restart"));
    Run("RecapOnBtnContinueClick()");
    mManager->FlushClosedWindows();
    EXPECT_EQ(mManager->GetTopModal(), below);
    EXPECT_EQ(State("recap"), "0");
    EXPECT_TRUE(mChanger.mScripts.empty());

    ASSERT_TRUE(OpenCase());
    Run("RecapOnBtnRestartClick()");
    EXPECT_EQ(mChanger.mScripts, Names{"scripts/hiddengame.lua"});
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("hog_ginjointalley01"));

    // A script that rewrote "recap" sends Continue through the flow.
    mChanger.mScripts.clear();
    TGameState::Get()->SetState("recap", "2");
    Run("RecapOnBtnContinueClick()");
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("tpg_letter01"));
}

// A screen that holds the game's frame time (a scene's lesson) would freeze
// the case file's popup: the case file lets the time run while it is open
// and gives the screen its hold back when Continue returns to it.
TEST_F(CaseFileTest, OverAScreenHoldingTheGameTimeThePopupStillCloses)
{
    mProfile->SetCurrentChapter(0);
    mProfile->MarkLevelCompleted("tpg_NewspaperAffair");
    mLevels->Launch("hog_ginjointalley01");
    TModalWindow* below = mManager->GetTopModal();
    mSettings->framePaused = true;
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    Click(view, 350, 310);
    ASSERT_TRUE(view->IsPopupShown()) << Log();
    Click(view, 350, 310);
    for (int i = 0; i < 20; ++i)
        Tick(100);
    EXPECT_FALSE(view->IsPopupShown());
    Run("RecapOnBtnContinueClick()");
    mManager->FlushClosedWindows();
    EXPECT_EQ(mManager->GetTopModal(), below);
    EXPECT_TRUE(mSettings->framePaused);
}

// Opened over a paused game both buttons only close the case file, and
// "restart" is hidden.
TEST_F(CaseFileTest, OverAPausedGameBothButtonsOnlyClose)
{
    TGameState::Get()->SetState("pause", "1");
    for (const char* button : {"RecapOnBtnRestartClick()", "RecapOnBtnContinueClick()"})
    {
        mLevels->Launch("hog_ginjointalley01");
        mChanger.mScripts.clear();
        TModalWindow* below = mManager->GetTopModal();
        ASSERT_TRUE(OpenCase());
        EXPECT_FALSE(Shown("restart"));
        ASSERT_TRUE(View()->GetOverlay());
        Run(button);
        mManager->FlushClosedWindows();
        EXPECT_EQ(mManager->GetTopModal(), below) << button;
        EXPECT_TRUE(mChanger.mScripts.empty()) << button;
    }
}

// As a level of the flow the case file has nothing under it to return to:
// Continue goes on to the next level.
TEST_F(CaseFileTest, AsAFlowLevelContinueReachesTheNextLevel)
{
    Run("gTestFlow = { { name = 'tav_chapter01', next = 'map_city01' } }");
    mLevels->Launch("tav_chapter01");
    EXPECT_EQ(mChanger.mScripts, Names{"scripts/recap.lua"});
    mChanger.mScripts.clear();
    TModalWindow* layer = Open("SetWindowName('Recap') MakeDialog{ Recap{ name = 'recap', x = 0, y = 0, w = 800, "
                               "h = 600, flow = gTestFlow, RecapView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
    ASSERT_TRUE(View()) << Log();
    EXPECT_EQ(mLevels->GetNext(), TString("map_city01"));
    Run("RecapOnBtnContinueClick()");
    EXPECT_EQ(mChanger.mScripts, Names{"scripts/map.lua"});
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("map_city01"));
    EXPECT_EQ(mManager->GetTopModal(), layer);
}

// A click on a character stores its id and opens the dossiers over the case
// file.
TEST_F(CaseFileTest, ACharacterClickOpensTheDossier)
{
    mProfile->SetCurrentChapter(1);
    mProfile->SetInt("chapter_done_1", 1, true);
    RecapView* view = OpenCase();
    ASSERT_TRUE(view);
    TModalWindow* caseLayer = mManager->GetTopModal();
    Click(view, 695, 172);
    EXPECT_EQ(State("recapprofile_id"), "terry");
    ASSERT_NE(mManager->GetTopModal(), caseLayer);
    EXPECT_TRUE(mManager->GetTopModal()->FindChild("view", -1)) << Log();
}

// The chapter table as the story has it: the size of every page and the
// label names spelled as the content has them.
TEST(CaseFileTables, ChapterPagesHoldTheStorysEntries)
{
    const int evidence[] = {0, 0, 4, 7, 5, 8, 8, 7, 7, 4, 6, 3};
    const int scenes[] = {3, 8, 12, 8, 11, 9, 13, 11, 11, 8, 7, 7};
    const int lines[] = {0, 0, 4, 4, 2, 0, 4, 2, 0, 4, 2, 2};
    const std::span<const casefile::ChapterSpec> chapters = casefile::Chapters();
    ASSERT_EQ(chapters.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(static_cast<int>(chapters[i].evidence.size()), evidence[i]) << i;
        EXPECT_EQ(static_cast<int>(chapters[i].scenes.size()), scenes[i]) << i;
        EXPECT_EQ(static_cast<int>(chapters[i].newspaper.size()), lines[i]) << i;
    }
    EXPECT_STREQ(chapters[2].evidence[3].description, "evidence_desc_envelopmoney");
    EXPECT_STREQ(chapters[8].evidence[3].key, "envolopemoney2");
    EXPECT_STREQ(chapters[8].evidence[5].caption, "evidence_sub_govenrancefile");
    EXPECT_STREQ(chapters[9].evidence[2].key, "envolopemoney2_policechiefoffice02");
    EXPECT_STREQ(chapters[0].scenes[0].description, "recap_desc_plg_chiefwilkins");
    const casefile::NewspaperLineSpec& by = chapters[10].newspaper[1];
    EXPECT_STREQ(by.label, "snc_by_tavelin");
    EXPECT_EQ((std::vector<int>{by.left, by.top, by.right, by.bottom, by.alignment, by.size}),
              (std::vector<int>{159, 260, 269, 274, 4, 11}));
}
