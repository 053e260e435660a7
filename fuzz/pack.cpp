// Feeds arbitrary bytes to the pack reader: the bytes become a pack file in
// the "assets" folder of a scratch folder, the pack is loaded into the
// index, and every entry that made it in is opened and read in both modes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/assetindex.h"
#include "files/packfile.h"
#include "files/tfile.h"
#include "fuzz/scratch_fuzz.h"

namespace
{

const FuzzScratch& Scratch()
{
    static FuzzScratch scratch("qmfuzzpack");
    static bool made = std::filesystem::create_directories(scratch.path / "assets");
    (void)made;
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInFolder inScratch(Scratch().path);
    // The old mapping goes before the file under it is rewritten.
    for (TFileMapHandler& pack : GetPackTable())
        pack.Close();
    if (!FuzzWriteFile("assets/fuzz.qmp", data, size))
        return 0;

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
