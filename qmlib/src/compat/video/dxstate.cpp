// Injected failures and the configurable device and budget of the DirectDraw
// stand-in. Everything here is inert until a test sets it.
#include "compat/video/dxinternal.h"
#include "compat/window/videointernal.h"

#include <mutex>

namespace compat::dx
{
namespace
{
// 1 GiB, which is 2^30 and so fits a 32-bit DWORD. Both the reported total and the free amount
// start from it.
constexpr DWORD kDefaultVideoMemory = 1024u * 1024u * 1024u;

// Guards all the state below. It isn't recursive, so a function that holds it must not call one
// that locks it again, such as TakeOne or Injected.
std::mutex gMutex;
int gFailTimes[int(test::DxCall::Count)] = {};
HRESULT gFailResult[int(test::DxCall::Count)] = {};
HRESULT gCoopResult = S_OK;
// Above zero counts down once per query, zero is off, and a negative count never runs out: it
// lasts until it is cleared or set again.
int gCoopTimes = 0;
int gStillDrawing = 0;
int gSurfaceRefusals = 0;
DeviceConfig gConfig;
bool gConfigInit = false;
DWORD gVideoTotal = kDefaultVideoMemory;
// The budget before any surface is charged. Usage is counted apart in gVideoUsed, so a test can
// change the budget without losing the charges already made.
DWORD gVideoFreeStart = kDefaultVideoMemory;
DWORD gVideoUsed = 0;

std::vector<test::DisplayMode> DefaultModes()
{
    std::vector<test::DisplayMode> modes;
    for (DWORD bpp : {16u, 32u})
        for (auto [w, h] : {std::pair<DWORD, DWORD>{640, 480}, {800, 600}, {1024, 768}})
            modes.push_back({w, h, bpp});
    return modes;
}

// Builds the default configuration once. The caller must hold gMutex. Setters call it before
// changing a field, as a first call made later would overwrite their change with the defaults.
void InitConfig()
{
    if (gConfigInit)
        return;
    gConfig = DeviceConfig{};
    gConfig.description = "Software Rasteriser";
    gConfig.modes = DefaultModes();
    gConfigInit = true;
}

// Takes one of the injections `count` still holds.
bool TakeOne(int& count)
{
    // Locks here, so callers must come in without gMutex. They only bind a reference to the
    // counter; its value is first read under the lock.
    std::lock_guard<std::mutex> lock(gMutex);
    if (count <= 0)
        return false;
    --count;
    return true;
}
} // namespace

HRESULT Injected(test::DxCall call)
{
    std::lock_guard<std::mutex> lock(gMutex);
    int i = int(call);
    // A count of 2 gives the injected result twice and then S_OK. A negative count means none
    // here, unlike the cooperative-level count.
    if (gFailTimes[i] <= 0)
        return S_OK;
    --gFailTimes[i];
    return gFailResult[i];
}

HRESULT InjectedCooperativeLevel()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gCoopTimes == 0)
        return S_OK;
    if (gCoopTimes > 0)
        --gCoopTimes;
    return gCoopResult;
}

void ClearCooperativeLevelInjection()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gCoopTimes = 0;
    gCoopResult = S_OK;
}

bool TakeStillDrawing()
{
    return TakeOne(gStillDrawing);
}

bool TakeSurfaceMemoryRefusal()
{
    return TakeOne(gSurfaceRefusals);
}

DeviceConfig GetDeviceConfig()
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    // The copy is made before the lock is released, so the caller can read its strings and modes
    // while a test changes gConfig.
    return gConfig;
}

DWORD VideoMemoryTotal()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gVideoTotal;
}

DWORD VideoMemoryFree()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The budget can be set below what is already in use. With 100 free at the start and 150 used,
    // the unsigned difference would wrap to a huge number, so the answer is 0.
    return gVideoFreeStart > gVideoUsed ? gVideoFreeStart - gVideoUsed : 0;
}

bool ChargeVideoMemory(DWORD bytes)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Summed in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the test. A
    // refused charge leaves the usage unchanged.
    if (uint64_t(gVideoUsed) + bytes > gVideoFreeStart)
        return false;
    gVideoUsed += bytes;
    return true;
}

void ReturnVideoMemory(DWORD bytes)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gVideoUsed = bytes > gVideoUsed ? 0 : gVideoUsed - bytes;
}
} // namespace compat::dx

namespace compat::test
{
using namespace compat::dx;

void FailNext(DxCall call, HRESULT result, int times)
{
    // Count is the size of both arrays, so using it as an index would go past their end.
    if (call >= DxCall::Count)
        return;
    std::lock_guard<std::mutex> lock(gMutex);
    gFailTimes[int(call)] = times;
    gFailResult[int(call)] = result;
}

void RefuseSurfaceMemory(int times)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSurfaceRefusals = times;
}

void SetCooperativeLevelResult(HRESULT result, int times)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gCoopResult = result;
    // Setting S_OK switches the injection off whatever `times` says, even when it is negative.
    gCoopTimes = result == S_OK ? 0 : times;
}

void SetStillDrawing(int times)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gStillDrawing = times;
}

void ForceTextureFormat(D3DX_SURFACEFORMAT format)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.forcedFormat = format;
}

void SetHardwareDevice(bool present)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.hardware = present;
}

void SetMaxTextureSize(DWORD size)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.maxTexture = size;
}

void SetSquareTexturesOnly(bool on)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.squareOnly = on;
}

void SetDeviceDescription(const char* description)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    // Assigning a null pointer to a std::string is undefined, so null is stored as an empty
    // description.
    gConfig.description = description ? description : "";
}

void SetDisplayDeviceCount(int count)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.displayDevices = count < 0 ? 0 : count;
}

void SetVideoMemory(DWORD total, DWORD free)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gVideoTotal = total;
    gVideoFreeStart = free;
}

DWORD VideoMemoryInUse()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gVideoUsed;
}

void SetDisplayModes(const std::vector<DisplayMode>& modes)
{
    std::lock_guard<std::mutex> lock(gMutex);
    InitConfig();
    gConfig.modes = modes;
}

void Reset()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The stored results can stay, since Injected reads one only while its count is above
        // zero.
        for (int i = 0; i < int(DxCall::Count); ++i)
            gFailTimes[i] = 0;
        gCoopResult = S_OK;
        gCoopTimes = 0;
        gStillDrawing = 0;
        gSurfaceRefusals = 0;
        // Dropping the flag makes InitConfig rebuild the whole configuration. gVideoUsed isn't
        // reset, so charges made earlier still count until they are returned.
        gConfigInit = false;
        InitConfig();
        gVideoTotal = kDefaultVideoMemory;
        gVideoFreeStart = kDefaultVideoMemory;
    }
    // Runs after the block above has released gMutex, so the other hooks are not called with it
    // held.
    ResetWindowTestHooks();
    ResetSystemTestHooks();
}
} // namespace compat::test
