// The one script that builds and drives the user interface. Created by the platform
// facade with its own script state and owned by the window manager; engine objects
// register their script globals on its state.
#pragma once

#include "ui/tscript.h"

class TWindow;
class TFlashHost;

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

private:
    void RegisterGlobals();

    bool mTranslateLabels;
    TFlashHost* mMovie;
};
