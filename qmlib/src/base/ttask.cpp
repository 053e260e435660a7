#include "base/ttask.h"

#include <algorithm>

#include "base/tclock.h"

bool TTask::IsDue(int)
{
    return true;
}

// ---------------------------------------------------------------------------
// TAnimTask

TAnimTask::TAnimTask(TClock* clock) : mClock(clock)
{
    mDue = Now();
}

uint32_t TAnimTask::Now() const
{
    return mClock ? mClock->GetTime() : GetEngineTime();
}

bool TAnimTask::IsDue(int pass)
{
    if (pass == 1)
    {
        return mDrawPass;
    }
    return mDue != kNotScheduled && int32_t(Now() - mDue) >= 0;
}

void TAnimTask::Schedule(uint32_t delay, bool repeat, bool fromNow, bool catchUp)
{
    mFromNow = fromNow;
    mCatchUp = catchUp;
    if (!fromNow && mDue != kNotScheduled)
    {
        mDue += delay;
    }
    else
    {
        mDue = Now() + delay;
    }
    mPeriod = repeat ? delay : 0;
}

int32_t TAnimTask::GetOverdue() const
{
    return mDue == kNotScheduled ? -1 : int32_t(Now() - mDue);
}

void TAnimTask::Kill()
{
    mDue = kNotScheduled;
    mDrawPass = false;
}

void TAnimTask::SetClock(TClock* clock)
{
    if (mDue == kNotScheduled)
    {
        mClock = clock;
        return;
    }
    int32_t overdue = int32_t(Now() - mDue);
    mClock = clock;
    mDue = Now() - uint32_t(overdue);
}

bool TAnimTask::Run()
{
    uint32_t now = Now();
    if (int32_t(now - mDue) > 1000)
    {
        // Fell more than a second behind (a stall, a paused host): resynchronise
        // instead of catching up.
        mDue = Now();
    }
    bool keep;
    do
    {
        mDue = mFromNow ? now + mPeriod : mDue + mPeriod;
        keep = Animate();
        // A one-shot task (period 0) never moves its due time forward, so it
        // animates once per run.
    } while (keep && mCatchUp && mPeriod != 0 && mDue < now);
    return keep;
}

// ---------------------------------------------------------------------------
// TTaskList

TTaskList::~TTaskList()
{
    DeleteAll();
}

bool TTaskList::Contains(const std::vector<TTask*>& list, const TTask* task)
{
    return std::find(list.begin(), list.end(), task) != list.end();
}

void TTaskList::Drop(std::vector<TTask*>& list, const TTask* task)
{
    list.erase(std::remove(list.begin(), list.end(), task), list.end());
}

void TTaskList::Add(TTask* task)
{
    mTasks.push_back(task);
}

bool TTaskList::Remove(TTask* task)
{
    auto it = std::find(mTasks.begin(), mTasks.end(), task);
    if (it == mTasks.end())
    {
        return false;
    }
    if (!mUpdating)
    {
        mTasks.erase(it);
    }
    else if (!Contains(mPendingRemoval, task))
    {
        mPendingRemoval.push_back(task);
    }
    return true;
}

void TTaskList::DeleteAll()
{
    if (mUpdating)
    {
        // A task handed back by Remove belongs to its caller again and is
        // not deleted.
        for (TTask* task : mTasks)
        {
            if (!Contains(mPendingRemoval, task))
            {
                mPendingRemoval.push_back(task);
                mPendingDeletion.push_back(task);
            }
        }
        return;
    }
    for (TTask* task : mTasks)
    {
        if (!Contains(mPendingRemoval, task))
        {
            delete task;
        }
    }
    for (TTask* task : mPendingDeletion)
    {
        // Those not deleted above: out of the list, or pending removal.
        if (Contains(mPendingRemoval, task) || std::find(mTasks.begin(), mTasks.end(), task) == mTasks.end())
        {
            delete task;
        }
    }
    mTasks.clear();
    mPendingRemoval.clear();
    mPendingDeletion.clear();
}

void TTaskList::Update(int pass)
{
    mUpdating = true;
    for (auto it = mTasks.begin(); it != mTasks.end();)
    {
        TTask* task = *it;
        if (!mPendingRemoval.empty() && Contains(mPendingRemoval, task))
        {
            ++it;
            continue;
        }
        if (!task->IsDue(pass) || task->Run())
        {
            // The next element is taken after the run, so tasks the run
            // appended are reached in this pass.
            ++it;
            continue;
        }
        it = mTasks.erase(it);
        Drop(mPendingDeletion, task);
        // Forget it everywhere: a new task may be given its address.
        Drop(mPendingRemoval, task);
        delete task;
    }
    mUpdating = false;
    for (TTask* task : mPendingRemoval)
    {
        auto it = std::find(mTasks.begin(), mTasks.end(), task);
        if (it != mTasks.end())
        {
            mTasks.erase(it);
        }
    }
    mPendingRemoval.clear();
    std::vector<TTask*> doomed;
    doomed.swap(mPendingDeletion);
    for (TTask* task : doomed)
    {
        delete task;
    }
}
