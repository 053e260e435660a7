// The one script that builds and drives the user interface. Created by the platform
// facade with its own script state and owned by the window manager; engine objects
// register their script globals on its state.
#pragma once

#include "ui/tscript.h"

#include <map>
#include <vector>

class TWindow;
class TFlashHost;
class TLuaFunction;
class TMessage;

class TWindowScript : public TScript
{
public:
    explicit TWindowScript(lua_State* state = nullptr);
    ~TWindowScript() override;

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
    void PopWindow();
    // Restarts the parent stack at a layer (empty for null).
    void SetModalRoot(TWindow* layer);
    TWindow* GetCurrentParent() const { return mParents.empty() ? nullptr : mParents.back(); }

    // Makes a window type creatable by name.
    void DefineWindowType(const TString& typeName, TWindow* (*creator)());
    TWindow* (*GetWindowCreator(const TString& typeName) const)();
    // A message no window took; the script side owns it from here.
    void DeliverMessage(TMessage* message, TLuaFunction* handler);

private:
    void RegisterGlobals();

    bool mTranslateLabels;
    TFlashHost* mMovie;
    std::vector<TWindow*> mParents;
    std::map<TString, TWindow* (*)()> mCreators;
};
