// Owner of the modal layers, the message queue and frame drawing. One instance,
// created by the platform object and reached through TWindowManager::Get. It
// turns the event loop's events into calls on the window tree of the top
// layer, delivers queued messages first in, first out, deletes closed windows
// at the next event and draws a frame when something changed and enough time
// has passed.
#pragma once

#include "base/tstring.h"
#include "ui/twindow.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct TPlatformEvent;
class TLuaFunction;
class TMessage;
class TModalWindow;
class TScreen;
class TWindow;
class TWindowHost;
class TWindowScript;
class TWindowScriptTask;

class TWindowManager
{
public:
    // The host gives the platform's clock, state and drawing; null: the platform's.
    explicit TWindowManager(TWindowHost* host = nullptr);
    virtual ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The window manager, or null while there is none.
    static TWindowManager* Get();
    TWindowHost& GetHost() { return *mHost; }

    TWindowScript* GetWindowScript() const { return mWindowScript; }
    // Keeps the script (owned from now on) and puts it on the platform's frame
    // tasks, whose entry does not own it.
    void SetWindowScript(TWindowScript* script);
    // Makes a window type creatable by name from scripts.
    void RegisterWindowType(const TString& typeName, TWindow* (*creator)());
    // Builds windows into the parent from a script file or text.
    void RunWindowScript(TWindow* parent, const TString& file);
    void RunWindowString(TWindow* parent, const TString& text);
    // Whether labels are looked up in the string table; returns the previous value.
    bool SetTranslateLabels(bool on);

    int HandleEvent(TPlatformEvent& event);
    void Draw();
    void SetDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }
    void SetTopModalOnly(bool on) { mTopModalOnly = on; }

    void SetBaseScreen(TScreen* screen);
    TScreen* GetBaseScreen() const { return mBaseScreen; }

    // Layers: the last element of the stack is the top layer.
    TModalWindow* GetTopModal() const { return mStack.empty() ? nullptr : mStack.back(); }
    const std::vector<TModalWindow*>& GetModalStack() const { return mStack; }
    void PushModal(TModalWindow* layer);
    void PopModal();
    // Pops layers down to and including the one named or with the id text key.
    void DoPopModal(const TString& key);

    // The manager owns a posted message.
    void PostMessage(TMessage* message);
    void ProcessMessages();
    void DeliverMessage(TMessage* message);
    // Hands the message to the window script, which owns it from then on.
    void QueueScriptMessage(TMessage* message, TLuaFunction* handler);
    size_t GetQueuedMessageCount() const { return mQueue.size(); }

    void AddOverlay(TWindow* window);
    bool RemoveOverlay(TWindow* window);
    void AddMouseOver(TWindow* window);
    void RemoveMouseOver(TWindow* window);
    bool IsMouseOver(TWindow* window) const;
    // Set whenever a window leaves the mouse-over list.
    bool IsMouseOverChanged() const { return mMouseOverChanged; }
    void ClearMouseOverChanged() { mMouseOverChanged = false; }
    void AddClosedWindow(TWindow* window);
    void FlushClosedWindows();
    // Called by every window's destructor.
    void OnWindowDestroyed(TWindow* window);

    TWindow* GetFocus() const { return mFocus; }
    // Sets the focus field alone.
    void SetFocusField(TWindow* window) { mFocus = window; }
    // Sets the focus field, then tells the window which one had it.
    void TakeFocus(TWindow* window);
    // Where the last mouse event happened, in screen coordinates, whichever
    // layer took it: a layer on top again finds the mouse there.
    TWindowPoint GetMousePoint() const { return mMousePoint; }

    // Set by the movie host: frames are drawn but not presented / mouse events dropped.
    bool mDrawingSuspended;
    bool mMouseSuspended;

private:
    friend class TWindowScriptTask;

    void RouteMouse(TPlatformEvent& event);
    bool LeaveMouseOver(TModalWindow* top, bool onlyOutside, const TPlatformEvent* event);
    void DrawLayers();
    void DrawEverything();
    // The time between frames now: the foreground's or the background's
    // pace, longer while the screen is still.
    uint32_t FrameInterval(uint32_t now);
    // On a still screen: runs the frame as a probe and answers whether it
    // would draw the picture already on screen.
    bool ProbeShowsTheScreen();
    void PostPressAnyKey(const char* name);

    TWindowHost* mHost;
    bool mOwnsHost;
    TScreen* mBaseScreen;
    bool mPopped;
    uint32_t mLastFrame;
    // The next frame is due whatever the pace (a hover to answer).
    bool mFrameDueNow = false;
    // The last frame drawn came out the same as the picture on screen, and the
    // time since which the screen has been still (no changed frame, no input).
    bool mStill;
    uint32_t mStillSince;
    // When a frame was last really drawn, and the probes in a row that found
    // a changed frame (a screen changing every frame stops probing).
    uint32_t mLastDrawn;
    int mProbeMisses;
    std::vector<TModalWindow*> mStack;
    std::deque<TWindow*> mClosed;
    std::vector<TWindow*> mOverlays;  // front first
    std::vector<TWindow*> mMouseOver; // front first
    bool mTopModalOnly;
    bool mDirty;
    bool mMouseOverChanged;
    TWindow* mFocus;
    TWindowPoint mMousePoint;
    TWindowScript* mWindowScript;
    TWindowScriptTask* mScriptTask;
    std::deque<TMessage*> mQueue;
};
