// Animations for the tests: the fixtures of tests/data/anim registered as
// memory files under "anim/", texts registered under names of their own, and
// a log in a temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "render/trenderer.h"
#include "tests/render/imagefixtures.h"

class AnimationFiles
{
public:
    void Start()
    {
        char pattern[] = "/tmp/qmanimXXXXXX";
        mLogDir = mkdtemp(pattern);
        InitLog(TString(mLogDir.c_str()));
        for (const char* file : {"sheet.png", "blink.xml", "blink-v1.anm", "blink-v2.anm", "plain.xml",
                                 "plain.anm", "quad.mesh", "empty.mesh"})
        {
            RegisterDataFixture(std::string("anim/") + file, std::string("anim/") + file);
        }
    }
    void Stop()
    {
        InitLog(TString());
        ClearAssetIndex();
        std::filesystem::remove_all(mLogDir);
    }

    // Registers text (kept alive here) as a memory file.
    void AddText(const std::string& name, const std::string& text)
    {
        mTexts.push_back(text);
        RegisterMemoryFile(TString(name.c_str()), mTexts.back().data(), mTexts.back().size());
    }
    void AddBytes(const std::string& name, const std::string& bytes) { AddText(name, bytes); }

    static std::string ReadFixture(const std::string& path)
    {
        std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Log() const
    {
        std::ifstream in(mLogDir / "logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool LogHas(const std::string& line) const { return Log().find(line) != std::string::npos; }

private:
    std::filesystem::path mLogDir;
    std::list<std::string> mTexts;
};

// The animation files in an asset manager of the test's own, without a display.
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAssetManager(&mManager);
        mFiles.Start();
    }
    void TearDown() override
    {
        mFiles.Stop();
        SetAssetManager(nullptr);
        TRenderer::Shutdown();
    }

    TAssetManager mManager;
    AnimationFiles mFiles;
};
