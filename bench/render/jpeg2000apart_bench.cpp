// JPEG 2000 decoding in a bounded child of the copy of the program serving
// the decodes against the same decode in this process, per picture, in one
// run: the extra cost of decoding apart is the ratio of the two figures for
// each picture. The first picture also starts the copy: what that costs is
// the tiny picture decoded apart with a copy started for each, against the
// same with the copy already there. Then what the dearest real
// encoder output of each side the texture loader takes costs under its
// bounds, and what the slow files of the tests cost under the plain bound:
// counters cpu_s (the copy's CPU seconds, user and system), peak_MB (its peak
// resident memory) and the bounds; the same for noise in the finest code
// blocks and precincts the encoder makes, which the header budgets let
// through. These pictures are made by make-jpeg2000-pictures.sh (in
// /tmp/qm-jp2-bench, or QM_JP2_BENCH_FOLDER).
#include "compat/system/boundedtask.h"
#include "files/assetindex.h"
#include "render/imagedecode.h"
#include "render/imagedecodeinternal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

// A file's bytes registered as a memory file under its own name; false when
// it cannot be read.
bool RegisterFile(const std::string& path, const std::string& name)
{
    static std::map<std::string, std::vector<char>> sLoaded;
    std::vector<char>& bytes = sLoaded[name];
    if (bytes.empty())
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty())
    {
        return false;
    }
    RegisterMemoryFile(TString(name.c_str()), bytes.data(), bytes.size());
    return true;
}

std::string ImageFixture(const char* file)
{
    return std::string(QM_BENCH_DATA) + "/../tests/data/images/" + file;
}

// Real pictures of the tests' fixtures: a tiny one, where starting the copy
// is all there is, and encoder output of 1024 x 1024 and 2048 x 2048.
const char* const kPictures[] = {"rgb.jp2", "rgb-tiles128.j2k", "rgba-tiles32.jp2",
                                 "rgba2048-precincts32.j2k"};

bool Decode(bool apart, const char* name, int maxSide)
{
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;
    const bool ok = apart ? DecodeJpeg2000(name, &pixels, &width, &height, &side, &alpha, maxSide)
                          : DecodeJpeg2000InProcess(name, &pixels, &width, &height, &side, &alpha, maxSide);
    benchmark::DoNotOptimize(pixels);
    ReleaseJpeg2000Image(pixels);
    return ok;
}

void DecodePicture(benchmark::State& state, bool apart)
{
    const char* file = kPictures[state.range(0)];
    if (!RegisterFile(ImageFixture(file), file))
    {
        state.SkipWithError("fixture missing");
        return;
    }
    state.SetLabel(file);
    for (auto _ : state)
    {
        if (!Decode(apart, file, 0))
        {
            state.SkipWithError("refused");
            return;
        }
    }
}

void BM_Jpeg2000InProcess(benchmark::State& state)
{
    DecodePicture(state, false);
}
BENCHMARK(BM_Jpeg2000InProcess)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000Apart(benchmark::State& state)
{
    DecodePicture(state, true);
}
BENCHMARK(BM_Jpeg2000Apart)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The tiny picture as the first one decoded apart: the copy serving the
// decodes is started for it (and ended, out of the timing, after it).
void BM_Jpeg2000ApartFirstPicture(benchmark::State& state)
{
    const char* file = kPictures[0];
    if (!RegisterFile(ImageFixture(file), file))
    {
        state.SkipWithError("fixture missing");
        return;
    }
    state.SetLabel(file);
    for (auto _ : state)
    {
        state.PauseTiming();
        compat::test::EndBoundedTaskServers();
        state.ResumeTiming();
        if (!Decode(true, file, 0))
        {
            state.SkipWithError("refused");
            return;
        }
    }
    compat::test::EndBoundedTaskServers();
}
BENCHMARK(BM_Jpeg2000ApartFirstPicture)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReportCost(benchmark::State& state, int maxSide)
{
    const TJp2Cost cost = LastJp2DecodeCost();
    const TJp2Bounds bounds = Jp2DecodeBounds(maxSide);
    state.counters["cpu_s"] = cost.cpuSeconds;
    state.counters["peak_MB"] = static_cast<double>(cost.peakKilobytes) / 1024.0;
    state.counters["bound_cpu_s"] = bounds.cpuMilliseconds / 1000.0;
    state.counters["bound_MB"] = static_cast<double>(bounds.memoryBytes >> 20);
}

// The dearest real encoder output of a side, decoded apart at that side limit.
void BM_Jpeg2000DearestApart(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const char* folder = std::getenv("QM_JP2_BENCH_FOLDER");
    const std::string name = "noise" + std::to_string(side) + ".j2k";
    if (!RegisterFile(std::string(folder ? folder : "/tmp/qm-jp2-bench") + "/" + name, name))
    {
        state.SkipWithError("run bench/render/make-jpeg2000-pictures.sh first");
        return;
    }
    for (auto _ : state)
    {
        if (!Decode(true, name.c_str(), side))
        {
            state.SkipWithError("refused");
            return;
        }
    }
    ReportCost(state, side);
}
BENCHMARK(BM_Jpeg2000DearestApart)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(8192)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Noise in the finest code blocks and precincts the encoder makes, decoded
// apart at the limit its size fits: what it costs against the bounds there.
struct TFinePicture
{
    const char* file;
    int maxSide;
};
const TFinePicture kFinePictures[] = {
    {"rgb800-blocks4.j2k", 1024},      {"rgb1024-blocks4.j2k", 1024},      {"rgba1024-blocks4.j2k", 1024},
    {"rgb1024-precincts16.j2k", 1024}, {"rgba1024-precincts16.j2k", 1024}, {"rgba2048-blocks4.j2k", 2048},
};

void BM_Jpeg2000FineBlocksApart(benchmark::State& state)
{
    const TFinePicture& picture = kFinePictures[state.range(0)];
    const char* folder = std::getenv("QM_JP2_BENCH_FOLDER");
    if (!RegisterFile(std::string(folder ? folder : "/tmp/qm-jp2-bench") + "/" + picture.file, picture.file))
    {
        state.SkipWithError("run bench/render/make-jpeg2000-pictures.sh first");
        return;
    }
    state.SetLabel(picture.file);
    for (auto _ : state)
    {
        if (!Decode(true, picture.file, picture.maxSide))
        {
            state.SkipWithError("refused");
            return;
        }
    }
    ReportCost(state, picture.maxSide);
}
BENCHMARK(BM_Jpeg2000FineBlocksApart)
    ->DenseRange(0, 5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The slow files of the tests at the plain limit: refused at the bound, which
// their cost shows.
const char* const kSlowFiles[] = {"slow-positions.j2k", "slow-positions.jp2", "slow-positions1024.j2k",
                                  "slow-packets1024.j2k", "slow-layers.j2k"};

void BM_Jpeg2000SlowFileApart(benchmark::State& state)
{
    const char* file = kSlowFiles[state.range(0)];
    if (!RegisterFile(ImageFixture(file), file))
    {
        state.SkipWithError("fixture missing");
        return;
    }
    state.SetLabel(file);
    bool decoded = false;
    for (auto _ : state)
    {
        decoded = Decode(true, file, 1024);
    }
    ReportCost(state, 1024);
    state.counters["decoded"] = decoded ? 1 : 0;
}
BENCHMARK(BM_Jpeg2000SlowFileApart)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
