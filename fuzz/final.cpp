// Feeds arbitrary bytes to the asset index as "final.txt", the list of names
// a finished game leaves out: the index is built in a scratch folder holding
// the file and a few assets, and every asset name is then looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files/assetindex.h"

namespace
{

// The scratch folder is the working folder only while one input runs, so
// libFuzzer still finds a corpus given by a relative path.
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/qmfuzzfinalXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        path = pattern;
        std::filesystem::create_directories(path / "assets" / "scripts");
        for (const char* name : {"assets/a.txt", "assets/Scripts/Main.lua", "assets/scripts/b.xml"})
        {
            FILE* f = fopen((path / name).c_str(), "wb");
            if (f)
            {
                fputs("x", f);
                fclose(f);
            }
        }
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

class InScratchFolder
{
public:
    InScratchFolder()
    {
        static Scratch scratch;
        mOld = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path);
    }
    ~InScratchFolder() { std::filesystem::current_path(mOld); }

private:
    std::filesystem::path mOld;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    InScratchFolder scratch;
    FILE* f = fopen("final.txt", "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    ClearAssetIndex();
    BuildAssetIndex();
    for (const char* name : {"a.txt", "scripts/main.lua", "Scripts/B.xml", "final.txt"})
        FileExists(name);
    ClearAssetIndex();
    return 0;
}
