// Feeds arbitrary bytes to the asset index as "final.txt", the list of names
// a finished game leaves out: the index is built in a scratch folder holding
// the file and a few assets, and every asset name is then looked up.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "files/assetindex.h"
#include "fuzz/scratch_fuzz.h"

namespace
{

// The assets the list can leave out.
const FuzzScratch& Scratch()
{
    static FuzzScratch scratch("qmfuzzfinal");
    static bool made = []
    {
        std::filesystem::create_directories(scratch.path / "assets" / "scripts");
        for (const char* name : {"assets/a.txt", "assets/scripts/Main.lua", "assets/scripts/b.xml"})
            FuzzWriteFile(scratch.path / name, "x", 1);
        return true;
    }();
    (void)made;
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    FuzzInFolder inScratch(Scratch().path);
    if (!FuzzWriteFile("final.txt", data, size))
        return 0;
    ClearAssetIndex();
    BuildAssetIndex();
    for (const char* name : {"a.txt", "scripts/main.lua", "Scripts/B.xml", "final.txt"})
        FileExists(name);
    ClearAssetIndex();
    return 0;
}
