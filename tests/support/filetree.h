// A temporary working folder for the file-layer tests: the tests run inside
// it (the "assets" tree is taken from the working folder), with user, common
// and desktop roots below it, and an empty asset index.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "files/assetindex.h"

class FileTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOld = std::filesystem::current_path();
        char pattern[] = "/tmp/qmfilesXXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::current_path(mRoot);
        std::filesystem::create_directories(mRoot / "home/user");
        std::filesystem::create_directories(mRoot / "home/common");
        std::filesystem::create_directories(mRoot / "home/desktop");
        ClearAssetIndex();
        SetFileRoots(Root("home/user"), Root("home/common"), Root("home/desktop"));
    }

    void TearDown() override
    {
        ClearAssetIndex();
        SetFileRoots(TString(), TString(), TString());
        std::filesystem::current_path(mOld);
        std::filesystem::remove_all(mRoot);
    }

    TString Root(const char* sub) const { return TString((mRoot / sub).c_str()); }

    // Writes a file below the working folder, creating its folders.
    void Put(const std::string& path, const std::string& bytes) const
    {
        std::filesystem::path p = mRoot / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::string Get(const std::string& path) const
    {
        std::ifstream in(mRoot / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Builds a pack from a folder below the working folder with the project's
    // pack tool, which lies beside the tests in the build tree.
    void Pack(const std::string& folder, const std::string& pack) const
    {
        std::filesystem::path tool =
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools/qmpack/qmpack";
        ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
        std::string command =
            "'" + tool.string() + "' '" + (mRoot / folder).string() + "' '" + (mRoot / pack).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::filesystem::path mRoot, mOld;
};
