/*
 * Drives the score submission dialog from script to server and back: a test queues a score or
 * medal in the client, builds the dialog from a Lua layout, calls the script global SubmitToServer
 * and polls until the exchange is over. It then reads the result from three places: the dialog's
 * labels and script globals, the documents the test server received, and the stored name or
 * account. The server's request list grows through a test, so checks look at the last request or
 * count from a remembered size. A submitted score is used up, so tests add a fresh one before
 * submitting again.
 */
#include <string>
#include <vector>

#include "app/tplatformevent.h"
#include "data/prefsdb.h"
#include "data/xml.h"
#include "game/framework/serversubmit.h"
#include "tests/game/scorewindowfixture.h"
#include "ui/tscript.h"

namespace
{

// The dialog's layout: the three fields, the button hidden until something
// is typed, the error parts, and a "SwitchModes" that records its calls.
const char kSubmitLayout[] =
    "gSwitches = ''\n"
    "function SwitchModes( b ) gSwitches = gSwitches .. tostring( b ) .. ';' end\n"
    "MakeDialog{ SubmitWindow{ name = 'submit', x = 0, y = 0, w = 400, h = 300,\n"
    "  TextEdit{ name = 'nameedit', x = 10, y = 10, w = 200, h = 24, length = 40 },\n"
    "  TextEdit{ name = 'accountedit', x = 10, y = 40, w = 200, h = 24, length = 40 },\n"
    "  TextEdit{ name = 'passedit', x = 10, y = 70, w = 200, h = 24, length = 40, password = true },\n"
    "  Button{ name = 'submittoserver', x = 10, y = 100, w = 50, h = 20 },\n"
    "  Text{ name = 'submiterror', x = 10, y = 130, w = 300, h = 30 },\n"
    "  Text{ name = 'submitconnect', x = 10, y = 160, w = 300, h = 30 },\n"
    "  Button{ name = 'submiterrorok', x = 10, y = 200, w = 50, h = 20 } } }\n"
    "EnableWindow( 'submittoserver', false )\n";

// Open, Submit, Finish and Close are meant to run in that order. Submit may already end in an
// error shown in the dialog, and then there is nothing for Finish to wait for.
class ServerSubmitTest : public ScoreWindowTest
{
protected:
    // Decides whether passwords may be sent at all; the plain http fixture below turns it off and
    // sees them refused.
    bool SecureServer() const override { return true; }

    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        // Gives both modes something to send from the start: the score for a normal submission,
        // the medal for medals mode. The 500 comes back as gEligibleScore in the set-up test.
        mClient->AddLocalScore(500, false, nullptr);
        mClient->AddMedal("gold", 0, "");
    }

    // Runs the layout afresh, which also empties gSwitches, so each opening counts its own mode
    // switches.
    ServerSubmit* Open(const char* layout = kSubmitLayout)
    {
        mWindow = Build<ServerSubmit>(layout, "submit");
        return mWindow;
    }
    void SetGlobal(const char* name, const std::string& value)
    {
        // The value is pushed with its length and never becomes Lua source, so quotes, newlines
        // and brackets in it need no escaping.
        lua_pushstring(L, name);
        lua_pushlstring(L, value.data(), value.size());
        lua_settable(L, LUA_GLOBALSINDEX);
    }
    // Calls the script global with the values as the fields would give them.
    void Submit(const std::string& name, const std::string& account, const std::string& password,
                bool medals = false, bool remember = false)
    {
        // The texts travel through globals and the script line names just those, so no typed text
        // can break it. Mind the order: the script takes remember before medals, while this helper
        // takes medals first.
        SetGlobal("gN", name);
        SetGlobal("gA", account);
        SetGlobal("gP", password);
        Run(std::string("SubmitToServer( gN, gA, gP, ") + (remember ? "true" : "false") + ", " +
            (medals ? "true" : "false") + " )");
    }
    // Polls until the dialog stops polling.
    void Finish()
    {
        // The condition never holds, so it cannot cut the polling short.
        PollUntil(mWindow, [] { return false; });
    }
    bool LayerOpen() const
    {
        // Compares addresses without touching mLayer, which may point to a layer the dialog has
        // already closed.
        for (TModalWindow* layer : mManager->GetModalStack())
            if (layer == mLayer)
                return true;
        return false;
    }
    void Close()
    {
        // A submission that succeeded has popped the layer itself, so popping again is skipped.
        // The flush still has to run in both cases, and mWindow must not be used afterwards until
        // Open sets it again.
        if (LayerOpen())
            Run("DoPopModal( '" + mLayerId + "' )");
        mManager->FlushClosedWindows();
        mLayer = nullptr;
    }
    std::string StoredName()
    {
        return mSettings->GetPrefs()->GetValue("_anonusername", "<none>", mSettings->GetCurrentUser()).CStr();
    }
    // An attribute of the last document the server received.
    std::string SentField(const char* attribute)
    {
        auto requests = mServer->Requests();
        if (requests.empty())
            return "<none>";
        TXmlNode document;
        document.ParseString(requests.back().document.c_str(), int(requests.back().document.size()));
        for (const char* root : {"score", "medals"})
            if (TXmlNode* node = document.FindChild(root))
                return node->GetAttribute(attribute).CStr();
        return "<unreadable>";
    }
    std::string SentName() { return SentField("name"); }
    void Type(const char* field, const std::string& keys)
    {
        // Focus decides which field gets the characters; "\b" in the keys deletes backwards. The
        // manager's messages are processed at the end so that the dialog has reacted before the
        // test looks at it.
        mManager->TakeFocus(Child(field));
        for (char c : keys)
        {
            TPlatformEvent e{kEventChar, static_cast<unsigned char>(c), 0, 0, 0};
            mManager->HandleEvent(e);
        }
        mManager->ProcessMessages();
    }

    ServerSubmit* mWindow = nullptr;
};

// Spaces round a name are trimmed for a score, so "  Ann Lee  " goes out as "Ann Lee", and a blank
// name is refused unless an account replaces it. With hiscoreanon at 1 the account no longer
// excuses a blank name. Medals mode takes the name as it is, "  Cy " with its spaces.
TEST_F(ServerSubmitTest, NamesAreTrimmedAndValidatedUnlessAnAccountOrMedalsDecide)
{
    struct Case
    {
        const char* name;
        const char* account;
        const char* password;
        bool anonymousOnly;
        bool medals;
        bool refused;
        const char* sent;   // the name the server saw
        const char* stored; // "_anonusername" afterwards
    } cases[] = {
        {"   ", "", "", false, false, true, "<none>", ""},
        {"", "", "", false, false, true, "<none>", ""},
        {"  Ann Lee  ", "", "", false, false, false, "Ann Lee", "Ann Lee"},
        {"   ", "acct", "pw", false, false, false, "acct", ""},
        {"   ", "acct", "pw", true, false, true, "<none>", ""},
        {" Bo ", "acct", "pw", true, false, false, "acct", ""},
        {"  Cy ", "", "", false, true, false, "  Cy ", "  Cy "},
        {"   ", "", "", false, true, false, "   ", "   "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("name '") + c.name + "' account '" + c.account + "'");
        // Cleared for each row, so a name stored by the row before cannot pass for this row's.
        mSettings->GetPrefs()->SetValue("_anonusername", "", mSettings->GetCurrentUser(), true);
        TPlatform::SetSetting("hiscoreanon", c.anonymousOnly ? "1" : "0");
        // Refused rows must leave this count alone, the others must raise it by exactly one.
        size_t before = mServer->Requests().size();
        Open();
        Submit(c.name, c.account, c.password, c.medals);
        // One call with true, made for refused names as well as for accepted ones.
        EXPECT_EQ(Lua("return gSwitches"), "true;");
        if (c.refused)
        {
            EXPECT_TRUE(Shown("submiterror"));
            EXPECT_EQ(Text("submiterror"), "Please enter a valid name.");
            EXPECT_FALSE(Shown("submitconnect"));
            EXPECT_TRUE(Shown("submiterrorok"));
            EXPECT_EQ(mServer->Requests().size(), before);
        }
        else
        {
            Finish();
            ASSERT_EQ(mServer->Requests().size(), before + 1);
            EXPECT_EQ(SentName(), c.sent);
            EXPECT_EQ(mServer->Field(before, "action"), c.medals ? "medals" : "submit");
            // Score submissions take the medals along when they have a password.
            mClient->AddLocalScore(500 + int(before), false, nullptr);
            // The count makes each medal name new: the first accepted row adds "m0", the next
            // "m1". Refused rows used nothing up and need no refill.
            mClient->AddMedal(TString::Format("m%d", int(before)).CStr(), 0, "");
        }
        // Stays empty when the account was sent, even for the row that also gave the valid name "
        // Bo ".
        EXPECT_EQ(StoredName(), c.stored);
        Close();
    }
}

// The script that opened the dialog learns the outcome from gReturnValue: "success" for medals,
// "qualified" for a score.
TEST_F(ServerSubmitTest, FullSubmissionLeavesItsResultAndClosesTheDialog)
{
    struct Case
    {
        bool medals;
        const char* result;
    } cases[] = {{true, "success"}, {false, "qualified"}};
    for (const Case& c : cases)
    {
        Open();
        ASSERT_TRUE(LayerOpen());
        // Cleared first, or the second pass could read the value left by the first.
        Run("gReturnValue = nil");
        Submit("Ann", "", "", c.medals);
        Finish();
        EXPECT_EQ(Lua("return gReturnValue"), c.result);
        EXPECT_FALSE(LayerOpen());
        // The layer has gone by now, so this just flushes the closed windows.
        Close();
        mClient->AddLocalScore(900, false, nullptr);
    }
}

TEST_F(ServerSubmitTest, ServerErrorsShowInTheDialog)
{
    mServer->AddAccount("acct", "right");
    Open();
    Submit("", "acct", "wrong");
    Finish();
    EXPECT_TRUE(LayerOpen());
    EXPECT_TRUE(Shown("submiterror"));
    EXPECT_EQ(Text("submiterror"), "hiscore.error.invalidUsernameOrPassword");
    EXPECT_FALSE(Shown("submitconnect"));
    EXPECT_TRUE(Shown("submiterrorok"));
    // A failed submission leaves no result, so a script cannot take the open dialog for a finished
    // one.
    EXPECT_EQ(Lua("return gReturnValue"), "nil");
}

// The name with a two-byte character passes the dialog's check for blank names, as the message
// shows, but leads to no submission. Update returning false then means no polling, so the earlier
// reply is not picked up.
TEST_F(ServerSubmitTest, NothingToSubmitIsAnErrorNotASuccess)
{
    // A finished exchange lies before: its reply must not count for this one.
    mClient->RequestCategoryInformation();
    WaitForClient();
    Open();
    Submit("An\xc3\xa9", "", "");
    EXPECT_TRUE(Shown("submiterror"));
    EXPECT_EQ(Text("submiterror"), "Nothing could be submitted.");
    EXPECT_FALSE(mWindow->Update());
    EXPECT_TRUE(LayerOpen());
    EXPECT_EQ(Lua("return gReturnValue"), "nil");
}

TEST_F(ServerSubmitTest, SubmitButtonShowsOnlyWhileAFieldHoldsText)
{
    Open();
    EXPECT_FALSE(Shown("submittoserver"));
    Type("nameedit", "a");
    EXPECT_TRUE(Shown("submittoserver"));
    Type("nameedit", "\b");
    // Shows that the button is hidden again when the text goes, not just shown once on the first
    // key.
    EXPECT_FALSE(Shown("submittoserver"));
    Type("accountedit", "xy");
    EXPECT_TRUE(Shown("submittoserver"));
    Type("accountedit", "\b\b");
    EXPECT_FALSE(Shown("submittoserver"));
    // The password alone does not count.
    Type("passedit", "pw");
    EXPECT_FALSE(Shown("submittoserver"));
}

TEST_F(ServerSubmitTest, SetupValuesStayValues)
{
    // Holds what would end a Lua string early: both quotes, a closing long bracket, a backslash
    // and a newline.
    const std::string name = "x'; os.exit() --\"]]\\\n";
    mSettings->GetPrefs()->SetValue("_anonusername", name.c_str(), mSettings->GetCurrentUser(), true);
    Open();
    // The set-up values arrive as Lua source, so they must survive being compiled and run.
    Run("loadstring( GetLuaServerSubmitSetupVars( false ) )()");
    EXPECT_EQ(Lua("return gNameEdit"), name);
    EXPECT_EQ(Lua("return gAccountEdit"), "");
    EXPECT_EQ(Lua("return gPassEdit"), "");
    EXPECT_EQ(Lua("return gRemember"), "false");
    EXPECT_EQ(Lua("return gMedalsMode"), "false");
    EXPECT_EQ(Lua("return gEligibleScore"), "500");
    Run("loadstring( GetLuaServerSubmitSetupVars( true ) )()");
    EXPECT_EQ(Lua("return gMedalsMode"), "true");
    // "gMedalsMode=true;" is 17 characters long, so finding it at length minus 17 proves it is the
    // last statement and occurs nowhere earlier.
    EXPECT_EQ(ServerSubmit::GetSetupVars(true).Find("gMedalsMode=true;"),
              ServerSubmit::GetSetupVars(true).Length() - 17);

    // The name as typed goes to the server and the store as plain text.
    Submit(name, "", "");
    Finish();
    // The trailing newline is kept: trimming removes spaces but not this.
    EXPECT_EQ(SentName(), "x'; os.exit() --\"]]\\\n");
    EXPECT_EQ(StoredName(), name);
    EXPECT_EQ(Lua("return gReturnValue"), "qualified");
}

TEST_F(ServerSubmitTest, RememberedPasswordStaysNative)
{
    ASSERT_TRUE(mClient->Submit("o'brien", "s3cret", 1, 1));
    WaitForClient();
    mClient->AddLocalScore(800, false, nullptr);

    Open();
    TString setup = ServerSubmit::GetSetupVars(false);
    // A negative position means the password is nowhere in the source handed to the script.
    EXPECT_LT(setup.Find("s3cret"), 0) << setup.CStr();
    Run("loadstring( GetLuaServerSubmitSetupVars( false ) )()");
    EXPECT_EQ(Lua("return gAccountEdit"), "o'brien");
    // The script sees this fixed placeholder in place of the password; the dialog swaps it for the
    // kept one when submitting.
    EXPECT_EQ(Lua("return gPassEdit"), ServerSubmit::kRememberedPassword);
    EXPECT_EQ(Lua("return gRemember"), "true");

    // The placeholder sends the kept password.
    Run("SubmitToServer( gNameEdit, gAccountEdit, gPassEdit, gRemember, false )");
    Finish();
    EXPECT_EQ(SentName(), "o'brien");
    EXPECT_EQ(SentField("password"), "s3cret");
    Close();

    // A typed password replaces it; placeholder bytes left from editing go.
    mClient->AddLocalScore(900, false, nullptr);
    Open();
    Submit("", "o'brien", std::string("n3w") + ServerSubmit::kRememberedPassword + "pw");
    Finish();
    // "n3w", the placeholder and "pw" were given; with the placeholder's bytes taken out "n3wpw"
    // remains.
    EXPECT_EQ(SentField("password"), "n3wpw");
}

TEST_F(ServerSubmitTest, PlaceholderStandsOnlyForTheAccountItWasFilledFor)
{
    ASSERT_TRUE(mClient->Submit("acctA", "s3cret", 1, 1));
    WaitForClient();
    // A layout whose fields start from the set-up values, as the game's does.
    const std::string layout = "loadstring( GetLuaServerSubmitSetupVars( false ) )()\n" +
                               std::string(kSubmitLayout) +
                               "SetLabel( 'accountedit', gAccountEdit ) SetLabel( 'passedit', gPassEdit )\n";
    // Gives "name/password", so "anon/" is a remembered name with an empty password.
    auto remembered = [this]
    {
        TString name, password;
        if (!mClient->GetRememberedAccount(&name, &password))
            return std::string("<none>");
        return std::string(name.CStr()) + "/" + password.CStr();
    };
    const std::string send =
        "SubmitToServer( 'anon', GetLabel( 'accountedit' ), GetLabel( 'passedit' ), true, false )";

    // Editing the account clears the placeholder: account B gets no password.
    mClient->AddLocalScore(800, false, nullptr);
    Open(layout.c_str());
    // Without this the empty field checked below could have been empty from the start.
    ASSERT_EQ(Text("passedit"), ServerSubmit::kRememberedPassword);
    Type("accountedit", "B");
    EXPECT_EQ(Text("accountedit"), "acctAB");
    EXPECT_EQ(Text("passedit"), "");
    Run(send);
    Finish();
    // With the password gone the account is not used, and the anonymous name is sent and
    // remembered instead.
    EXPECT_EQ(SentName(), "anon");
    EXPECT_EQ(SentField("password"), "");
    EXPECT_EQ(remembered(), "anon/");
    Close();

    // A script that hands the placeholder over with another account does not
    // get the kept password either, nor does it remember it for that account.
    ASSERT_TRUE(mClient->Submit("acctA", "s3cret", 1, 1));
    WaitForClient();
    mClient->AddLocalScore(900, false, nullptr);
    // Nothing is typed this time, so the clearing on edit never runs and the submission itself has
    // to compare the accounts.
    Open();
    Submit("anon", "acctB", ServerSubmit::kRememberedPassword, false, true);
    Finish();
    EXPECT_EQ(SentName(), "anon");
    EXPECT_EQ(SentField("password"), "");
    EXPECT_EQ(remembered(), "anon/");
    Close();

    // Editing the name or the password leaves it alone; the same account
    // still sends the kept password.
    ASSERT_TRUE(mClient->Submit("acctA", "s3cret", 1, 1));
    WaitForClient();
    mClient->AddLocalScore(1000, false, nullptr);
    Open(layout.c_str());
    Type("nameedit", "x");
    EXPECT_EQ(Text("passedit"), ServerSubmit::kRememberedPassword);
    Run(send);
    Finish();
    EXPECT_EQ(SentName(), "acctA");
    EXPECT_EQ(SentField("password"), "s3cret");
    EXPECT_EQ(remembered(), "acctA/s3cret");
}

TEST_F(ServerSubmitTest, NoPasswordInTheLogWhenScriptsFail)
{
    ASSERT_TRUE(mClient->Submit("acct", "s3cret", 1, 1));
    WaitForClient();
    mClient->AddLocalScore(800, false, nullptr);
    // Added after the first submission, so that one is remembered and the kept password is now
    // wrong for the server.
    mServer->AddAccount("acct", "other");

    // A layout whose mode switch is broken, set up from the remembered account.
    std::string layout = std::string(kSubmitLayout) +
                         "function SwitchModes( b ) error( 'broken switch ' .. tostring( gPassEdit ) ) end\n";
    Open(layout.c_str());
    Run("loadstring( GetLuaServerSubmitSetupVars( false ) )()");
    // Fails on purpose with the whole set-up source in the failing chunk, since a logged script
    // error may quote it.
    EXPECT_NE(mManager->GetWindowScript()->DoLuaString(
                  (ServerSubmit::GetSetupVars(false) + " error( 'setup failed' )").CStr(), -1, 0),
              0);
    Run("SubmitToServer( gNameEdit, gAccountEdit, gPassEdit, gRemember, false )");
    Finish();
    EXPECT_EQ(Text("submiterror"), "hiscore.error.invalidUsernameOrPassword");
    std::string log = Log();
    // These two finds prove that both errors reached the log; otherwise the missing password would
    // prove nothing.
    EXPECT_NE(log.find("broken switch"), std::string::npos) << log;
    EXPECT_NE(log.find("setup failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

// The same dialog with a plain http server.
class ServerSubmitPlainHttpTest : public ServerSubmitTest
{
protected:
    bool SecureServer() const override { return false; }
};

TEST_F(ServerSubmitPlainHttpTest, APasswordIsRefusedWithItsOwnLabelAndNamesStillGo)
{
    // Neither pass sends anything, so the score and medal from SetUp last for both and for the
    // submission after the loop.
    for (bool medals : {false, true})
    {
        SCOPED_TRACE(medals ? "medals" : "score");
        Open();
        Submit("Ann", "acct", "s3cret", medals, true);
        EXPECT_TRUE(Shown("submiterror"));
        EXPECT_EQ(Text("submiterror"), "Passwords go to secure servers only.");
        EXPECT_FALSE(Shown("submitconnect"));
        EXPECT_TRUE(Shown("submiterrorok"));
        EXPECT_FALSE(mWindow->Update());
        EXPECT_TRUE(LayerOpen());
        EXPECT_TRUE(mServer->Requests().empty());
        // The call asked to remember the account, but a refused password must not be kept either.
        EXPECT_FALSE(mClient->GetRememberedAccount(nullptr, nullptr));
        Close();
    }
    // Without a password the name goes as before.
    Open();
    Submit("Ann", "", "");
    Finish();
    EXPECT_EQ(SentName(), "Ann");
    EXPECT_EQ(Lua("return gReturnValue"), "qualified");
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
}

// The dialog puts its own SubmitToServer in place while it exists and gives the earlier function
// back when it is destroyed, which Close brings about by flushing.
TEST_F(ServerSubmitTest, ReplacedGlobalIsRestored)
{
    Run("function SubmitToServer() return 'mine' end");
    Open();
    EXPECT_STREQ(mWindow->GetClassName(), "ServerSubmit");
    // The blank name is refused, but the recorded mode switch shows that the dialog's function ran
    // and not the script's.
    EXPECT_EQ(Lua("SubmitToServer( '', '', '', false, false ) return gSwitches"), "true;");
    Close();
    EXPECT_EQ(Lua("return SubmitToServer()"), "mine");
}

} // namespace
