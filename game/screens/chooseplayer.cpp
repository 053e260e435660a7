#include "game/screens/chooseplayer.h"

#include "base/log.h"
#include "game/framework/nametext.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "lua/lua.h"
#include "ui/tbutton.h"
#include "ui/tluabinding.h"
#include "ui/tmessage.h"
#include "ui/tmodalwindow.h"
#include "ui/ttext.h"
#include "ui/ttextedit.h"
#include "ui/ttextlayout.h"
#include "ui/twindowscript.h"

namespace
{

// The player-choice screen the script's globals act on: the newest one, none
// once it has closed, so a late call does nothing.
ChoosePlayer* gLiveChoosePlayer = nullptr;

void SetPlayerChoicesGlobal()
{
    if (gLiveChoosePlayer)
        gLiveChoosePlayer->SetPlayerChoices();
}

int GetCurrentSelectedUserGlobal()
{
    return gLiveChoosePlayer ? gLiveChoosePlayer->GetCurrentSelectedUser() : 0;
}

TString GetSelectedPlayerNameGlobal()
{
    return gLiveChoosePlayer ? gLiveChoosePlayer->GetSelectedPlayerName() : TString();
}

// The first text field among the window's descendants, or null.
TWindow* FindTextField(TWindow* window)
{
    for (TWindow* child : window->GetChildren())
    {
        if (child->IsKindOf(TTextEdit::ClassId))
            return child;
        if (TWindow* found = FindTextField(child))
            return found;
    }
    return nullptr;
}

} // namespace

const TClassId ChoosePlayer::ClassId = reinterpret_cast<TClassId>(&ChoosePlayer::Create);

TWindow* ChoosePlayer::Create()
{
    return new ChoosePlayer;
}

ChoosePlayer::ChoosePlayer()
{
    gLiveChoosePlayer = this;
    TWindowScript* script = GameWindowScript();
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaFunction(L, "SetPlayerChoices", &SetPlayerChoicesGlobal);
    RegisterLuaFunction(L, "GetCurrentSelectedUser", &GetCurrentSelectedUserGlobal);
    RegisterLuaFunction(L, "GetSelectedPlayerName", &GetSelectedPlayerNameGlobal);
}

ChoosePlayer::~ChoosePlayer()
{
    if (gLiveChoosePlayer == this)
        gLiveChoosePlayer = nullptr;
}

void ChoosePlayer::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    // A click on a button or the panel focuses the layer, which hands the
    // keyboard straight back to the name field: typing always reaches it.
    mNameField = FindTextField(this);
    if (TModalWindow* layer = GetModalParent(); layer && mNameField)
        layer->SetFocusWindow(mNameField);
    SetPlayerChoices();
}

bool ChoosePlayer::OnMessage(TMessage* message)
{
    if (!message || message->mType != kTextEditChanged || !mNameField ||
        !(message->mName == mNameField->GetName()))
        return false;
    // A notice about the name ("Type a name first.") is answered by typing.
    SetWindowText(FindChild("message", -1), TString());
    return false;
}

void ChoosePlayer::SetPlayerChoices()
{
    Settings* settings = Settings::Get();
    TWindowScript* script = GameWindowScript();
    if (!settings || !script)
        return;
    // The players the saved game holds now: another copy of the game may
    // have added or deleted some since the list was last shown.
    settings->RereadPlayers();
    const int count = settings->GetNumUsers();
    const int current = settings->GetCurrentUser();
    lua_State* L = script->GetState();
    const int top = lua_gettop(L);
    lua_pushstring(L, "UpdatePlayerChoices");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushnumber(L, current);
    lua_pushnumber(L, count);
    lua_newtable(L);
    for (int i = 0; i < count && i < kMaxListed; ++i)
    {
        const TString name = settings->GetUserName(i);
        lua_pushlstring(L, name.CStr(), static_cast<size_t>(name.Length()));
        lua_rawseti(L, -2, i + 1);
    }
    // A failed call (no such function in the script, an error inside it) is
    // logged by the script's error handler.
    if (script->RunFunction(3, 1) != 0)
        WriteLog("UpdatePlayerChoices( %d, %d, <%d names> ) failed", current, count,
                 count < kMaxListed ? count : kMaxListed);
    lua_settop(L, top);
    FitSlotNames(count);
    // A slot clicked switches itself on after its command has run, and the
    // command may have found its player deleted by another copy, the list
    // read again moving another player into that slot: the slots are set
    // again once the click is over.
    StartAnimation(0, false, true, false);
}

bool ChoosePlayer::Update()
{
    Settings* settings = Settings::Get();
    const int current = settings ? settings->GetCurrentUser() : -1;
    for (int k = 0; k < kMaxListed; ++k)
    {
        TWindow* w = FindChild(TString::Format("button%d", k), -1);
        if (w && w->IsKindOf(TButton::ClassId))
            static_cast<TButton*>(w)->SetToggleState(k == current);
    }
    return false;
}

void ChoosePlayer::FitSlotNames(int count)
{
    Settings* settings = Settings::Get();
    for (int i = 0; settings && i < count && i < kMaxListed; ++i)
    {
        TWindow* slot = FindChild(TString::Format("button%d", i), -1);
        TWindow* label = slot ? slot->FindChild("label", -1) : nullptr;
        if (!label || !label->IsKindOf(TText::ClassId))
            continue;
        auto* text = static_cast<TText*>(label);
        if (!text->GetLayout())
            continue;
        if (mSlotSizes[i] == 0)
            mSlotSizes[i] = text->GetLayout()->GetFontSize();
        ShowNameOnOneLine(text, mSlotSizes[i], settings->GetUserName(i));
    }
}

int ChoosePlayer::GetCurrentSelectedUser()
{
    for (int k = 0; k < kMaxListed; ++k)
    {
        TWindow* w = FindChild(TString::Format("button%d", k), -1);
        if (w && w->IsKindOf(TButton::ClassId) && static_cast<TButton*>(w)->IsOn())
            return k;
    }
    return 0;
}

TString ChoosePlayer::GetSelectedPlayerName()
{
    Settings* settings = Settings::Get();
    const int index = GetCurrentSelectedUser();
    // Reading a user past the stored ones would add an empty user to the store.
    if (!settings || index >= settings->GetNumUsers())
        return TString();
    return settings->GetUserName(index);
}
