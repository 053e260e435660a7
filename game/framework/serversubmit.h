// ServerSubmit, the window type "SubmitWindow": the dialog in which the
// player submits the best local score (or only the medals) to the high-score
// server. Its layout script holds the edit fields "nameedit", "accountedit"
// and the password field, the button "submittoserver" and the error parts,
// reads its start values from "GetLuaServerSubmitSetupVars", calls
// "SubmitToServer" on confirmation and provides "SwitchModes(b)", which the
// window calls to switch to the waiting or error look.
//
// A remembered password never reaches the script: the set-up text gives the
// password field ("passedit") a placeholder, and a submission that still
// carries it for the remembered account uses the password the high-score
// client keeps. Editing the account field clears the placeholder. A password
// goes only to a server the client may send it to (https); otherwise the
// dialog says why and sends nothing.
#pragma once

#include "base/tstring.h"
#include "ui/treplacedglobals.h"
#include "ui/twindow.h"

class TQmHiscores;

class ServerSubmit : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();
    // Defines the window type "SubmitWindow" and the global
    // "GetLuaServerSubmitSetupVars".
    static void Register();

    // What the password field shows for a remembered password: bytes no
    // keyboard or paste can put into an edit field.
    static const char* const kRememberedPassword;
    // The name of the password field.
    static const char* const kPasswordEdit;

    ServerSubmit();
    const char* GetClassName() const override { return "ServerSubmit"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~ServerSubmit() override;

    bool OnMessage(TMessage* message) override;
    bool Update() override;

    // The Lua assignments that prepare the dialog's fields, every value a
    // quoted string literal.
    static TString GetSetupVars(bool medalsMode);
    void SubmitToServer(const TString& name, const TString& account, const TString& password, bool remember,
                        bool medalsMode);

private:
    void SwitchModes(bool waiting);
    void ShowError(const TString& text);
    void ShowInvalidName();

    TQmHiscores* mClient = nullptr;
    // Set while a submission this dialog started is running: only then does
    // the client's status speak of it.
    bool mSubmitting = false;
    TReplacedGlobals mReplaced;
};
