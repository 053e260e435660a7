// A host page in memory: records the 8-byte posts the game makes, reassembles the
// call texts, and sends commands back the way the platform delivers them (as the
// game-state key "windowmessage"). The tick and the engine clock are stepped by hand.
#pragma once

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/tclock.h"
#include "compat/window/winmessages.h"
#include "online/hostmessaging.h"
#include "win32/tplatformwin32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class RecordingHostPort : public THostPort
{
public:
    void Post(uint32_t wParam, uint32_t lParam) override { posts.emplace_back(wParam, lParam); }
    uint32_t GetTickCount() override { return tick; }
    bool IsHostedMode() override { return hosted; }
    void ShowPauseCursor() override { ++pauseCursors; }
    void RestoreGameCursor() override { ++gameCursors; }
    void ReleaseMouseCapture() override { ++releases; }
    float GetMasterVolume() override { return volume; }
    void SetMasterVolume(float v) override { volume = v; }

    // The call texts so far, each cut at its zero, as the page reads them.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        std::string current;
        for (const auto& p : posts)
        {
            uint32_t words[2] = {p.first, p.second};
            for (uint32_t w : words)
                for (int i = 0; i < 4; ++i)
                {
                    char c = static_cast<char>((w >> (8 * i)) & 0xff);
                    if (c == '\0')
                    {
                        texts.push_back(current);
                        current.clear();
                        goto nextPost;
                    }
                    current += c;
                }
        nextPost:;
        }
        return texts;
    }
    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> t = Texts();
        posts.clear();
        return t;
    }

    std::vector<std::pair<uint32_t, uint32_t>> posts;
    uint32_t tick = 100000;
    bool hosted = false;
    int pauseCursors = 0;
    int gameCursors = 0;
    int releases = 0;
    float volume = 0.8f;
};

class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        compat::ClearMessageQueue();
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        // The play clock runs on the engine clock, stepped by hand here.
        SetEngineTimeSource(nullptr);
        SetManualTime(1000);
        ResetHostState();
        SetHostPort(&mPort);
    }
    void TearDown() override
    {
        SetHostPort(nullptr);
        ResetHostState();
        DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
    }
    TGameState* State() { return TGameState::Get(); }
    void Command(int kind) { State()->SetState("windowmessage", kind); }
    // Steps the page's tick and the play clock together.
    void Wait(uint32_t ms)
    {
        mPort.tick += ms;
        StepManualTime(ms);
    }

    TPlatform* mPlatform = nullptr;
    RecordingHostPort mPort;
};
