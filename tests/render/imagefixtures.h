// Makes the fixtures of tests/data (images under images/) reachable through the engine's
// files: each is read once and registered as a memory file under its own name.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/assetindex.h"

// Any fixture under tests/data, by its path there.
inline bool RegisterDataFixture(const std::string& path, const std::string& asName)
{
    static std::map<std::string, std::vector<char>> sLoaded;
    std::vector<char>& bytes = sLoaded[path];
    if (bytes.empty())
    {
        std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty())
    {
        return false;
    }
    RegisterMemoryFile(TString(asName.c_str()), bytes.data(), bytes.size());
    return true;
}

inline bool RegisterImageFixture(const std::string& file, const std::string& asName = std::string())
{
    return RegisterDataFixture("images/" + file, asName.empty() ? file : asName);
}

inline void RegisterImageFixtures(std::initializer_list<const char*> files)
{
    for (const char* file : files)
    {
        RegisterImageFixture(file);
    }
}
