// String copies must cost no allocation, and formatting a text below 4096
// bytes exactly one. Both are reported as the "allocs" counter (per operation).
#include "bench/support/alloc_count.h"
#include "base/tstring.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Read `before` as the last step ahead of the timed loop: everything allocated between that
// reading and this call is counted. kAvgIterations divides the difference by the iteration count,
// so 3,000 allocations over 1,000 iterations show as 3.
void ReportAllocations(benchmark::State& state, uint64_t before)
{
    state.counters["allocs"] =
        benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_StringCopy(benchmark::State& state)
{
    // Made before the count is read, so the source's own storage stays out of the figure. The text
    // has 42 characters.
    TString source("assets/images/rooms/library/background.png");
    uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        TString copy = source;
        benchmark::DoNotOptimize(copy);
        // Starts empty so that the assignment operator is measured as well as the copy constructor
        // above.
        TString assigned;
        assigned = copy;
        benchmark::DoNotOptimize(assigned);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_StringCopy);

void BM_StringFormat(benchmark::State& state)
{
    uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        TString s =
            TString::Format("DX Error: %s (0x%x), File %s, Line %d", "", 0x8876017Cu, "dxtexturedata", 412);
        benchmark::DoNotOptimize(s);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_StringFormat);

// Just below and above the one-pass limit.
void BM_StringFormatLength(benchmark::State& state)
{
    std::string text(size_t(state.range(0)), 'x');
    uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        // The result has exactly as many bytes as the argument, so 4095 stays below the limit and
        // 4096 is the first length to reach it.
        TString s = TString::Format("%s", text.c_str());
        benchmark::DoNotOptimize(s);
    }
    ReportAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StringFormatLength)->Arg(4095)->Arg(4096)->Arg(16384);

void BM_StringMapLookup(benchmark::State& state)
{
    TStringMap map;
    for (int i = 0; i < 200; ++i)
    {
        map[TString::Format("setting%03d", i)] = "value";
    }
    // The keys run from setting000 to setting199, so this one is present and the search succeeds.
    TString key("setting137");
    uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(key));
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_StringMapLookup);

} // namespace
