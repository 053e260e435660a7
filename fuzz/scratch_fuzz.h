// A scratch folder for fuzz targets that need files on disk: made once per
// process (under /tmp unless told otherwise) and removed at exit, and a guard that makes it the
// working folder only while one input runs, so libFuzzer still finds a
// corpus given by a relative path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct FuzzScratch
{
    explicit FuzzScratch(const char* name,
                         std::filesystem::path base = std::filesystem::temp_directory_path())
    {
        std::filesystem::path pattern = base / name;
        std::string text = pattern.string() + "XXXXXX";
        if (!mkdtemp(text.data()))
            abort();
        path = text;
    }
    ~FuzzScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    std::filesystem::path path;
};

class FuzzInFolder
{
public:
    explicit FuzzInFolder(const std::filesystem::path& folder) : mOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~FuzzInFolder() { std::filesystem::current_path(mOld); }
    FuzzInFolder(const FuzzInFolder&) = delete;
    FuzzInFolder& operator=(const FuzzInFolder&) = delete;

private:
    std::filesystem::path mOld;
};

// Writes bytes as the whole of a file; false when it cannot be made.
inline bool FuzzWriteFile(const std::filesystem::path& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool written = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && written;
}
