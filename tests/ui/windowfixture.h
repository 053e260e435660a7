// A window manager on a test host: a clock the test steps, a display that
// records what is drawn, and windows that record what they are told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tplatformevent.h"
#include "base/tvec.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"

// Answers come from public fields that a test can set at any time, and calls are counted or stored
// in others. Nothing here changes the clock, so time stands still until a test alters now.
class TestHost : public TWindowHost
{
public:
    uint32_t GetTime() override { return now; }
    bool IsForeground() override { return foreground; }
    bool IsHosted() override { return hosted; }
    bool IsFrameReady() override { return frameReady; }
    bool IsDisplayReady() override { return displayReady; }
    int GetMouseMode() override { return mouseMode; }
    void Quit(int) override { ++quits; }
    TStringTable* GetStringTable() override { return stringTable; }
    TString GetClipboardText() override { return TString(clipboard.c_str()); }
    void OpenURL(const char* address) override { openedUrls.push_back(address); }
    void AddPlatformTask(TTask* task) override { tasks.Add(task); }
    void RemovePlatformTask(TTask* task) override { tasks.Remove(task); }
    void UpdatePlatformTasks(int pass) override { tasks.Update(pass); }
    bool BeginDraw() override
    {
        // Counts every attempt, including those refused through beginOk, whereas frames goes up
        // only in EndDraw. The difference shows how many draws were turned down.
        ++begins;
        return beginOk;
    }
    void EndDraw() override
    {
        ++frames;
        frameTimes.push_back(now);
        // From here the shown signature equals the scene, so a probe finds no change until a test
        // gives scene another number.
        shownSignature = scene;
    }
    bool IsFrameUnchanged() override { return frameUnchanged; }
    bool WasFramePartial() override { return framePartial; }
    // Probes answer with the scene's signature, the number standing for what
    // the windows draw now; a frame drawn puts it on screen.
    bool BeginProbe() override
    {
        // A refused probe is not counted, so probes holds only those that really began.
        if (probesOn)
            ++probes;
        return probesOn;
    }
    uint64_t EndProbe() override { return scene; }
    uint64_t GetShownSignature() override { return shownSignature; }
    // The innermost pushed viewport applies, and with none pushed it is the whole screen. Each pop
    // needs an earlier push, since pop_back on an empty vector is undefined.
    TRect GetViewport() override { return viewports.empty() ? screen : viewports.back(); }
    void PushViewport(const TRect& rect) override { viewports.push_back(rect); }
    void PopViewport() override { viewports.pop_back(); }
    void PushClipRect(const TRect&) override {}
    void PopClipRect() override {}
    // Only the rectangle is kept; the colour is dropped, so tests can check where something was
    // filled but not how.
    void FillRect(const TRect& rect, const TVec4&) override { fills.push_back(rect); }

    uint32_t now = 1000;
    bool foreground = true;
    bool hosted = false;
    bool frameReady = true;
    bool displayReady = true;
    bool beginOk = true;
    int mouseMode = 0;
    int quits = 0;
    TStringTable* stringTable = nullptr;
    std::string clipboard;
    std::vector<std::string> openedUrls;
    int begins = 0;
    int frames = 0;
    std::vector<uint32_t> frameTimes;
    bool frameUnchanged = false;
    bool framePartial = false;
    bool probesOn = false;
    int probes = 0;
    // Starts out different from shownSignature, so the scene counts as not yet on screen before
    // the first frame.
    uint64_t scene = 1;
    uint64_t shownSignature = 0;
    TRect screen{0, 0, 800, 600};
    std::vector<TRect> viewports;
    std::vector<TRect> fills;
    TTaskList tasks;
};

// Everything the probes are told, as lines "name:what".
inline std::vector<std::string>& ProbeLog()
{
    // A static local of an inline function is one object for the whole program, so every test file
    // and window writes to the same log. It also outlives each test, which is why the fixture
    // clears it.
    static std::vector<std::string> log;
    return log;
}

inline void Note(const TWindow* w, const std::string& what)
{
    ProbeLog().push_back(std::string(w->GetName().CStr()) + ":" + what);
}

// A window that records its calls and answers "handled" as told.
class Probe : public TWindow
{
public:
    // The rectangle is given by its edges and turned into position and size: (100, 100, 400, 400)
    // is a 300x300 window at (100, 100).
    explicit Probe(const char* name, TRect rect = TRect(), bool handles = false) : mHandles(handles)
    {
        SetName(name);
        MoveTo(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    void TakeFocusOnClick() { AddConstructorFlags(kWindowTakesFocus); }

    bool OnMouseDown(const TWindowPoint& p) override { return Record("down", p); }
    bool OnMouseUp(const TWindowPoint& p) override { return Record("up", p); }
    bool OnMouseMove(const TWindowPoint& p) override { return Record("move", p); }
    bool OnMouseButton(const TWindowPoint& p, int code) override
    {
        return Record("button" + std::to_string(code), p);
    }
    bool OnMouseLeave() override
    {
        Note(this, "leave");
        // Takes the window off the manager's mouse-over record from inside the manager's own call,
        // so tests exercise a change made during that call. The manager may be gone already, hence
        // the null check.
        if (mLeaveRemoves)
            if (TWindowManager* m = TWindowManager::Get())
                m->RemoveMouseOver(this);
        return false;
    }
    bool OnKeyDown(char key, int mods) override
    {
        Note(this, std::string("key ") + key + " " + std::to_string(mods));
        return mHandles;
    }
    bool OnChar(char ch) override
    {
        // Going through unsigned char keeps bytes from 128 up positive: 0xE9 is logged as 233, not
        // as -23 where char is signed.
        Note(this, std::string("char ") + std::to_string(static_cast<unsigned char>(ch)));
        return mHandles;
    }
    bool OnUnicodeChar(const TString& text) override
    {
        Note(this, std::string("unicode ") + text.CStr());
        // Declines whatever mHandles says, so that the fallback to OnChar can be seen in the log.
        return false;
    }
    bool OnMessage(TMessage* m) override
    {
        Note(this, "message " + std::to_string(m->mType) + " " + m->mName.CStr());
        // Separate from mHandles, so a probe can take input and still let messages pass, or the
        // other way round.
        return mTakesMessages;
    }
    void OnSetFocus(TWindow* previous) override
    {
        Note(this, std::string("focus from ") + (previous ? previous->GetName().CStr() : "null"));
    }
    void OnCovered(TWindow* above) override
    {
        Note(this, std::string("covered by ") + (above ? above->GetName().CStr() : "null"));
    }
    void Draw() override { Note(this, "draw"); }
    bool Update() override
    {
        ++mUpdates;
        // Answering true keeps the update task alive; false would end it after one run.
        return true;
    }
    void OnModalPopped() override { Note(this, "popped"); }

    // Notes the point as received, in the window's own coordinates, and answers with mHandles,
    // which decides whether the event goes on to the next window.
    bool Record(const std::string& what, const TWindowPoint& p)
    {
        Note(this, what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        return mHandles;
    }

    bool mHandles;
    bool mTakesMessages = false;
    bool mLeaveRemoves = true;
    int mUpdates = 0;
};

// A modal layer that records its messages and draws.
class ProbeLayer : public TModalWindow
{
public:
    explicit ProbeLayer(const char* name, TRect rect = TRect())
    {
        SetName(name);
        MoveTo(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    bool OnMessage(TMessage* m) override
    {
        Note(this, "message " + std::to_string(m->mType) + " " + m->mName.CStr());
        // The base still handles the message after it is noted, so a recorded layer goes on
        // behaving like a normal one, closing included.
        return TModalWindow::OnMessage(m);
    }
    void Draw() override { Note(this, "draw"); }
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProbeLog().clear();
        mManager = new TWindowManager(&mHost);
        mScreen = new TScreen;
        mManager->SetBaseScreen(mScreen);
    }
    void TearDown() override
    {
        // Deleting the manager also disposes of the base screen, which is why mScreen is not
        // deleted here. The log is cleared afterwards because windows may still write to it while
        // they go.
        delete mManager;
        ProbeLog().clear();
    }

    // Runs one event through the manager.
    void Send(int type, int x = 0, int y = 0, int param = 0, int modifiers = 0)
    {
        // The event's fields are in the order type, param, x, y, while Send takes the point before
        // param. Keep this in mind when changing either, since all are ints and a swap would
        // compile.
        TPlatformEvent e{type, param, x, y, modifiers};
        mManager->HandleEvent(e);
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        // Swapping empties the shared log in the same step, so each call returns only what came
        // since the last one.
        log.swap(ProbeLog());
        return log;
    }
    bool Logged(const std::string& line) const
    {
        // Compares whole lines, so "child:down" does not match "child:down 5,5".
        for (const std::string& l : ProbeLog())
            if (l == line)
                return true;
        return false;
    }

    // Held by value, so it exists before SetUp hands its address to the manager and is still there
    // when TearDown deletes the manager.
    TestHost mHost;
    TWindowManager* mManager = nullptr;
    TScreen* mScreen = nullptr;
};
