// Tasks: everything that happens over time runs as a task on a task list.
// TTask is the base, TAnimTask a timed task on the engine clock or a TClock,
// TTaskList an owning list that tolerates additions, removals and deletions
// made by its own tasks while it runs. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

class TClock;

class TTask
{
public:
    virtual ~TTask() = default;
    // Pass 0 is the event-loop pass, pass 1 the draw-time pass.
    virtual bool IsDue(int pass);
    // True keeps the task; false has the list delete it.
    virtual bool Run() = 0;
};

class TAnimTask : public TTask
{
public:
    static const uint32_t kNotScheduled = 0xFFFFFFFF;

    // Due at once, on the given clock (not owned) or, for null, the engine clock.
    explicit TAnimTask(TClock* clock = nullptr);

    bool IsDue(int pass) override;
    bool Run() override;
    // The task's work; false ends the task.
    virtual bool Animate() = 0;

    uint32_t Now() const;
    // Arms the task delay ms after its old due time (or after now when
    // fromNow is set or it is not scheduled); repeating tasks keep the delay
    // as their period. With catch-up, a run that is still behind animates
    // again at once.
    void Schedule(uint32_t delay, bool repeat, bool fromNow, bool catchUp);
    // Now minus the due time (negative while not yet due); -1 when not scheduled.
    int32_t GetOverdue() const;
    void Kill();
    void SetDrawPass(bool drawPass) { mDrawPass = drawPass; }
    // Moves the task to another clock, keeping its remaining time.
    void SetClock(TClock* clock);

    uint32_t GetDue() const { return mDue; }
    uint32_t GetPeriod() const { return mPeriod; }

private:
    bool mDrawPass = false;
    uint32_t mDue = 0;
    uint32_t mPeriod = 0;
    bool mFromNow = false;
    bool mCatchUp = false;
    TClock* mClock = nullptr;
};

class TTaskList
{
public:
    TTaskList() = default;
    ~TTaskList();
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // Takes ownership; a task added during a pass runs in the same pass.
    void Add(TTask* task);
    // Hands the task back to the caller; false when it is not in the list.
    // During a pass it leaves the list at the end of the pass.
    bool Remove(TTask* task);
    // Deletes every task (during a pass: at its end, the running one included).
    void DeleteAll();
    // Runs every due task once.
    void Update(int pass);

    bool IsEmpty() const { return mTasks.empty(); }

private:
    static bool Contains(const std::vector<TTask*>& list, const TTask* task);
    static void Drop(std::vector<TTask*>& list, const TTask* task);

    bool mUpdating = false;
    std::list<TTask*> mTasks; // stable positions while tasks are appended
    std::vector<TTask*> mPendingRemoval;
    std::vector<TTask*> mPendingDeletion;
};
