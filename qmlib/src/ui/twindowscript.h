// The one script that builds and drives the user interface. Created by the platform
// facade with its own script state and owned by the window manager; engine objects
// register their script globals on its state. Scripts build windows from tables by
// type name and wait for messages by yielding the script's coroutine in
// HandleGetMessage; a delivered message, a timer or a native call resumes it.
#pragma once

#include "ui/tluaobject.h"
#include "ui/tmessage.h"
#include "ui/tscript.h"

#include <map>
#include <vector>

class TWindow;
class TFlashHost;
class TLuaFunction;

// A native message made from a script message: it copies the type, name and
// target and keeps the script's own message value, which is what the script
// gets back. Deleting the wrapper leaves the wrapped message to the script.
class TLuaMessageWrapper : public TMessage
{
public:
    static const TClassId ClassId;

    // The script message is the value at the stack index.
    TLuaMessageWrapper(lua_State* L, int index);
    const char* GetClassName() const override { return "TLuaMessageWrapper"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TMessage::IsKindOf(id); }
    TMessage* GetNativeMessage() override { return mWrapped ? mWrapped : this; }

    // Pushes the script's message value.
    void PushScriptValue() const { mValue.Push(); }

private:
    TMessage* mWrapped;
    TLuaMessage mValue;
};

class TWindowScript : public TScript
{
public:
    explicit TWindowScript(lua_State* state = nullptr);
    ~TWindowScript() override;

    // Resumes the waiting script with (nil, the closure on top of the stack);
    // true when the resume succeeded.
    bool ResumeWithCall() override;

    // Runs the main-loop file, which must return a function: that function
    // becomes the script's coroutine, the one every screen waits in. A file
    // that returns none is logged; false then, or when it fails.
    bool RunMainLoop(const TString& file);

    // Stops a playing movie with the script stack preserved.
    void AbortMovie();
    // "StartMovie", "IsMoviePlaying" and "StopMovie" of the scripts.
    bool StartMovie(const char* file, bool translate, bool allowInput);
    bool IsMoviePlaying() const;
    void StopMovie();

    bool GetTranslateLabels() const { return mTranslateLabels; }
    void SetTranslateLabels(bool on) { mTranslateLabels = on; }

    // The parent stack: windows made by the script go into its last element.
    void PushWindow(TWindow* parent);
    void PushParent(TWindow* parent) { PushWindow(parent); }
    // Pops the last element unless it is the only one.
    void PopWindow();
    // Restarts the parent stack at a layer (empty for null).
    void SetModalRoot(TWindow* layer);
    TWindow* GetCurrentParent() const { return mParents.empty() ? nullptr : mParents.back(); }

    // Makes a window type creatable by name.
    void DefineWindowType(const TString& typeName, TWindow* (*creator)());
    TWindow* (*GetWindowCreator(const TString& typeName) const)();
    // A message no window took (null: a command alone); the script side owns it
    // from here. The handler stays its caller's.
    void DeliverMessage(TMessage* message, TLuaFunction* handler);
    // Adds the new window to the current parent, initialises it from the
    // style table on top of the script's own stack (GetState) and makes it the current parent.
    void CreateWindowFromTable(TWindow* window);
    bool IsWaitingForMessage() const { return mWaiting; }

private:
    void RegisterGlobals();
    void CreateMessageMetatable();
    // Pushes a message as the script sees it; takes the message.
    void PushMessage(TMessage* message);
    TWindow* FindInTopLayer(const TString& name) const;
    TWindow* FindInParent(const TString& name) const;
    TWindow* FindThroughLayers(const TString& name) const;

    // The script globals.
    void PostCreate(TLuaTable* table, const TString& typeName);
    TString GetLabel(const TString& name);
    void RegisterHotkeyGlobal(const TString& keyName, const TString& buttonName);
    void SetLabel(const TString& name, const TString& text);
    void SetBitmap(const TString& name, const TString& file, double scale);
    void SetPosition(const TString& name, int x, int y);
    int SetCommand(lua_State* L);
    void SetWindowName(const TString& name);
    void FillRect(TLuaTable* rect, TLuaTable* colour);
    double GetTimer();
    void DoSelectLayer(int index);
    bool EnableWindow(const TString& name, bool on);
    bool GetButtonToggleState(const TString& name);
    void SetButtonToggleState(const TString& name, bool on);
    void PopWindowGlobal();
    void RealSetFocus(const TString& name);
    bool StringToClipboard(const TString& text);
    void UpdateWindow();
    TString PushModal(const TString& name);
    void ClearModalChildren();
    int GetWindowDepth();
    void DoPopModal(const TString& key);
    int HandleGetMessage(lua_State* L);
    int GenericCreate(lua_State* L);
    TMessage* CreateCloseMessage();
    int PostMessage(lua_State* L);
    int PostMessageToParent(lua_State* L);
    TString GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                      const TString& a4, const TString& a5);
    bool StartMovieGlobal(const char* file, bool translate, bool allowInput);
    bool IsMoviePlayingGlobal();
    void StopMovieGlobal();
    bool ImageLoaded(const TString& name);
    void DestroyWindow(const TString& name);
    void DoFitToChildren();

    bool mWaiting;
    bool mTranslateLabels;
    TFlashHost* mMovie;
    std::vector<TWindow*> mParents;
    std::map<TString, TWindow* (*)()> mCreators;
};
