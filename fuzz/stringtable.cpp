// Feeds arbitrary bytes to the string-table loader through a memory file, then
// looks up every label with arguments that exercise the escapes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/assetindex.h"
#include "data/stringtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    RegisterMemoryFile("fuzz.xml", data, size);
    TStringTable table;
    table.Load("fuzz.xml");
    RegisterMemoryFile("fuzz.xml", nullptr, 0);
    std::vector<TString> labels;
    for (const auto& entry : table.GetTable())
        labels.push_back(entry.first);
    for (const TString& label : labels)
        table.GetString(label, "1", "%%",
                        labels.empty() ? TString() : TString("%") + labels[0] + TString("%"), "%x",
                        TString());
    std::vector<TString> flash;
    table.ForEachFlashString(flash);
    return 0;
}
