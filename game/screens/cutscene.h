// A cutscene level: one movie or picture shown as a splash screen, then the
// next level of the flow, or the credits when the level asks for them.
// "scripts/cutscene.lua" creates a Cutscene with the flow in its creation
// table; the window script's DisplaySplash draws the splash from the three
// globals the cutscene binds.
#pragma once

#include "base/tstring.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class Cutscene : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // The splash's time limit. No movie player exists here, so the splash
    // always shows the picture; it holds until a click or a key, at most this
    // long. A playing movie would ignore it and run to its end.
    static constexpr int kSplashMs = 10000;
    // Run in the window script on the first tick. The splash's end leads on
    // at once: a player who closes the picture and then leaves finds the
    // level it leads to begun, as waiting would.
    static constexpr const char* kSplashText =
        "SetDefaultStyle(FlashStyle); DisplaySplash(CutsceneGetFlash(), CutsceneGetGraphic(), "
        "CutsceneGetTime());SetDefaultStyle(DefaultStyle);CutsceneSplashDone();";

    Cutscene();
    ~Cutscene() override;

    const char* GetClassName() const override { return "Cutscene"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;
    bool OnKeyDown(char, int) override { return false; }

    const TString& GetFlash() const { return mFlash; }
    const TString& GetGraphic() const { return mGraphic; }
    int GetTime() const { return mTime; }
    int GetCredits() const { return mCredits; }

private:
    // The globals' functions.
    TString ScriptFlash() { return mFlash; }
    TString ScriptGraphic() { return mGraphic; }
    int ScriptTime() { return mTime; }
    // Starts the credits or the next level, once; also the splash's end.
    void LeadOn();

    ScreenGlobals mGlobals;
    TString mFlash;
    TString mGraphic;
    int mTime = 0;
    int mCredits = 0;
    bool mSplashStarted = false;
    bool mLaunched = false;
};
