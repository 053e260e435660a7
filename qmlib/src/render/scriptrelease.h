// Deferred release for animation scripts. While a script is inside one of its
// sprite's native functions, the coroutine and script state it runs on (and
// the sprite itself) must not be freed under it: such releases wait in a queue
// that is emptied, in order, once the script has returned to the engine (by a
// task on the platform's task list, or by the next release made from outside
// any script).
#pragma once

#include <memory>

class TScript;
class TSprite;

// Marks a native function's run for as long as it lives.
class TNativeCallScope
{
public:
    TNativeCallScope();
    ~TNativeCallScope();
    TNativeCallScope(const TNativeCallScope&) = delete;
    TNativeCallScope& operator=(const TNativeCallScope&) = delete;
};

bool IsInsideNativeCall();
// Deletes the script object now when no native function runs (after the
// queue), else queues it.
void ReleaseScript(TScript* script);
// Keeps the sprite alive until the queue is emptied.
void ReleaseSpriteLater(std::shared_ptr<TSprite> sprite);
// Empties the queue in order; nothing happens inside a native function.
void FlushReleases();
