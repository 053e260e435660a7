/*
 * Runs the submission dialog between its Lua layout and the high-score client. GetSetupVars gives
 * the script its start values; the script calls SubmitToServer, which settles name and password
 * and starts a request. Update then polls the client until the request ends, and either shows an
 * error or leaves the result in a Lua global and pops the dialog. mSubmitting links the two, so a
 * reply is read only for a request that this dialog started.
 */
#include "game/framework/serversubmit.h"

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "lua/lua.h"
#include "online/tqmhiscores.h"
#include "ui/tbutton.h"
#include "ui/tluabinding.h"
#include "ui/tmodalwindow.h"
#include "ui/tscript.h"
#include "ui/ttextlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

const char* const kAnonNameKey = "_anonusername";
constexpr int kMessageSize = 512;
constexpr uint32_t kPollMs = 20;
// Score and medals.
constexpr int kAllParts = ~0;
constexpr int kMedalsOnly = 2;

void RunScript(const char* text)
{
    if (TWindowScript* script = GameWindowScript())
        script->DoLuaString(text, -1, 0);
}

// The name without the spaces before and after it; empty when nothing else
// is left.
TString TrimName(const TString& name)
{
    int first = 0, last = name.Length() - 1;
    auto blank = [&name](int i) { return name.At(i) == ' ' || name.At(i) == '\0'; };
    // Two spaces, "Ann" and one more space stop first at 2 and last at 4, which gives Substr(2,
    // 3). A name of blanks only ends with first past last, and an empty one starts that way.
    while (first <= last && blank(first))
        ++first;
    while (last >= first && blank(last))
        --last;
    return first <= last ? name.Substr(first, last - first + 1) : TString();
}

// The password to send: the kept one when the field still shows the
// placeholder and the account is the one it was filled for (another account
// gets no password from it); what was typed otherwise, without any
// placeholder bytes left from editing it.
TString ResolvePassword(TQmHiscores* client, const TString& account, const TString& typed)
{
    const TString placeholder(ServerSubmit::kRememberedPassword);
    if (typed == placeholder)
    {
        TString remembered, password;
        // When nothing is remembered or the account differs, the result is an empty password,
        // which SubmitToServer treats as having no account.
        if (client && client->GetRememberedAccount(&remembered, &password) && remembered == account)
            return password;
        return TString();
    }
    TString clean;
    // The placeholder repeats one byte, so comparing with its first byte removes what is left of
    // it wherever it stands in the typed text.
    for (int i = 0; i < typed.Length(); ++i)
        if (typed.At(i) != placeholder.At(0))
            clean += typed.At(i);
    return clean;
}

TString SetupVarsGlobal(bool medalsMode)
{
    return ServerSubmit::GetSetupVars(medalsMode);
}

} // namespace

const char* const ServerSubmit::kRememberedPassword = "\x01\x01\x01\x01\x01\x01\x01\x01";
const char* const ServerSubmit::kPasswordEdit = "passedit";

// The factory's address serves as the class id.
const TClassId ServerSubmit::ClassId = reinterpret_cast<TClassId>(&ServerSubmit::Create);

TWindow* ServerSubmit::Create()
{
    return new ServerSubmit;
}

void ServerSubmit::Register()
{
    TWindowManager* manager = TWindowManager::Get();
    if (!manager)
        return;
    manager->RegisterWindowType("SubmitWindow", &ServerSubmit::Create);
    if (TWindowScript* script = manager->GetWindowScript())
        RegisterLuaFunction(script->GetState(), "GetLuaServerSubmitSetupVars", &SetupVarsGlobal);
}

ServerSubmit::ServerSubmit()
{
    mClient = GameHiscores();
    if (TWindowScript* script = GameWindowScript())
    {
        lua_State* L = script->GetState();
        // The global is kept before the next line overwrites it; the other way round, the
        // destructor would restore this window's own function.
        mReplaced.Keep(L, "SubmitToServer");
        RegisterLuaMember(L, "SubmitToServer", this, &ServerSubmit::SubmitToServer);
    }
}

ServerSubmit::~ServerSubmit()
{
    // The registered function is bound to this window, so it has to leave the Lua globals before
    // the window is gone.
    mReplaced.Restore();
}

TString ServerSubmit::GetSetupVars(bool medalsMode)
{
    Settings* settings = Settings::Get();
    TQmHiscores* client = GameHiscores();
    TString name;
    if (settings && settings->GetPrefs())
        name = settings->GetPrefs()->GetValue(kAnonNameKey, TString(), settings->GetCurrentUser());
    // Every value is a quoted literal: a name such as "x'; os.exit() --"
    // stays a name.
    TString text = TString("gNameEdit=") + TScript::QuoteString(name) + "; ";
    TString account, password;
    if (client && client->GetRememberedAccount(&account, &password))
    {
        text += TString("gAccountEdit=") + TScript::QuoteString(account) + "; ";
        text += TString("gPassEdit=") +
                TScript::QuoteString(password.Length() > 0 ? TString(kRememberedPassword) : TString()) + "; ";
        text += "gRemember=true; ";
    }
    else
    {
        text += "gAccountEdit=''; gPassEdit=''; gRemember=false; ";
    }
    if (medalsMode)
    {
        text += "gMedalsMode=true;";
    }
    else
    {
        int score = 0, rank = 0;
        // A failed lookup counts as a score of 0, whatever the call left in the variable.
        if (!client || !client->GetPlayerScore(2, &score, &rank, nullptr, 0))
            score = 0;
        text += TString::Format("gMedalsMode=false;gEligibleScore=%d", score);
    }
    return text;
}

void ServerSubmit::SubmitToServer(const TString& typedName, const TString& account,
                                  const TString& typedPassword, bool remember, bool medalsMode)
{
    TString password = ResolvePassword(mClient, account, typedPassword);
    // An account without a password counts as no account. If the player changes the account but
    // leaves the placeholder, the password resolves to empty and the submission goes out under the
    // name instead.
    bool withAccount = account.Length() > 0 && password.Length() > 0;
    TString name = typedName;
    if (!medalsMode)
    {
        bool anonymousOnly = TPlatform::GetSetting("hiscoreanon", "0") == "1";
        if (anonymousOnly || !withAccount)
        {
            name = TrimName(typedName);
            // Without an account the name alone identifies the player, so a blank one stops here,
            // before anything is stored or sent.
            if (name.Length() == 0)
            {
                ShowInvalidName();
                return;
            }
        }
    }
    int flags = medalsMode ? kMedalsOnly : kAllParts;
    bool started = false;
    if (withAccount)
    {
        if (mClient && !mClient->CanSendPassword())
        {
            // Over plain http the password would be readable on the way; the
            // player is told why instead of a general failure.
            SwitchModes(true);
            ShowError(GameString("errorpasswordneedshttps"));
            return;
        }
        // A missing client leaves started false and ends in the same error display as a refused
        // submission.
        started = mClient && mClient->Submit(account, password, remember ? 1 : 0, flags);
    }
    else
    {
        Settings* settings = Settings::Get();
        // The name is stored before the attempt, so GetSetupVars offers it again next time even if
        // the submission fails.
        if (settings && settings->GetPrefs())
            settings->GetPrefs()->SetValue(kAnonNameKey, name, settings->GetCurrentUser(), true);
        started = mClient && mClient->Submit(name, TString(), remember ? 1 : 0, flags);
    }
    // Assigned from the result rather than just set, so a refused start also clears the mark.
    mSubmitting = started;
    SwitchModes(true);
    if (!started)
    {
        // Nothing went out (a name the client refuses, nothing to submit):
        // polling would read the previous request's reply as this one's.
        ShowError(GameString("errorsubmitfailed"));
        return;
    }
    StartAnimation(kPollMs, true, true, false);
}

void ServerSubmit::SwitchModes(bool waiting)
{
    TString text = TString::Format("SwitchModes(%s)", waiting ? "true" : "false");
    RunScript(text.CStr());
}

void ServerSubmit::ShowError(const TString& text)
{
    // Works on top of the waiting look: SubmitToServer and ShowInvalidName switch to it first, and
    // for Update it has been on since the request began. The connecting part then gives way to the
    // text and its confirmation.
    ShowNamedText(this, "submiterror", text);
    ShowNamed(this, "submitconnect", false);
    ShowNamed(this, "submiterrorok", true);
}

void ServerSubmit::ShowInvalidName()
{
    SwitchModes(true);
    ShowError(GameString("errorinvalidusername"));
}

// Returns true only while the request is still running, which is status 1. Status 2 is an error
// with a message, and any other status is taken as completed.
bool ServerSubmit::Update()
{
    if (!mClient || !mSubmitting)
        return false;
    // Zeroed, so the message reads as an empty string if Poll writes nothing into it.
    char message[kMessageSize] = {};
    char flag = 0;
    int status = mClient->Poll(message, sizeof message, &flag);
    if (status == 1)
        return true;
    // Cleared before the result is handled, so a further Update returns at the top and the same
    // result is not handled twice.
    mSubmitting = false;
    if (status == 2)
    {
        // The server's words, shown as plain text.
        ShowError(TTextLayout::EscapeMarkup(message));
        return false;
    }
    // The result is put in gReturnValue before the modal layer is popped, so it is in place when
    // the dialog closes. A flag of 0 gives 'success', any other value 'qualified'.
    RunScript(flag == 0 ? "gReturnValue='success'" : "gReturnValue='qualified'");
    if (TModalWindow* layer = GetModalParent())
        if (TWindowManager* manager = TWindowManager::Get())
            manager->DoPopModal(layer->GetIdText());
    return false;
}

bool ServerSubmit::OnMessage(TMessage* message)
{
    if (!message || message->mType != kTextEditChanged)
        return false;
    if (message->mName == "accountedit")
    {
        // The placeholder stands for the remembered account's password only.
        TWindow* pass = FindNamed(this, kPasswordEdit);
        // A password typed by hand differs from the placeholder and survives a change of account.
        if (GetWindowText(pass) == TString(kRememberedPassword))
            SetWindowText(pass, TString());
    }
    // Either field is enough to offer the button; the full check is left to SubmitToServer. A name
    // of one space shows the button, yet without an account it is refused there as blank.
    bool filled = GetWindowText(FindNamed(this, "nameedit")).Length() > 0 ||
                  GetWindowText(FindNamed(this, "accountedit")).Length() > 0;
    if (TWindow* button = FindNamed(this, "submittoserver"))
    {
        ShowWindow(button, filled);
        // A hidden button drops its hover look.
        if (!filled)
            button->OnMouseLeave();
    }
    MarkScreenDirty();
    return true;
}
