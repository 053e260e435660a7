// qmpack: builds a ".qmp" pack file from a folder.
//
//   qmpack <folder> <pack.qmp>
//
// Every file below the folder becomes one entry named by its path relative to
// the folder, with "/" between folders. The pack holds "QMPK", the entry
// count, the entry table (name length, name, offset, size) and then the files'
// bytes; all integers are little-endian 32-bit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Entry
{
    std::string name;
    std::string bytes;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: qmpack <folder> <pack.qmp>\n");
        return 2;
    }
    fs::path folder = argv[1];
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
    {
        fprintf(stderr, "qmpack: %s is not a folder\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        if (!it->is_regular_file())
            continue;
        Entry e;
        e.name = fs::relative(it->path(), folder).generic_string();
        if (e.name.empty() || e.name.size() > 255)
        {
            fprintf(stderr, "qmpack: name too long for a pack entry: %s\n", e.name.c_str());
            return 1;
        }
        std::ifstream in(it->path(), std::ios::binary);
        e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
        {
            fprintf(stderr, "qmpack: cannot read %s\n", it->path().c_str());
            return 1;
        }
        entries.push_back(std::move(e));
    }
    if (ec)
    {
        fprintf(stderr, "qmpack: cannot list %s\n", argv[1]);
        return 1;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    uint64_t offset = 8;
    for (const Entry& e : entries)
        offset += 1 + e.name.size() + 8;
    std::string pack = "QMPK";
    PutU32(pack, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries)
    {
        if (offset + e.bytes.size() > UINT32_MAX)
        {
            fprintf(stderr, "qmpack: pack would exceed 4 GB\n");
            return 1;
        }
        pack += static_cast<char>(e.name.size());
        pack += e.name;
        PutU32(pack, static_cast<uint32_t>(offset));
        PutU32(pack, static_cast<uint32_t>(e.bytes.size()));
        offset += e.bytes.size();
    }
    for (const Entry& e : entries)
        pack += e.bytes;

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    if (!out)
    {
        fprintf(stderr, "qmpack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
