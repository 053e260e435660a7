// Feeds arbitrary bytes to the pack reader: the bytes become a pack file in
// the "assets" folder of a scratch folder, the pack is loaded into the
// index, and every entry that made it in is opened and read in both modes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/assetindex.h"
#include "files/packfile.h"
#include "files/tfile.h"

namespace
{

// The scratch folder is the working folder only while one input runs, so
// libFuzzer still finds a corpus given by a relative path.
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/qmfuzzpackXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        path = pattern;
        std::filesystem::create_directories(path / "assets");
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
    InScratchFolder scratch;
    // The old mapping goes before the file under it is rewritten.
    for (TFileMapHandler& pack : GetPackTable())
        pack.Close();
    FILE* f = fopen("assets/fuzz.qmp", "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    ClearAssetIndex();
    LoadPack(GetAssetIndex(), "::assets/fuzz.qmp");
    std::vector<TString> names;
    for (const auto& entry : GetAssetIndex())
        names.push_back(entry.first);
    char buffer[64];
    for (const TString& name : names)
    {
        for (int mode : {kFileReadBinary, kFileReadText})
        {
            TFile file;
            if (!file.Open(name, mode))
                continue;
            while (file.Read(buffer, sizeof buffer) > 0)
            {
            }
            file.Seek(-3, kSeekEnd);
            file.Read(buffer, sizeof buffer);
            file.UngetLast();
            file.Read(buffer, 1);
        }
    }
    return 0;
}
