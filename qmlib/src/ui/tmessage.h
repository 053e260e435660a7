// A window message: a type, a name and an optional target window. Messages go
// through the window manager's queue; whoever takes one deletes it.
#pragma once

#include "base/tstring.h"

class TWindow;
using TClassId = const void*;

// Message types as the scripts number them.
enum
{
    kGeneric = 0,
    kCloseWindow = 1,
    kDefaultAction = 2,
    kButtonPress = 3,
    kPressAnyKey = 4,
    kQuitNow = 5,
    kModalClosed = 6,
    kTextEditChanged = 7,
    kCommandOnly = 8,
    kSliderValChanged = 9,
    kSliderMouseUp = 10,
    kSliderPageUp = 11,
    kSliderPageDown = 12,
    kUserMessageBase = 1000
};

class TMessage
{
public:
    static const TClassId ClassId;

    TMessage(int type, const TString& name, TWindow* target = nullptr)
        : mType(type), mName(name), mTarget(target)
    {
    }
    virtual const char* GetClassName() const { return "TMessage"; }
    virtual bool IsKindOf(TClassId id) const { return id == ClassId; }
    virtual ~TMessage();
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;

    // The native message a window is offered in place of this one. A message
    // that wraps a script's message answers the wrapped one; deleting the
    // wrapper never deletes what it wraps (the script owns that).
    virtual TMessage* GetNativeMessage() { return this; }

    // A script may keep a message it was given and post it again later, when
    // its target may be gone. Messages the scripts hold are known here, and a
    // window's end marks those aimed at it, so one posted again is dropped.
    void SetHeldByScript();
    static void ForgetTarget(const TWindow* window);
    bool IsTargetGone() const { return mTargetGone; }

    int mType;
    TString mName;
    TWindow* mTarget;

protected:
    bool mTargetGone = false;

private:
    bool mHeldByScript = false;
};
