// A platform with a window and a sound manager over the stand-in's test
// device, whose cursors move only when the test runs it, on the manual engine
// clock, so stream tests are exact. Also a temporary log to read back.
#pragma once

#include "app/tplatform.h"
#include "base/log.h"
#include "base/tclock.h"
#include "compat/sound/soundtesthooks.h"
#include "files/assetindex.h"
#include "sound/tsoundmanager.h"
#include "win32/tplatformwin32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/platformaccess.h"

inline std::string SoundFixture(const char* name)
{
    return std::string(QM_TEST_DATA) + "/sound/" + name;
}

inline std::vector<char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SoundTest : public ::testing::Test
{
protected:
    // The device the manager opens; a test may choose another before SetUp.
    virtual compat::test::SoundDeviceKind Device() const { return compat::test::SoundDeviceKind::Test; }

    void SetUp() override
    {
        char pattern[] = "/tmp/qmsoundXXXXXX";
        mRoot = mkdtemp(pattern);
        compat::test::ResetSound();
        compat::test::SetSoundDevice(Device());
        std::unique_ptr<TPlatformWin32> platformObject =
            CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true);
        mPlatformObject = platformObject.get();
        mPlatform = new TPlatform(std::move(platformObject));
        InitLog(TString(mRoot.c_str()));
        // The fixtures, reachable as "user:sound/<file>".
        for (const char* sub : {"user/sound", "common", "desktop"})
            std::filesystem::create_directories(mRoot / sub);
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QM_TEST_DATA) + "/sound"))
            std::filesystem::copy_file(entry.path(), mRoot / "user/sound" / entry.path().filename());
        SetFileRoots(TString((mRoot / "user").c_str()), TString((mRoot / "common").c_str()),
                     TString((mRoot / "desktop").c_str()));
        mWindow = CreateWindowExA(WS_EX_APPWINDOW, "test", "Quillmoor", WS_CAPTION, 0, 0, 320, 240, nullptr,
                                  nullptr, nullptr, nullptr);
        PlatformState(mPlatformObject).Window() = mWindow;
        // The manual clock: it moves only when a test steps it.
        SetEngineTimeSource(nullptr);
        SetManualTime(100000);
        mInitResult = mPlatform->InitSound();
        mManager = mPlatform->GetSoundManager();
        // Held for the whole test, so the service thread never steps in: the
        // test makes every service pass itself.
        mManager->Lock();
    }

    void TearDown() override
    {
        mManager->Unlock();
        for (const std::string& name : mMemoryFiles)
            RegisterMemoryFile(TString(name.c_str()), nullptr, 0);
        DestroyPlatform(mPlatform);
        if (mWindow)
            DestroyWindow(mWindow);
        InitLog(TString());
        SetFileRoots(TString(), TString(), TString());
        compat::test::ResetSound();
        std::filesystem::remove_all(mRoot);
    }

    // One service pass `ms` after the last: the device plays that long, then
    // the manager services its streams.
    void Pass(uint32_t ms)
    {
        Advance(ms);
        mManager->ServiceStreams(true);
    }

    // Time passes and the device plays (its output is kept), with no pass.
    void Advance(uint32_t ms)
    {
        StepManualTime(ms);
        std::vector<int16_t> out = compat::test::RunSoundDeviceMs(ms);
        mOutput.insert(mOutput.end(), out.begin(), out.end());
    }

    // Peak of the left channel of the output kept between two times (ms).
    int OutputPeak(uint32_t fromMs, uint32_t toMs) const
    {
        int peak = 0;
        size_t from = size_t(fromMs) * 441 / 10, to = std::min(size_t(toMs) * 441 / 10, mOutput.size() / 2);
        for (size_t i = from; i < to; ++i)
            peak = std::max(peak, std::abs(int(mOutput[2 * i])));
        return peak;
    }

    // The logical name of a fixture file.
    static TString Fixture(const char* file) { return TString((std::string("user:sound/") + file).c_str()); }

    // Makes a fixture file reachable under a logical name.
    void AddMemoryFile(const std::string& name, const std::string& fixture)
    {
        mFileData.push_back(ReadFileBytes(SoundFixture(fixture.c_str())));
        RegisterMemoryFile(TString(name.c_str()), mFileData.back().data(), mFileData.back().size());
        mMemoryFiles.push_back(name);
    }

    std::string LogText() const
    {
        std::ifstream in(mRoot / "logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path mRoot;
    TPlatformWin32* mPlatformObject = nullptr;
    TPlatform* mPlatform = nullptr;
    TSoundManager* mManager = nullptr;
    HWND mWindow = nullptr;
    bool mInitResult = false;
    std::vector<int16_t> mOutput;
    std::vector<std::vector<char>> mFileData;
    std::vector<std::string> mMemoryFiles;
};
