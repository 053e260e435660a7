// One pass over a task list of typical length: half the tasks due (their
// work is trivial), half waiting.
#include "bench/support/alloc_count.h"
#include "base/tclock.h"
#include "base/ttask.h"

#include <benchmark/benchmark.h>

namespace
{

class CountingTask : public TAnimTask
{
public:
    bool Animate() override
    {
        ++runs;
        return true;
    }
    int runs = 0;
};

void BM_TaskListPass(benchmark::State& state)
{
    SetEngineTimeSource(nullptr);
    SetManualTime(1000);
    TTaskList list;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        auto* task = new CountingTask;
        // Due tasks re-arm at their run's own time, so every pass runs them.
        task->Schedule(i % 2 ? 0 : 1000000, true, true, false);
        list.Add(task);
    }
    uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        list.Update(0);
    }
    state.counters["allocs"] =
        benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["tasks"] = count;
}
BENCHMARK(BM_TaskListPass)->Arg(8)->Arg(32)->Arg(128);

} // namespace
