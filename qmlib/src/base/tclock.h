// TClock: a pausable millisecond clock over the engine clock, and the engine
// clock itself. All times are unsigned 32-bit milliseconds; differences are
// taken as signed 32-bit values, so they stay right across the wrap.
#pragma once

#include <cstdint>

// The engine clock: milliseconds as the platform counts them. The platform
// plugs its own clock in at start-up; until then (and in tests) the clock is
// a manual one that stands still until it is set or stepped.
using TTimeSource = uint32_t (*)();
uint32_t GetEngineTime();
// Replaces the engine clock's source; null brings back the manual clock.
void SetEngineTimeSource(TTimeSource source);
// The manual clock (read while no other source is plugged in).
void SetManualTime(uint32_t ms);
void StepManualTime(uint32_t ms);

class TClock
{
public:
    TClock() = default;
    virtual ~TClock() = default;

    uint32_t GetTime() const;
    void SetTime(uint32_t t);
    // The first call starts the clock at 0; later calls on a paused clock
    // continue from where it was paused.
    void Start();
    // True when the clock was already paused.
    bool Pause();
    void Reset();

    bool IsPaused() const { return mPaused; }

private:
    uint32_t RunningTime() const;

    bool mPaused = true;
    bool mStarted = false;
    uint32_t mBase = 0;        // engine time when the clock was last set
    uint32_t mStartValue = 0;  // clock time at mBase
    uint32_t mFrozen = 0;      // clock time while paused
    uint32_t mPausedTotal = 0; // paused time since the last set
};
