// What the window system reads of the platform and the renderer: the clock,
// the window's state, the frame and the drawing calls. The default goes to
// TPlatform and TRenderer; tests hand the window manager their own, with a
// clock they step and a display that records what is drawn.
#pragma once

#include "base/trect.h"
#include "base/tstring.h"

#include <cstdint>

struct TVec4;
class TStringTable;
class TTask;

class TWindowHost
{
public:
    virtual ~TWindowHost() = default;

    virtual uint32_t GetTime();
    virtual bool IsForeground();
    // Hosted in a player page ("-pq=") or running as a control: frames keep the
    // foreground pace.
    virtual bool IsHosted();
    virtual bool IsFrameReady();
    virtual bool IsDisplayReady();
    virtual int GetMouseMode();
    virtual void Quit(int exitCode);
    // The labels' string table; null while there is none.
    virtual TStringTable* GetStringTable();
    // The clipboard's text, empty when there is none.
    virtual TString GetClipboardText();
    // Opens a web address in the user's browser.
    virtual void OpenURL(const char* address);
    // The platform's per-frame task list.
    virtual void AddPlatformTask(TTask* task);
    virtual void RemovePlatformTask(TTask* task);
    virtual void UpdatePlatformTasks(int pass);

    virtual bool BeginDraw();
    virtual void EndDraw();
    // Whether the frame just ended came out the same as the picture on screen.
    virtual bool IsFrameUnchanged();
    // Whether the frame just ended redrew only part of the screen.
    virtual bool WasFramePartial();
    // A probe runs the drawing calls without drawing, for the signature of
    // the frame they make (see TRenderer::BeginProbe); EndProbe returns it,
    // 0 when there is none. The shown signature is that of the picture on
    // screen, 0 when unknown.
    virtual bool BeginProbe();
    virtual uint64_t EndProbe();
    virtual uint64_t GetShownSignature();
    virtual TRect GetViewport();
    virtual void PushViewport(const TRect& rect);
    virtual void PopViewport();
    virtual void PushClipRect(const TRect& rect);
    virtual void PopClipRect();
    virtual void FillRect(const TRect& rect, const TVec4& colour);
};

// The window manager's host, or the platform's when there is no manager.
TWindowHost& GetWindowHost();
