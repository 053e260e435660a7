/*
 * Runs the high-score window, which shows either the local table or one fetched from a server.
 * mPageState steers it: viewing the server table asks first for the list of tables, then for the
 * scores of one, and Update polls the client and moves from each step to the next, or to an error
 * page. Button messages and the script's SubmissionDone change the state. After a change,
 * UpdateText rebuilds the page from nothing and RefreshButtons follows, so code that sets the
 * state must see that both are called.
 */
#include "game/framework/hiscore.h"

#include "app/tplatform.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "lua/lua.h"
#include "online/tqmhiscores.h"
#include "ui/timage.h"
#include "ui/tluabinding.h"
#include "ui/ttextlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

// The children the text update hides before it shows what the page needs.
// The panel, the game-mode caption and the table arrows are the layout's and
// the button update's.
// clang-format off
const char* const kPageChildren[] = {
    "rightpanel", "rightpanelsmall", "eligible", "eligibleasterisk", "server", "error", "info", "category",
    "local", "global", "topplayers", "congratulations", "dnq", "yourrank", "yourrankglobalinfo", "rankvalue",
    "scrollup", "scrolldown"};
// clang-format on

const char* const kGlobals[] = {"GetState", "EligibleScoreAvailable", "ScoreAvailable", "UpdateText",
                                "SubmissionDone"};

constexpr int kBufferSize = 64;
constexpr int kMessageSize = 512;
constexpr int kLocalPanelShift = 130;
constexpr uint32_t kPollMs = 20;

// Read afresh at each call, so a change of the setting shows at the next UpdateText; the panel
// shift in PostInit is made once only.
bool LocalOnly()
{
    return GetSettingBool("hiscorelocal");
}

// A child of the right name but another kind counts as missing, so the text helpers are not handed
// a window that holds no text.
TWindow* TextChild(TWindow* root, const TString& name)
{
    TWindow* w = root->FindChild(name, -1);
    return IsTextWindow(w) ? w : nullptr;
}

} // namespace

// The address of Create serves as the id, being unique to this class.
const TClassId Hiscore::ClassId = reinterpret_cast<TClassId>(&Hiscore::Create);

// Nothing here keeps the new window; it passes to the caller.
TWindow* Hiscore::Create()
{
    return new Hiscore;
}

Hiscore::Hiscore()
{
    // May be null; each use below checks for it, and the page then has no scores to show.
    mClient = GameHiscores();
    RegisterScriptGlobals();
}

Hiscore::~Hiscore()
{
    // The names belong to whoever had them before: the game state's reader
    // among them.
    mReplaced.Restore();
}

// Called from the constructor, so the names are in place before PostInit first runs the script's
// UpdateButtons. They are bound to this window, which is why the destructor has to take them back.
void Hiscore::RegisterScriptGlobals()
{
    TWindowScript* script = GameWindowScript();
    if (!script)
        return;
    // All old values are kept before the first name is replaced, for Restore to put back.
    lua_State* L = script->GetState();
    for (const char* name : kGlobals)
        mReplaced.Keep(L, name);
    RegisterLuaMember(L, "GetState", this, &Hiscore::GetPageState);
    RegisterLuaMember(L, "EligibleScoreAvailable", this, &Hiscore::EligibleScoreAvailable);
    RegisterLuaMember(L, "ScoreAvailable", this, &Hiscore::ScoreAvailable);
    RegisterLuaMember(L, "UpdateText", this, &Hiscore::UpdateText);
    RegisterLuaMember(L, "SubmissionDone", this, &Hiscore::SubmissionDone);
}

void Hiscore::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    StartAnimation(kPollMs, true, true, false);
    // Rows count from 1 in the layout's child names and from 0 in the arrays: "name1", "score1",
    // "1" and "p1_1" all go to index 0.
    for (int n = 1; n <= kRows; ++n)
    {
        int i = n - 1;
        mNameCells[i] = TextChild(this, TString::Format("name%d", n));
        mScoreCells[i] = TextChild(this, TString::Format("score%d", n));
        mRankCells[i] = TextChild(this, TString::Format("%d", n));
        TWindow* marker = FindChild(TString::Format("p1_%d", n), -1);
        mMarkers[i] = marker && marker->IsKindOf(TImage::ClassId) ? marker : nullptr;
        // The layout's own size is remembered because ShowRow shrinks the font for long names and
        // has to start again from here.
        mNameSizes[i] = GetTextFontSize(mNameCells[i]);
    }
    if (LocalOnly())
    {
        // Without the server panel the table moves to the middle.
        if (TWindow* panel = FindChild("leftpanel", -1))
            panel->MoveTo(panel->GetRect().left + kLocalPanelShift, panel->GetRect().top);
    }
    mGameModeCaption = TextChild(this, "gamemode");
    UpdateText();
    RefreshButtons();
}

bool Hiscore::GetScreenRect(TRect* rect)
{
    if (!rect)
        return false;
    *rect = TRect(0, 0, 800, 600);
    return true;
}

void Hiscore::RefreshButtons()
{
    // The script goes first, so that the table arrows stay hidden off the local table whatever it
    // showed.
    if (TWindowScript* script = GameWindowScript())
        script->DoLuaString("UpdateButtons();", -1, 0);
    if (mPageState != kLocalTable)
    {
        ShowNamed(this, "categoryleft", false);
        ShowNamed(this, "categoryright", false);
    }
}

// Called by the script when a submission ends. The tables are asked for again whatever the result,
// which waits in mSubmissionResult until UpdateText shows the server table.
void Hiscore::SubmissionDone(bool success)
{
    mPageState = kAskingTables;
    if (mClient)
        mClient->RequestCategoryInformation();
    mSubmissionResult = success ? kQualified : kNotQualified;
    UpdateText();
    RefreshButtons();
}

// Either a local server or a server address is enough. The "view" button relies on a true answer
// to mean that mClient is set.
bool Hiscore::HasServer() const
{
    return mClient && (mClient->HasLocalServer() || mClient->GetServerUrl().Length() > 0);
}

// Only the client's yes or no matters; the score and rank it fills in are dropped.
bool Hiscore::EligibleScoreAvailable()
{
    int score = 0, rank = 0;
    return mClient && mClient->GetPlayerScore(0, &score, &rank, nullptr, 0);
}

bool Hiscore::ScoreAvailable()
{
    int score = 0, rank = 0;
    return mClient && mClient->GetPlayerScore(2, &score, &rank, nullptr, 0);
}

void Hiscore::RequestScores()
{
    if (mClient)
        mClient->RequestScores(mTableIndex);
}

// Wraps at both ends: with 3 tables, a step up from 2 gives 0 and a step down from 0 gives 2. With
// no tables the index settles on 0. It does not redraw; OnMessage does that afterwards.
void Hiscore::StepTable(int step)
{
    int count = mClient ? mClient->GetCategoryCount() : 0;
    mTableIndex += step;
    if (mTableIndex < 0)
        mTableIndex = count > 0 ? count - 1 : 0;
    else if (mTableIndex >= count)
        mTableIndex = 0;
    mPageState = kAskingScores;
    RequestScores();
}

// Switches between modes 0 and 1, wrapping both ways. The mode is kept in the settings, not here,
// so without them the step changes no mode.
void Hiscore::StepGameMode(int step)
{
    Settings* settings = Settings::Get();
    int mode = (settings ? settings->GetCurrentGameMode() : 0) + step;
    if (mode < 0)
        mode = 1;
    else if (mode >= 2)
        mode = 0;
    if (settings)
        settings->SetCurrentGameMode(mode);
    // Only a table already fetched has to be asked for again; the local one is refilled by the
    // UpdateText that follows in OnMessage.
    if (mPageState == kServerTable)
    {
        mPageState = kAskingScores;
        RequestScores();
    }
    // Otherwise the congratulations or "dnq" text would appear again with the next server table.
    mSubmissionResult = kNoSubmission;
}

// True means the press was dealt with here; false lets it go on to others, even where this window
// has already acted on it.
bool Hiscore::OnMessage(TMessage* message)
{
    if (!message || message->mType != kButtonPress)
        return false;
    const TString& name = message->mName;
    bool taken = true;
    if (name == "gamemodeleft" || name == "gamemoderight")
    {
        // While a request is under way or an error is shown, the mode cannot be changed.
        if (mPageState != kLocalTable && mPageState != kServerTable)
            return false;
        StepGameMode(name == "gamemodeleft" ? -1 : 1);
    }
    else if (name == "categoryleft" || name == "categoryright")
    {
        StepTable(name == "categoryleft" ? -1 : 1);
    }
    else if (name == "view")
    {
        mSubmissionResult = kNoSubmission;
        if (HasServer())
        {
            mPageState = kAskingTables;
            mClient->RequestCategoryInformation();
        }
        else
        {
            // Nothing to ask: a request would only fail to connect, and its
            // "try again later" would send the player back for nothing.
            mErrorText = GameString("hiscore_noserver");
            mPageState = kServerError;
        }
        taken = false; // the script sees the press too
    }
    else if (name == "viewlocal")
    {
        // Leaving the asking states stops Update from polling, so a request still under way can no
        // longer switch the page.
        mPageState = kLocalTable;
        taken = false;
    }
    else if (name == "scrollup" || name == "scrolldown")
    {
        // May leave the range of the list; FillRows brings it back when UpdateText next shows a
        // table.
        mScroll += name == "scrollup" ? -kRows : kRows;
        UpdateText();
        return false;
    }
    else
    {
        return false;
    }
    UpdateText();
    RefreshButtons();
    return taken;
}

bool Hiscore::Update()
{
    // Polls only while an answer is awaited. A status other than 0 and 2 changes nothing, and the
    // next call asks again.
    if ((mPageState != kAskingTables && mPageState != kAskingScores) || !mClient)
        return true;
    char message[kMessageSize] = {};
    char flag = 0;
    int status = mClient->Poll(message, sizeof message, &flag);
    if (status == 2)
    {
        mErrorText = message;
        mPageState = kServerError;
        UpdateText();
        RefreshButtons();
        MarkScreenDirty();
    }
    else if (status == 0)
    {
        // The first answer brings the tables, and the scores are asked for next. No redraw is
        // needed in between, as both asking states show the same "server" text.
        if (mPageState == kAskingTables)
        {
            mPageState = kAskingScores;
            RequestScores();
        }
        else
        {
            mPageState = kServerTable;
            UpdateText();
            RefreshButtons();
            MarkScreenDirty();
        }
    }
    return true;
}

// Hides all rows and page texts first, then shows what the state needs, so nothing of the previous
// page remains. The script can call it too, and it asks the server for nothing.
void Hiscore::UpdateText()
{
    for (int i = 0; i < kRows; ++i)
    {
        ShowWindow(mNameCells[i], false);
        ShowWindow(mScoreCells[i], false);
        ShowWindow(mRankCells[i], false);
        ShowWindow(mMarkers[i], false);
    }
    for (const char* name : kPageChildren)
        ShowNamed(this, name, false);

    Settings* settings = Settings::Get();
    int mode = settings ? settings->GetCurrentGameMode() : 0;
    SetWindowText(mGameModeCaption, mode == 0   ? GameString("gamemode1")
                                    : mode == 1 ? GameString("gamemode2")
                                                : TString());

    bool localOnly = LocalOnly();
    if (localOnly)
    {
        ShowNamed(this, "rightpanel", false);
        ShowNamed(this, "rightpanelsmall", false);
    }
    else
    {
        ShowNamed(this, "rightpanel", mPageState == kLocalTable);
        ShowNamed(this, "rightpanelsmall", mPageState != kLocalTable);
    }

    // Runs after the hiding above, which would otherwise undo the rows it shows.
    if (mPageState == kLocalTable || mPageState == kServerTable)
        FillRows();

    if (mPageState == kLocalTable)
    {
        if (EligibleScoreAvailable())
        {
            ShowNamed(this, "eligible", true);
            ShowNamed(this, "eligibleasterisk", true);
        }
        ShowNamed(this, "info", true);
    }
    else if (mPageState == kServerTable)
    {
        char category[kBufferSize] = {};
        if (mClient)
            mClient->GetCategoryName(mTableIndex, category, sizeof category);
        // The server names its tables: shown as plain text.
        ShowNamedText(this, "category", TTextLayout::EscapeMarkup(category));
        ShowNamed(this, "yourrankglobalinfo", true);
        // The result of a submission takes the place of the general rank text.
        if (mSubmissionResult != kNoSubmission)
        {
            ShowNamed(this, mSubmissionResult == kQualified ? "congratulations" : "dnq", true);
            ShowNamed(this, "yourrankglobalinfo", false);
        }
        // A rank of 12 is put into the "yourrank" string as "12". It too replaces the general
        // text, and can stand beside the result above.
        int score = 0, rank = 0;
        if (mClient && mClient->GetPlayerScore(1, &score, &rank, nullptr, 0))
        {
            ShowNamedText(this, "yourrank", GameString("yourrank", TString::Format("%d", rank)));
            ShowNamed(this, "yourrankglobalinfo", false);
        }
    }
    else if (mPageState == kAskingTables || mPageState == kAskingScores)
    {
        ShowNamed(this, "server", true);
    }
    else if (mPageState == kServerError)
    {
        // The message may come from the server, so markup in it is shown as plain characters. The
        // game's own "hiscore_noserver" text goes the same way.
        ShowNamedText(this, "error", TTextLayout::EscapeMarkup(mErrorText));
    }

    // Comes last, because the local page above has just shown these texts.
    if (localOnly)
    {
        ShowNamed(this, "info", false);
        ShowNamed(this, "eligible", false);
        ShowNamed(this, "eligibleasterisk", false);
    }
}

void Hiscore::FillRows()
{
    bool localOnly = LocalOnly();
    bool local = mPageState == kLocalTable;
    int count = mClient ? mClient->GetScoreCount(local) : 0;
    if (local)
    {
        ShowNamed(this, "local", !localOnly);
        ShowNamed(this, "topplayers", localOnly);
        ShowNamed(this, "scrollup", false);
        ShowNamed(this, "scrolldown", false);
    }
    else
    {
        ShowNamed(this, "global", !localOnly);
    }
    // Held in range for both lists: a list scrolled far down on the server
    // would otherwise leave the local table empty.
    if (mScroll > count - 5)
        mScroll = count - 5;
    // Checked second for short lists: 3 scores give 3 - 5 = -2 above, and this makes it 0. With 12
    // scores the furthest scroll is 7.
    if (mScroll < 0)
        mScroll = 0;
    // Set after the scroll is in range, so each arrow shows only when there are rows further that
    // way.
    if (!local)
    {
        ShowNamed(this, "scrollup", mScroll > 0);
        ShowNamed(this, "scrolldown", mScroll + kRows < count);
    }
    // Stops at the end of the list; rows past it stay hidden, as UpdateText left them. With a
    // scroll of 7, row 1 shows score 7, counted from 0.
    for (int n = 1; n <= kRows && mScroll + n - 1 < count; ++n)
        ShowRow(n, mScroll + n - 1, local);
}

// n is the row from 1, index the score's place in the list from 0. When the client has no such
// score the whole row stays hidden.
void Hiscore::ShowRow(int n, int index, bool local)
{
    int rank = 0, score = 0;
    char name[kBufferSize] = {};
    char data[kBufferSize] = {};
    char flag = 0;
    if (!mClient ||
        !mClient->GetScore(local, index, &rank, name, sizeof name, &flag, &score, data, sizeof data))
        return;
    int i = n - 1;
    if (TWindow* cell = mNameCells[i])
    {
        ShowWindow(cell, true);
        // Players choose their names: shown as plain text.
        SetWindowText(cell, TTextLayout::EscapeMarkup(name));
        // Back to the layout's size first: a longer name shown here before may have left the font
        // smaller.
        SetTextFontSize(cell, mNameSizes[i]);
        int size = mNameSizes[i];
        // Shrinks one size at a time until the name fits, for example 13, 12, 11. It stops at 1,
        // so a name that never fits cannot loop forever.
        while (TextExceedsBox(cell) && size > 1)
            SetTextFontSize(cell, --size);
    }
    if (TWindow* cell = mScoreCells[i])
    {
        ShowWindow(cell, true);
        SetWindowText(cell, TString::Format("%d", score));
    }
    if (TWindow* cell = mRankCells[i])
    {
        ShowWindow(cell, true);
        SetWindowText(cell, TString::Format("%d.", rank));
    }
    // The marker needs all three: a flag of 0 from the client, a page not limited to local scores,
    // and "hiscoreanon" off.
    if (flag == 0 && !LocalOnly() && !GetSettingBool("hiscoreanon"))
        ShowWindow(mMarkers[i], true);
}
