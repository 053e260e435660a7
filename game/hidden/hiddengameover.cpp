/*
 * Ties the result screen's two script commands to the newest HiddenGameOver and writes the
 * finished scene's numbers into its layout. The constructor publishes the screen through
 * gLiveGameOver and registers the script functions, which reach it only through that pointer.
 * PostInit then looks up the view, which fills its texts and picks the medal. That happens once,
 * so values that change in the game state afterwards do not show until Fill runs again.
 */
#include "game/hidden/hiddengameover.h"

#include "app/tgamestate.h"
#include "base/log.h"
#include "game/framework/levelmanager.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "game/screens/recap.h"
#include "ui/tluabinding.h"
#include "ui/ttext.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

// The screen the globals act on: the newest one, none once it has closed.
HiddenGameOver* gLiveGameOver = nullptr;

void ContinueGlobal()
{
    if (gLiveGameOver)
        gLiveGameOver->OnBtnContinueClick();
}

void ResetGlobal()
{
    if (gLiveGameOver)
        gLiveGameOver->OnBtnResetClick();
}

TString State(const char* key)
{
    TGameState* state = TGameState::Get();
    // Without a game state every line gets an empty text, and the total counts as that text's
    // number.
    return state ? state->GetState(key) : TString();
}

void SetShown(TWindow* window, bool shown)
{
    const uint32_t flags = window->GetFlags();
    // Changes only the shown bit; the window's other flags stay as they were.
    window->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

} // namespace

const TClassId HiddenGameOver::ClassId = reinterpret_cast<TClassId>(&HiddenGameOver::Create);

TWindow* HiddenGameOver::Create()
{
    return new HiddenGameOver;
}

HiddenGameOver::HiddenGameOver()
{
    gLiveGameOver = this;
    if (TWindowScript* script = GameWindowScript())
    {
        lua_State* L = script->GetState();
        RegisterLuaFunction(L, "HiddenGameOverOnBtnContinueClick", &ContinueGlobal);
        RegisterLuaFunction(L, "HiddenGameOverOnBtnResetClick", &ResetGlobal);
    }
}

HiddenGameOver::~HiddenGameOver()
{
    // A newer screen may already have taken the pointer. Clearing it then would leave that
    // screen's buttons without effect.
    if (gLiveGameOver == this)
        gLiveGameOver = nullptr;
}

void HiddenGameOver::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    TWindow* view = FindChild("view", -1);
    // The kind is checked before the cast: a layout whose "view" is some other window simply stays
    // unfilled.
    mView = view && view->IsKindOf(HiddenGameOverView::ClassId) ? static_cast<HiddenGameOverView*>(view)
                                                                : nullptr;
    if (mView)
        mView->Fill();
}

bool HiddenGameOver::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    return true;
}

void HiddenGameOver::OnBtnContinueClick()
{
    OpenCaseFile();
}

void HiddenGameOver::OnBtnResetClick()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchAgain();
}

const TClassId HiddenGameOverView::ClassId = reinterpret_cast<TClassId>(&HiddenGameOverView::Create);

TWindow* HiddenGameOverView::Create()
{
    return new HiddenGameOverView;
}

TString HiddenGameOverView::FormatTime(const TString& minutes, const TString& seconds)
{
    // Pads values below ten: "3" and "7" give "03 : 07", while "12" stays as it is.
    const TString m = minutes.ToInt() < 10 ? TString("0") + minutes : minutes;
    const TString s = seconds.ToInt() < 10 ? TString("0") + seconds : seconds;
    return m + " : " + s;
}

void HiddenGameOverView::Fill()
{
    const struct
    {
        const char* child;
        TString text;
    } lines[] = {
        {"basescore", State("HiddenGameBaseScore")},
        {"timeinfo", FormatTime(State("HiddenGameMinutePassed"), State("HiddenGameSecondPassed"))},
        {"timescore", State("HiddenGameTimeScore")},
        {"hintinfo", State("HiddenGameHintUsed")},
        {"hintscore", State("HiddenGameHintScore")},
        {"combohigh", State("HiddenGameComboMax")},
        {"bellinfo", State("HiddenGameBellFound") + "/" + State("HiddenGameBellTotal")},
        {"bellscore", State("HiddenGameBellScore")},
        {"missinfo", State("HiddenGameClickMissed")},
        {"missscore", State("HiddenGameMissedPenalty")},
        {"totalscore", State("HiddenGameTotalScore")},
    };
    for (const auto& line : lines)
    {
        // A layout may leave lines out: a missing child, or one that is no TText, is skipped.
        TWindow* child = FindChild(line.child, -1);
        if (child && child->IsKindOf(TText::ClassId))
            static_cast<TText*>(child)->SetText(line.text);
    }
    // All three are hidden first, because ShowMedal only shows its medal and does not hide the
    // others.
    for (const char* medal : {"bronze", "silver", "gold"})
        if (TWindow* child = FindChild(medal, -1))
            SetShown(child, false);
    ShowMedal(State("HiddenGameTotalScore").ToInt());
}

void HiddenGameOverView::ShowMedal(int total)
{
    // The limits are inclusive: 40000 is gold, 39999 and 25000 are silver, and 24999 or less, a
    // negative total too, is bronze.
    const char* medal = total >= kGold ? "gold" : total >= kSilver ? "silver" : "bronze";
    TWindow* child = FindChild(medal, -1);
    if (!child)
    {
        // A layout without that medal shows none.
        WriteLog("HiddenGameOverView: no medal window '%s'", medal);
        return;
    }
    SetShown(child, true);
}
