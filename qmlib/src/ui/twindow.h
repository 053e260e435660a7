// TWindow: the base of every element on screen. Windows form a tree owned from
// the root down; the front of a child list is the topmost child (hit first,
// drawn last). The window manager feeds platform events into the tree of the
// top modal layer, draws the visible layers and routes messages to windows.
#pragma once

#include "base/trect.h"
#include "base/tstring.h"
#include "base/ttask.h"
#include "ui/tmessage.h"

#include <list>

struct TPlatformEvent;
class TModalWindow;
class TWindow;
class TWindowSpider;
class TWindowStyle;
class TWindowManager;

// Window flags.
enum : uint32_t
{
    kWindowModal = 0x1,
    kWindowTakesFocus = 0x2,
    kWindowStatic = 0x4,
    kWindowGroupStart = 0x8,
    kWindowShown = 0x100,
    kWindowOpaque = 0x800
};

struct TWindowPoint
{
    int x = 0;
    int y = 0;
};

// The per-frame task of one window: calls its Update on the clock of the
// window's modal layer until Update answers false or the window is gone.
class TWindowAnim : public TAnimTask
{
public:
    TWindowAnim(TWindow* window, TClock* clock);
    ~TWindowAnim() override;
    bool Animate() override;
    // The window forgets the task; the task ends at its next run.
    void Detach() { mWindow = nullptr; }

private:
    TWindow* mWindow;
};

// The values a style gives the layout: positions and sizes as the style holds
// them (pixels or codes), and "align" (-1 when absent).
struct TLayoutSpec
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int align = -1;
};

class TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    TWindow();
    virtual const char* GetClassName() const { return "TWindow"; }
    virtual bool IsKindOf(TClassId id) const { return id == ClassId; }
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // False refuses an activating add.
    virtual bool OnAttached() { return true; }
    virtual bool Spare4() { return false; }
    virtual void Init(TWindowStyle& style);
    virtual void PostInit(TWindowStyle& style);
    virtual void Draw() {}
    virtual void PostDraw() {}
    virtual bool AddChild(TWindow* child, bool activate);
    virtual void RemoveChild(TWindow* child);
    virtual void OnModalPopped() {}
    virtual void ScrollTo(float) {}
    // True takes the message (the caller deletes it).
    virtual bool OnMessage(TMessage*) { return false; }
    // The per-frame step; false ends the update task.
    virtual bool Update() { return false; }
    virtual bool OnMouseDown(const TWindowPoint&) { return false; }
    virtual bool OnMouseButton(const TWindowPoint&, int) { return false; }
    virtual bool OnMouseUp(const TWindowPoint&) { return false; }
    virtual bool OnMouseMove(const TWindowPoint&) { return false; }
    virtual bool OnMouseLeave() { return false; }
    virtual bool Spare20() { return false; }
    virtual bool OnChar(char) { return false; }
    virtual bool OnUnicodeChar(const TString&) { return false; }
    virtual bool OnKeyDown(char, int) { return false; }
    virtual bool OnKeyUp(char) { return false; }
    virtual bool OnMouseExit(const TWindowPoint&) { return false; }
    virtual void OnSetFocus(TWindow*) {}
    virtual void Spare27(void*) {}
    // Another layer was pushed over this window's layer, which keeps its
    // state but no longer gets input; the focus coming back to it
    // (OnSetFocus) tells that it is on top again.
    virtual void OnCovered(TWindow* /*above*/) {}

    const TString& GetName() const { return mName; }
    void SetName(const TString& name) { mName = name; }
    TString GetIdText() const;
    int GetSerial() const { return mSerial; }

    TWindow* GetParent() const { return mParent; }
    const std::list<TWindow*>& GetChildren() const { return mChildren; }
    const TRect& GetRect() const { return mRect; }
    int GetWidth() const { return mRect.right - mRect.left; }
    int GetHeight() const { return mRect.bottom - mRect.top; }
    uint32_t GetFlags() const { return mFlags; }

    void MoveTo(int x, int y);
    void SetSize(int w, int h);
    // Changes bits 8-15 only; bits 0-7 belong to the constructors.
    void SetFlags(uint32_t flags);
    // Shown: this window and every ancestor up to its modal layer carry 0x100.
    bool IsShown() const;

    TModalWindow* GetModalParent() const;
    TRect GetGlobalRect() const;
    TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
    TWindowPoint ToParent(TWindowPoint p) const;
    TWindowPoint FromParent(TWindowPoint p) const;
    TWindowPoint LocalToScreen(TWindowPoint p) const;
    TWindowPoint ScreenToLocal(TWindowPoint p) const;

    // Depth -1 searches the whole tree.
    TWindow* FindChild(const TString& name, int depth);
    TWindow* HitTest(TWindowPoint p, int depth);
    void VisitChildren(TWindowSpider& spider, bool fromBack);
    void FitToChildren();
    void ClearChildren();

    TWindowAnim* GetAnimTask();
    void StartAnimation(uint32_t delay, bool repeat, bool fromNow, bool catchUp);
    void StopAnimation();

    bool HandleEvent(TPlatformEvent& event, bool focusDone);
    void DispatchMessage(TMessage* message);
    bool DrawTree(int pass);

    // Places and sizes the window from a style's "x", "y", "w", "h" and "align".
    void ApplyLayout(TWindowStyle& style);
    void ApplyLayout(const TLayoutSpec& spec);

    // Set when a hot key was pressed: the next character event is swallowed.
    static void SetHotkeyPressed(bool on);
    static bool IsHotkeyPressed();

protected:
    // Flags of bits 0-7 are set this way by constructors only.
    void AddConstructorFlags(uint32_t flags) { mFlags |= flags; }

private:
    friend class TWindowAnim;

    void NoteOpaque();
    bool HandleUnhandled(TPlatformEvent& event, bool focusDone);

    TWindow* mParent;
    std::list<TWindow*> mChildren;
    TRect mRect;
    TString mName;
    uint32_t mFlags;
    int mSerial;
    TWindowAnim* mAnimTask;
};
