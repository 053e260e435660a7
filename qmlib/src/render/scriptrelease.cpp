#include "render/scriptrelease.h"

#include <deque>

#include "app/tplatform.h"
#include "base/ttask.h"
#include "render/tsprite.h"
#include "ui/tscript.h"

namespace
{

struct TPendingRelease
{
    TScript* script = nullptr;
    std::shared_ptr<TSprite> sprite;
};

int gNativeDepth = 0;
std::deque<TPendingRelease> gPending;

// Runs in the task pass after the script returned and empties the queue.
class TFlushTask : public TTask
{
public:
    ~TFlushTask() override;
    bool Run() override
    {
        FlushReleases();
        return false;
    }
};

TFlushTask* gFlushTask = nullptr;

TFlushTask::~TFlushTask()
{
    if (gFlushTask == this)
    {
        gFlushTask = nullptr;
    }
}

void Queue(TPendingRelease item)
{
    gPending.push_back(std::move(item));
    TPlatform* platform = TPlatform::Get();
    if (!gFlushTask && platform)
    {
        gFlushTask = new TFlushTask();
        platform->AddTask(gFlushTask);
    }
}

} // namespace

TNativeCallScope::TNativeCallScope()
{
    ++gNativeDepth;
}

TNativeCallScope::~TNativeCallScope()
{
    --gNativeDepth;
}

bool IsInsideNativeCall()
{
    return gNativeDepth > 0;
}

void ReleaseScript(TScript* script)
{
    if (!script)
    {
        return;
    }
    if (gNativeDepth > 0)
    {
        Queue(TPendingRelease{script, nullptr});
        return;
    }
    // Queued objects came first: a queued coroutine may belong to this state.
    FlushReleases();
    delete script;
}

void ReleaseSpriteLater(std::shared_ptr<TSprite> sprite)
{
    if (sprite)
    {
        Queue(TPendingRelease{nullptr, std::move(sprite)});
    }
}

void FlushReleases()
{
    // One at a time from the front: releasing a sprite may release more.
    while (gNativeDepth == 0 && !gPending.empty())
    {
        TPendingRelease item = std::move(gPending.front());
        gPending.pop_front();
        delete item.script;
        item.sprite.reset();
    }
}
