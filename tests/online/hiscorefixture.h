// A working folder for the high-score tests: user data below it, the log in
// it, the settings the client reads, and helpers to poll requests to their end.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "base/log.h"
#include "files/assetindex.h"
#include "online/tqmhiscores.h"
#include "online/tsimplehttp.h"

// A key of the tests' own, not the game's.
constexpr const char* kTestKey = "TestKey98765";

class HiscoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The loopback servers are reached directly whatever proxy the machine names.
        setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
        mOld = std::filesystem::current_path();
        char pattern[] = "/tmp/qmhiscoreXXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::current_path(mRoot);
        for (const char* d : {"home/user", "home/common", "home/desktop", "log"})
            std::filesystem::create_directories(mRoot / d);
        ClearAssetIndex();
        SetFileRoots(Path("home/user"), Path("home/common"), Path("home/desktop"));
        InitLog(Path("log"));
        TPlatform::ClearSettings();
        TPlatform::SetSetting("encryptionkey", kTestKey);
        TPlatform::SetSetting("qmgamehandle", "testgame");
        TPlatform::SetSetting("version", "1.2");
    }

    void TearDown() override
    {
        WaitForWorkers();
        InitLog(TString());
        ClearAssetIndex();
        SetFileRoots(TString(), TString(), TString());
        TPlatform::ClearSettings();
        std::filesystem::current_path(mOld);
        std::filesystem::remove_all(mRoot);
    }

    TString Path(const char* sub) const { return TString((mRoot / sub).c_str()); }
    std::filesystem::path UserFile(const char* name) const { return mRoot / "home/user" / name; }

    std::string Log() const
    {
        std::ifstream in(mRoot / "log/logfile.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<TQmHiscores> NewClient(bool save = true, const char* player = "ann")
    {
        auto client = std::make_unique<TQmHiscores>(save);
        client->SetParameter(1, player);
        client->SetParameter(2, "story");
        return client;
    }

    // Polls until the request ends; its result, with the text for the user.
    static int Finish(TQmHiscores& client, std::string* message = nullptr, char* accepted = nullptr,
                      int limitMs = 15000)
    {
        char buffer[256] = {};
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        int result = 1;
        while ((result = client.Poll(buffer, sizeof buffer, accepted)) == 1 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (message)
            *message = buffer;
        return result;
    }

    // Released requests end on their own; the tests wait for them so that
    // nothing runs on once a test has ended.
    static void WaitForWorkers()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (TSimpleHttp::GetRunningWorkers() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(TSimpleHttp::GetRunningWorkers(), 0);
    }

    std::filesystem::path mRoot, mOld;
};
