#include "ui/tmessage.h"

#include <unordered_set>

namespace
{
const char kMessageTag = 0;

// The messages the scripts hold now. Main thread only, like every message.
// Never destroyed, so a message that outlives it at exit can still leave it.
std::unordered_set<TMessage*>& HeldByScripts()
{
    static auto* held = new std::unordered_set<TMessage*>;
    return *held;
}
} // namespace

const TClassId TMessage::ClassId = &kMessageTag;

TMessage::~TMessage()
{
    if (mHeldByScript)
        HeldByScripts().erase(this);
}

void TMessage::SetHeldByScript()
{
    if (mHeldByScript)
        return;
    mHeldByScript = true;
    HeldByScripts().insert(this);
}

void TMessage::ForgetTarget(const TWindow* window)
{
    for (TMessage* message : HeldByScripts())
    {
        if (message->mTarget == window)
        {
            message->mTarget = nullptr;
            message->mTargetGone = true;
        }
    }
}
