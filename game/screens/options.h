// The options screen's native window: it shows the full-screen and mute
// switches in their current state, moves the sound groups' volumes live while
// the sliders are dragged, lets the player hear each level on release, and
// stores the levels when the screen script calls "SaveVolumes". The controls
// are the script's children under fixed names; a missing one, or one of
// another kind, is left alone.
#pragma once

#include <memory>

#include "ui/twindow.h"

class TSound;

class Options : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Binds "SaveVolumes" to this window, the newest options screen.
    Options();
    ~Options() override;
    const char* GetClassName() const override { return "Options"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    // Sets the switches and sliders from the current user's stored values.
    // The base layout pass is not run again: the script placed the controls.
    void PostInit(TWindowStyle& style) override;
    bool OnMessage(TMessage* message) override;
    // Keeps the full-screen switch showing the display's mode.
    void Draw() override;

    // Stores each slider's level (0..1000) for the current user.
    void SaveVolumes();

    // The voice sample or music cue last played, kept so the next one can
    // stop it.
    const std::shared_ptr<TSound>& GetSample() const { return mSample; }

private:
    void ShowDisplayMode();
    void PlaySample(const char* name, int group);

    std::shared_ptr<TSound> mSample;
};
