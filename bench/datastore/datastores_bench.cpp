// Costs of the data stores on the game's hot paths: a committed preference
// write (the game commits after most writes) and a string-table lookup with
// argument substitution (every label drawn on screen).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "files/assetindex.h"
#include "data/prefsdb.h"
#include "data/stringtable.h"
#include "app/tplatform.h"

namespace
{

// A scratch working folder with an assets tree and a user data folder.
class Scratch
{
public:
    // Moves the process into a new folder of its own, so relative paths such as "assets" resolve
    // there. mkdtemp replaces the six X characters in place, hence a writable array and not a
    // literal. Build the asset index and open a store only after this has run.
    Scratch()
    {
        mOld = std::filesystem::current_path();
        char pattern[] = "/tmp/qmbenchXXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::current_path(mRoot);
        std::filesystem::create_directories(mRoot / "assets");
        std::filesystem::create_directories(mRoot / "user");
        SetFileRoots(TString((mRoot / "user").c_str()), TString(), TString());
        TPlatform::SetSetting("encryptionkey", "BenchKey1234");
    }
    // The working folder is restored before the tree is removed, so the process never stands in a
    // deleted folder.
    ~Scratch()
    {
        ClearAssetIndex();
        TPlatform::ClearSettings();
        std::filesystem::current_path(mOld);
        std::filesystem::remove_all(mRoot);
    }
    // `path` is relative to the scratch root and its folder must exist. The temporary stream
    // closes at the end of the statement, so the text is on disk on return.
    void Put(const std::string& path, const std::string& text) { std::ofstream(mRoot / path) << text; }

private:
    std::filesystem::path mRoot, mOld;
};

void BM_PrefsCommittedWrite(benchmark::State& state)
{
    // Declared before the database, and so destroyed after it: the folder still exists while the
    // database closes.
    Scratch scratch;
    BuildAssetIndex();
    TPrefsDB db(true);
    int i = 0;
    for (auto _ : state)
        db.SetIntValue("score", i++, 0, true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsCommittedWrite);

void BM_PrefsUncommittedWrite(benchmark::State& state)
{
    Scratch scratch;
    BuildAssetIndex();
    TPrefsDB db(true);
    int i = 0;
    for (auto _ : state)
        db.SetIntValue("score", i++, 0, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsUncommittedWrite);

void BM_PrefsRead(benchmark::State& state)
{
    Scratch scratch;
    BuildAssetIndex();
    TPrefsDB db(true);
    db.SetValue("name", "Tavelin", 0, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.GetValue("Name", "", 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsRead);

void BM_StringTableLookupWithSubstitution(benchmark::State& state)
{
    Scratch scratch;
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += "<Row><Cell><Data>LABEL_" + std::to_string(i) + "</Data></Cell><Cell><Data>Text number " +
                std::to_string(i) + "</Data></Cell></Row>\n";
    // Combines two numbered arguments with a reference to another row, LABEL_1000, so one call
    // needs a second lookup.
    rows += "<Row><Cell><Data>LEVEL</Data></Cell><Cell><Data>Level %1% of %2% - "
            "%LABEL_1000%</Data></Cell></Row>\n";
    // Order matters: the file is written first, then indexed, then loaded by name.
    scratch.Put("assets/strings.xml", "<Workbook><Table>\n" + rows + "</Table></Workbook>\n");
    BuildAssetIndex();
    TStringTable table;
    table.Load("strings.xml");
    // Built outside the loop, so making the arguments is not timed.
    TString three("3"), ten("10");
    for (auto _ : state)
        benchmark::DoNotOptimize(table.GetString("LEVEL", three, ten));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringTableLookupWithSubstitution);

} // namespace
