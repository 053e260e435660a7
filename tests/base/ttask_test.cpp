/*
 * Checks the pausable clock, the timed tasks and the task list against a manual engine clock, so
 * that no result depends on real time. A test steps the clock, calls Run or Update and compares
 * due times or a log of runs and deletions. One helper task records the due time seen by each
 * animation; the other writes its name when run and again when destroyed, so order and ownership
 * show up in one list of strings. The time source and the manual time are global and outlive a
 * test, so a test that reads them must first set both.
 */
#include "base/tclock.h"
#include "base/ttask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Every test starts the manual engine clock at a fixed time.
class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The null source puts the manual clock back, should an earlier test have left its own
        // source plugged in.
        SetEngineTimeSource(nullptr);
        SetManualTime(10000);
    }
};

TEST_F(ClockTest, PausedTimeIsLeftOut)
{
    TClock clock;
    EXPECT_EQ(clock.GetTime(), 0u);
    StepManualTime(50);
    EXPECT_EQ(clock.GetTime(), 0u); // paused until the first start

    clock.Start();
    StepManualTime(100);
    // Pause returns whether the clock was paused before the call: false here, true on the second
    // call.
    EXPECT_FALSE(clock.Pause());
    StepManualTime(500);
    // The 100 before the pause count and the 500 after it do not; the next run adds 100 to reach
    // 200.
    EXPECT_EQ(clock.GetTime(), 100u);
    EXPECT_TRUE(clock.Pause()); // already paused: nothing changes
    clock.Start();
    StepManualTime(100);
    EXPECT_EQ(clock.GetTime(), 200u);

    clock.Start(); // running: nothing changes
    EXPECT_EQ(clock.GetTime(), 200u);
}

TEST_F(ClockTest, SetTimeKeepsThePausedStateAndResetPauses)
{
    TClock clock;
    clock.Start();
    // A running clock goes on from the value set (700 + 30 = 730). A paused one holds it (5) until
    // Start, then counts on from there (5 + 10 = 15).
    clock.SetTime(700);
    StepManualTime(30);
    EXPECT_EQ(clock.GetTime(), 730u);
    clock.Pause();
    clock.SetTime(5);
    StepManualTime(30);
    EXPECT_EQ(clock.GetTime(), 5u);
    clock.Start();
    StepManualTime(10);
    EXPECT_EQ(clock.GetTime(), 15u);

    clock.Reset();
    StepManualTime(10);
    EXPECT_EQ(clock.GetTime(), 0u);
    EXPECT_TRUE(clock.IsPaused());
}

// At namespace scope, so that the lambda below reads it without a capture.
uint32_t gPlatformTime = 0;

TEST_F(ClockTest, ThePlatformPlugsItsClockIn)
{
    SetEngineTimeSource([] { return gPlatformTime; });
    gPlatformTime = 42;
    EXPECT_EQ(GetEngineTime(), 42u);
    SetEngineTimeSource(nullptr);
    // The manual time from SetUp was kept while the other source was in use.
    EXPECT_EQ(GetEngineTime(), 10000u);
}

// A timed task that counts its animations and may do more in each.
class CountingTask : public TAnimTask
{
public:
    explicit CountingTask(TClock* clock = nullptr) : TAnimTask(clock) {}
    bool Animate() override
    {
        // Taken before onAnimate runs, so the hook already sees the current animation counted in
        // dues.
        dues.push_back(GetDue());
        // With no hook the task returns true, which keeps it in a list.
        return onAnimate ? onAnimate(*this) : true;
    }
    std::vector<uint32_t> dues;
    std::function<bool(CountingTask&)> onAnimate;
};

TEST_F(ClockTest, NewTaskIsDueAtOnceButNotForTheDrawPass)
{
    CountingTask task;
    // The argument names the pass: 0 for the ordinary one, 1 for the draw pass. Once killed, a
    // task is due in neither and its overdue time reads -1.
    EXPECT_TRUE(task.IsDue(0));
    EXPECT_FALSE(task.IsDue(1));
    EXPECT_EQ(task.GetOverdue(), 0);
    task.SetDrawPass(true);
    EXPECT_TRUE(task.IsDue(1));
    task.Kill();
    EXPECT_FALSE(task.IsDue(0));
    EXPECT_FALSE(task.IsDue(1));
    EXPECT_EQ(task.GetOverdue(), -1);
}

TEST_F(ClockTest, ScheduleFromTheOldDueTimeOrFromNow)
{
    CountingTask task; // due at 10000
    StepManualTime(30);
    // The flags are, in order, periodic, from now, and catch up. Now is 10030, but without "from
    // now" the delay counts from the old due time: 10000 + 100. A task that is not periodic
    // reports a period of 0.
    task.Schedule(100, false, false, false);
    EXPECT_EQ(task.GetDue(), 10100u);
    EXPECT_EQ(task.GetPeriod(), 0u);
    task.Schedule(100, true, true, false);
    EXPECT_EQ(task.GetDue(), 10130u);
    EXPECT_EQ(task.GetPeriod(), 100u);
    EXPECT_EQ(task.GetOverdue(), -100);
    task.Kill();
    task.Schedule(20, false, false, false); // not scheduled: from now
    EXPECT_EQ(task.GetDue(), 10050u);
}

TEST_F(ClockTest, CatchUpAnimatesUntilTheTaskIsAhead)
{
    struct Case
    {
        bool catchUp;
        uint32_t late;
        // Negative offsets are stored wrapped, as -250u, and match because due - now wraps the
        // same way.
        std::vector<uint32_t> dues; // due times seen by Animate, relative to now
        int32_t nextDue;
    };
    // In the first case now is 10450 and the task was due at 10100. Run moves the due time on
    // before it calls Animate, so the first animation sees 10200 (-250), and it repeats until
    // 10500 (50) lies ahead. Without catch-up there is one animation and one step of 100, which
    // leaves the task late.
    const Case cases[] = {
        {true, 350, {-250u, -150u, -50u, 50u}, 50},
        {false, 350, {-250u}, -250},
        {true, 1500, {100u}, 100}, // resynchronised: once, a period after the run
        {false, 1000, {-900u}, -900},
    };
    for (const Case& c : cases)
    {
        // Time goes back for each case, so that each new task is first due at 10000 and Schedule
        // makes that 10100.
        SetManualTime(10000);
        CountingTask task;
        task.Schedule(100, true, false, c.catchUp); // due at 10100
        SetManualTime(10100 + c.late);
        const uint32_t now = 10100 + c.late;
        EXPECT_TRUE(task.Run());
        std::vector<uint32_t> relative;
        for (uint32_t due : task.dues)
        {
            relative.push_back(due - now);
        }
        EXPECT_EQ(relative, c.dues) << "late " << c.late << " catch-up " << c.catchUp;
        EXPECT_EQ(int32_t(task.GetDue() - now), c.nextDue);
    }
}

TEST_F(ClockTest, OneShotTaskWithCatchUpAnimatesOncePerRun)
{
    CountingTask task;
    // With a period of 0 the due time never gets ahead of now, so catching up must not repeat
    // until it does.
    task.Schedule(0, false, false, true);
    StepManualTime(500);
    EXPECT_TRUE(task.Run());
    EXPECT_EQ(task.dues.size(), 1u);
    EXPECT_TRUE(task.IsDue(0)); // stays due until killed or rescheduled
    EXPECT_TRUE(task.Run());
    EXPECT_EQ(task.dues.size(), 2u);
}

TEST_F(ClockTest, FromNowReArmsFromTheRunsStart)
{
    CountingTask task;
    task.Schedule(100, true, true, true);
    StepManualTime(450);
    task.Run();
    EXPECT_EQ(task.dues.size(), 1u);
    // The run starts at 10450, so the next due time is 10550. That is already ahead, and the
    // catch-up flag adds no second animation.
    EXPECT_EQ(task.GetDue(), 10550u);
}

TEST_F(ClockTest, DueTimesAcrossTheCounterWrap)
{
    SetManualTime(0xFFFFFFF0u);
    CountingTask task;
    // The due time wraps: 0xFFFFFFF0 + 100 is 84. A plain "now >= due" would hold at once, so the
    // order has to come from the signed difference.
    task.Schedule(100, true, false, false);
    EXPECT_FALSE(task.IsDue(0));
    StepManualTime(99);
    EXPECT_FALSE(task.IsDue(0));
    StepManualTime(1);
    EXPECT_TRUE(task.IsDue(0));
    EXPECT_EQ(task.GetOverdue(), 0);
}

TEST_F(ClockTest, SetClockKeepsTheRemainingTime)
{
    TClock clock;
    clock.Start();
    clock.SetTime(5000);
    CountingTask task;
    task.Schedule(100, false, true, false);
    task.SetClock(&clock);
    // The 100 still to go are carried over to the new clock's time: 5000 + 100. Going back to the
    // engine clock at 11000 carries them over again.
    EXPECT_EQ(task.GetDue(), 5100u);
    EXPECT_EQ(task.GetOverdue(), -100);

    clock.Pause();
    StepManualTime(1000); // the task's clock stands still
    EXPECT_FALSE(task.IsDue(0));
    task.SetClock(nullptr);
    EXPECT_EQ(task.GetOverdue(), -100);

    task.Kill();
    task.SetClock(&clock);
    EXPECT_EQ(task.GetOverdue(), -1);
}

// A plain task that runs a function and reports its deletion.
class FuncTask : public TTask
{
public:
    // The log is not owned and is written to by the destructor, so it must outlive the task; the
    // tests declare it before the list.
    FuncTask(std::string name, std::vector<std::string>* log, std::function<bool()> run = nullptr)
        : mName(std::move(name)), mLog(log), mRun(std::move(run))
    {
    }
    ~FuncTask() override { mLog->push_back("~" + mName); }
    bool Run() override
    {
        mLog->push_back(mName);
        return mRun ? mRun() : true;
    }

private:
    std::string mName;
    std::vector<std::string>* mLog;
    std::function<bool()> mRun;
};

using Log = std::vector<std::string>;

TEST(TTaskList, RunsTasksInOrderAndDeletesThoseThatEnd)
{
    Log log;
    {
        // The inner scope destroys the list while the log can still be read: the tasks it still
        // holds are deleted then, in order.
        TTaskList list;
        list.Add(new FuncTask("a", &log));
        list.Add(new FuncTask("b", &log, [] { return false; }));
        list.Add(new FuncTask("c", &log));
        list.Update(0);
        list.Update(0);
        // A task that returns false is deleted at once, before the next one runs.
        EXPECT_EQ(log, (Log{"a", "b", "~b", "c", "a", "c"}));
        log.clear();
    }
    EXPECT_EQ(log, (Log{"~a", "~c"}));
}

TEST(TTaskList, TaskAddedDuringAPassRunsInThatPass)
{
    Log log;
    TTaskList list;
    bool added = false;
    list.Add(new FuncTask("a", &log,
                          [&]
                          {
                              if (!added)
                              {
                                  list.Add(new FuncTask("new", &log));
                                  added = true;
                              }
                              return true;
                          }));
    list.Update(0);
    EXPECT_EQ(log, (Log{"a", "new"}));
}

TEST(TTaskList, RemovalHandsTheTaskBack)
{
    Log log;
    TTaskList list;
    // Declared first and captured by reference, since the lambda needs a pointer that is only
    // known once the constructor has returned.
    FuncTask* self = nullptr;
    self = new FuncTask("self", &log, [&] { return list.Remove(self); });
    FuncTask* other = new FuncTask("other", &log);
    list.Add(self);
    list.Add(other);
    list.Update(0);
    list.Update(0);
    EXPECT_EQ(log, (Log{"self", "other", "other"})); // left at the end of the pass, not deleted
    EXPECT_FALSE(list.Remove(self));

    EXPECT_TRUE(list.Remove(other)); // outside a pass: at once
    list.Update(0);
    EXPECT_TRUE(list.IsEmpty());
    // Remove gives ownership back to the caller, so the test deletes both tasks itself.
    delete self;
    delete other;
}

TEST(TTaskList, RemovedDuringAPassIsSkippedForTheRestOfIt)
{
    Log log;
    TTaskList list;
    FuncTask* later = new FuncTask("later", &log);
    // Remove returns true here, so "first" itself stays in the list.
    list.Add(new FuncTask("first", &log, [&] { return list.Remove(later); }));
    list.Add(later);
    list.Update(0);
    EXPECT_EQ(log, (Log{"first"}));
    delete later;
}

TEST(TTaskList, DeleteAllFromInsideARunDeletesEverythingAfterThePass)
{
    Log log;
    TTaskList list;
    list.Add(new FuncTask("a", &log));
    list.Add(new FuncTask("killer", &log,
                          [&]
                          {
                              // The killer is still running at this point, so deletion has to wait
                              // for the end of the pass; "c" is not run any more.
                              list.DeleteAll();
                              return true;
                          }));
    list.Add(new FuncTask("c", &log));
    list.Update(0);
    EXPECT_EQ(log, (Log{"a", "killer", "~a", "~killer", "~c"}));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(TTaskList, TaskEndingAfterDeleteAllIsDeletedOnce)
{
    Log log;
    TTaskList list;
    list.Add(new FuncTask("a", &log,
                          [&]
                          {
                              list.DeleteAll();
                              // Ending and DeleteAll both ask for this task's deletion, yet "~a"
                              // may appear only once.
                              return false;
                          }));
    list.Add(new FuncTask("b", &log));
    list.Update(0);
    EXPECT_EQ(log, (Log{"a", "~a", "~b"}));
}

TEST(TTaskList, OnlyDueTasksRun)
{
    // This test does not use the fixture, so it sets the clock itself.
    SetEngineTimeSource(nullptr);
    SetManualTime(1000);
    TTaskList list;
    auto* timed = new CountingTask;
    timed->Schedule(100, true, false, false);
    // The count includes the current animation: 1 returns true, 2 returns false and ends the task.
    timed->onAnimate = [](CountingTask& t) { return t.dues.size() < 2; };
    list.Add(timed);
    list.Update(0);
    EXPECT_TRUE(timed->dues.empty());
    StepManualTime(100);
    list.Update(1); // the draw pass: not asked for
    EXPECT_TRUE(timed->dues.empty());
    list.Update(0);
    EXPECT_EQ(timed->dues.size(), 1u);
    StepManualTime(100);
    list.Update(0); // its second animation ends it
    // The list has deleted the task by now, so timed must not be used any more.
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace
