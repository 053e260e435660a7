/*
 * Keeps pausable millisecond clocks, computed on demand from one shared engine clock, so nothing
 * has to tick them.
 */
#include "base/tclock.h"

#include <atomic>

namespace
{

std::atomic<uint32_t> gManualTime{0};
std::atomic<TTimeSource> gTimeSource{nullptr};

} // namespace

uint32_t GetEngineTime()
{
    TTimeSource source = gTimeSource.load(std::memory_order_relaxed);
    return source ? source() : gManualTime.load(std::memory_order_relaxed);
}

void SetEngineTimeSource(TTimeSource source)
{
    gTimeSource = source;
}

void SetManualTime(uint32_t ms)
{
    gManualTime = ms;
}

void StepManualTime(uint32_t ms)
{
    gManualTime += ms;
}

uint32_t TClock::RunningTime() const
{
    return mStartValue + (GetEngineTime() - mBase) - mPausedTotal;
}

uint32_t TClock::GetTime() const
{
    return mPaused ? mFrozen : RunningTime();
}

void TClock::SetTime(uint32_t t)
{
    mBase = GetEngineTime();
    mStartValue = t;
    mFrozen = t;
    mPausedTotal = 0;
}

void TClock::Start()
{
    if (!mPaused)
    {
        return;
    }
    if (!mStarted)
    {
        mPaused = false;
        mStarted = true;
        SetTime(0);
        return;
    }
    // The length of the pause joins the deduction: paused at 500 and resumed 200 ms later,
    // RunningTime gives 700, so 200 is added and the clock reads 500 again.
    mPausedTotal += RunningTime() - mFrozen;
    mPaused = false;
}

bool TClock::Pause()
{
    if (mPaused)
    {
        return true;
    }
    // Read before the flag is set, since afterwards GetTime would return the old mFrozen.
    mFrozen = GetTime();
    mPaused = true;
    return false;
}

void TClock::Reset()
{
    SetTime(0);
    mPaused = true;
}
