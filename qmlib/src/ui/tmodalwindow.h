// Modal layers: one screen's worth of windows each. Only the top layer gets
// input; the layers below keep their state with their clocks paused. TScreen
// is the bottom layer, there from the moment the display is set up.
#pragma once

#include "base/tclock.h"
#include "base/tvec.h"
#include "ui/twindow.h"
#include "ui/twindowspider.h"

#include <map>
#include <set>

class TTaskList;

// What a layer needs of its buttons (hot keys, Enter and Escape). The button
// class installs these; until it does, no window counts as a button.
struct TButtonHooks
{
    bool (*isButton)(TWindow* window) = nullptr;
    // The button's click (a hot key).
    void (*click)(TWindow* button) = nullptr;
    // The button's press; true when it acted (Enter and Escape).
    bool (*press)(TWindow* button) = nullptr;
    // The button's own flags: kButtonDefault and kButtonCancel.
    uint32_t (*buttonFlags)(TWindow* button) = nullptr;
};

enum : uint32_t
{
    kButtonDefault = 0x8,
    kButtonCancel = 0x10
};

void SetButtonHooks(const TButtonHooks& hooks);
const TButtonHooks& GetButtonHooks();

class TModalWindow : public TWindow
{
public:
    static const TClassId ClassId;

    TModalWindow();
    const char* GetClassName() const override { return "TModalWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TModalWindow() override;

    bool OnAttached() override;
    void PostInit(TWindowStyle& style) override;
    bool OnMessage(TMessage* message) override;
    bool OnChar(char ch) override;
    bool OnKeyDown(char key, int modifiers) override;
    void OnSetFocus(TWindow* previous) override;
    // Passed on to the layer's focus window, as OnSetFocus is.
    void OnCovered(TWindow* above) override;
    // An empty button name removes the key.
    virtual void RegisterHotkey(const TString& keyName, const TString& buttonName);

    void AddTask(TTask* task);
    void ClearTasks();
    void UpdateTasks(int pass);

    TWindow* GetFocusWindow() const { return mFocusWindow; }
    void SetFocusWindow(TWindow* window);
    void SetOpaqueChild(TWindow* window, bool opaque);
    bool HasOpaqueChild(TWindow* window) const { return mOpaque.count(window) != 0; }
    void PressHotkeyButton(const TString& buttonName);
    TClock& GetClock() { return mClock; }
    // The button name stored under a key name, empty when there is none.
    TString GetHotkey(const TString& keyName) const;

    // "Ctrl-Shift-s" -> "shift-ctrl-S", "@f1" -> "@1".
    static TString NormalizeKeyName(const TString& name);

private:
    TTaskList* mTasks;
    TWindow* mFocusWindow;
    std::set<TWindow*> mOpaque;
    TClock mClock;
    std::map<TString, TString> mHotkeys;
};

// The bottom layer "_screen_": opaque and static; it fills the viewport with
// its colour whenever it is drawn (only layers that do not cover the frame lie
// above it then).
class TScreen : public TModalWindow
{
public:
    static const TClassId ClassId;

    TScreen();
    const char* GetClassName() const override { return "TScreen"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TModalWindow::IsKindOf(id); }
    void Draw() override;

private:
    bool mNeverFill;
    TVec4 mColour;
};

// The default and cancel buttons among the visited windows (enabled ones only).
class FindDefault : public TWindowSpider
{
public:
    bool Visit(TWindow* window) override;
    TWindow* mDefault = nullptr;
    TWindow* mCancel = nullptr;
};
