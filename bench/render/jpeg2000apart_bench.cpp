// JPEG 2000 decoding in a bounded child of the copy of the program serving
// the decodes against the same decode in this process, per picture, in one
// run: the extra cost of decoding apart is the ratio of the two figures for
// each picture. The first picture also starts the copy: what that costs is
// the tiny picture decoded apart with a copy started for each, against the
// same with the copy already there. Then what the dearest real encoder
// output of each side limit from 1024 to 8192 costs under its bounds
// (jpeg2000-busy.sh runs that on a busy machine), and what the slow files of
// the tests cost under the plain bound: counters cpu_s (the copy's CPU
// seconds, user and system), peak_MB (its peak resident memory), the bounds
// and the shares of them; the same for noise in the finest code
// blocks and precincts the encoder makes, which the header budgets let
// through. These pictures are made by make-jpeg2000-pictures.sh (in
// /tmp/qm-jp2-bench, or QM_JP2_BENCH_FOLDER).
#include "compat/system/boundedtask.h"
#include "files/assetindex.h"
#include "render/imagedecode.h"
#include "render/imagedecodeinternal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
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
    state.counters["cpu_share"] = cost.cpuSeconds * 1000.0 / bounds.cpuMilliseconds;
    state.counters["memory_share"] =
        static_cast<double>(cost.peakKilobytes) * 1024.0 / static_cast<double>(bounds.memoryBytes);
}

// The dearest real encoder output of each side limit (made by
// make-jpeg2000-pictures.sh: RGBA noise coded losslessly in the smallest
// tiles, blocks of 4 x 4 and precincts of 32 x 32, in each progression
// order), decoded apart at that side limit. Each must cost at most half of
// each bound there, on a busy machine too (jpeg2000-busy.sh runs this beside
// twice as many busy loops as the machine has cores): cpu_share and
// memory_share are the cost over the bound. The arguments are the order and
// the kind of picture.
struct TDearestKind
{
    int side;
    const char* kind;
};
const TDearestKind kDearestKinds[] = {
    {1024, "tiles3x6"},   {1024, "tiles1x17"},   {1024, "tiles4x5"},    {1024, "tiles5x5"},
    {1024, "blocks4"},    {1024, "precincts32"}, {2048, "tiles8x9"},    {2048, "tiles5x13"},
    {2048, "tiles3x22"},  {2048, "tiles1x67"},   {2048, "blocks4"},     {2048, "precincts32"},
    {4096, "tiles16x17"}, {4096, "blocks4"},     {4096, "precincts32"}, {8192, "tiles32x33"},
    {8192, "blocks4"},    {8192, "precincts32"},
};
const char* const kProgressionOrders[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};

void BM_Jpeg2000DearestApart(benchmark::State& state)
{
    const TDearestKind& picture = kDearestKinds[state.range(1)];
    const std::string name = "dearest" + std::to_string(picture.side) + "-" + picture.kind + "-" +
                             kProgressionOrders[state.range(0)] + ".j2k";
    const char* folder = std::getenv("QM_JP2_BENCH_FOLDER");
    if (!RegisterFile(std::string(folder ? folder : "/tmp/qm-jp2-bench") + "/" + name, name))
    {
        state.SkipWithError("not made: run bench/render/make-jpeg2000-pictures.sh first");
        return;
    }
    state.SetLabel(name);
    for (auto _ : state)
    {
        if (!Decode(true, name.c_str(), picture.side))
        {
            state.SkipWithError("refused");
            return;
        }
    }
    ReportCost(state, picture.side);
}
BENCHMARK(BM_Jpeg2000DearestApart)
    ->ArgsProduct({{0, 1, 2, 3, 4}, benchmark::CreateDenseRange(0, std::size(kDearestKinds) - 1, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Registers a picture of make-jpeg2000-pictures.sh, named in the benchmark's
// label; false (the benchmark skipped) when it was not made.
bool RegisterMadePicture(benchmark::State& state, const char* file)
{
    const char* folder = std::getenv("QM_JP2_BENCH_FOLDER");
    if (!RegisterFile(std::string(folder ? folder : "/tmp/qm-jp2-bench") + "/" + file, file))
    {
        state.SkipWithError("run bench/render/make-jpeg2000-pictures.sh first");
        return false;
    }
    state.SetLabel(file);
    return true;
}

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
    if (!RegisterMadePicture(state, picture.file))
    {
        return;
    }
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

// Decodes a picture apart at the plain limit, refused or not: what it cost
// against the bounds, and whether it decoded.
void DecodeAtThePlainLimit(benchmark::State& state, const char* file)
{
    bool decoded = false;
    for (auto _ : state)
    {
        decoded = Decode(true, file, 1024);
    }
    ReportCost(state, 1024);
    state.counters["decoded"] = decoded ? 1 : 0;
}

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
    DecodeAtThePlainLimit(state, file);
}
BENCHMARK(BM_Jpeg2000SlowFileApart)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Pictures in the smallest tiles (made by make-jpeg2000-pictures.sh), decoded
// apart at the plain limit: what so many tile components cost the library
// against the bounds the tile grid's budget stands for (one refused at the
// memory bound shows what it would cost up to there).
const char* const kTiledPictures[] = {"flat-tiles1.j2k", "flat256-tiles1.j2k", "grey1024-tiles8.j2k",
                                      "rgb1024-tiles16.j2k"};

void BM_Jpeg2000SmallTilesApart(benchmark::State& state)
{
    const char* file = kTiledPictures[state.range(0)];
    if (RegisterMadePicture(state, file))
    {
        DecodeAtThePlainLimit(state, file);
    }
}
BENCHMARK(BM_Jpeg2000SmallTilesApart)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string BigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string Segment(uint32_t marker, const std::string& body)
{
    return BigEndian(marker, 2) + BigEndian(static_cast<uint32_t>(body.size() + 2), 2) + body;
}

// This process's peak resident memory, as the kernel tells it.
long PeakKilobytes()
{
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
    {
        if (word == "VmHWM:")
        {
            long kilobytes = 0;
            in >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

// The header check of a tile grid at its budget at a side limit, in this
// process: tiles of one sample (1024 x 768 of one component at 1024, 8192 x
// 1608 at 8192) or of 2 x 2 (1024 x 1024 of three components, 8192 x 6432 of
// one), under a COD and a COC of the levels given (32, the most, or 5), in
// 65535 layers, so that the packets refuse the header after every tile
// component was passed over and the library is never asked. Counters: the CPU
// time and memory the check takes against the bounds of the decode it guards,
// and the growth of this process's peak resident memory over the runs.
void BM_Jpeg2000GridHeaderCheck(benchmark::State& state)
{
    const int maxSide = static_cast<int>(state.range(0));
    const uint32_t tile = static_cast<uint32_t>(state.range(2));
    const uint32_t width = static_cast<uint32_t>(maxSide);
    const uint32_t height = maxSide == 1024 ? (tile == 1 ? 768 : 1024) : (tile == 1 ? 1608 : 6432);
    const uint32_t components = maxSide == 1024 && tile == 2 ? 3 : 1;
    std::string siz = BigEndian(0, 2) + BigEndian(width, 4) + BigEndian(height, 4) + BigEndian(0, 8) +
                      BigEndian(tile, 4) + BigEndian(tile, 4) + BigEndian(0, 8) + BigEndian(components, 2);
    for (uint32_t c = 0; c < components; ++c)
    {
        siz += std::string{7, 1, 1};
    }
    const std::string style{static_cast<char>(state.range(1)), 4, 4, 0, 0};
    const std::string bytes =
        BigEndian(0xFF4F, 2) + Segment(0xFF51, siz) +
        Segment(0xFF52, std::string{0, 0} + BigEndian(65535, 2) + std::string{0} + style) +
        Segment(0xFF53, std::string{0, 0} + style) + BigEndian(0xFFD9, 2);
    static std::string sKept;
    sKept = bytes;
    RegisterMemoryFile(TString("grid.j2k"), sKept.data(), sKept.size());
    const long peakBefore = PeakKilobytes();
    const std::clock_t before = std::clock();
    for (auto _ : state)
    {
        if (Decode(true, "grid.j2k", maxSide))
        {
            state.SkipWithError("decoded");
            return;
        }
    }
    const double cpu = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    const TJp2Bounds bounds = Jp2DecodeBounds(maxSide);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKilobytes() - peakBefore) / 1024.0;
    state.counters["bound_cpu_s"] = bounds.cpuMilliseconds / 1000.0;
    state.counters["bound_MB"] = static_cast<double>(bounds.memoryBytes >> 20);
}
BENCHMARK(BM_Jpeg2000GridHeaderCheck)
    ->ArgsProduct({{1024, 8192}, {5, 32}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
