/*
 * Loads the tables of pack files into the asset index and serves pack entries and registered
 * memory blocks as read-only files. LoadPack checks a pack's table, writes "@slot:offset,size"
 * locations into the index and stores the pack's mapping at that slot. TFlatFileMap later parses
 * such a location and reads straight from the mapping, while TMemoryFile does the same for an
 * "&address,size" block. Both share the read and seek helpers below and differ in how they report
 * the end.
 */
#include "files/packfile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "base/log.h"
#include "files/platformutil.h"

namespace
{

// The index refers to packs by their position here, so erasing or reordering elements would make
// existing locations point into the wrong pack.
std::vector<TFileMapHandler> gPackTable;

uint32_t ReadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads an unsigned decimal number that ends at a given character (or at
// the end of the text when stop is 0). False when the text is not that.
bool ParseNumber(const char*& p, const char* end, char stop, uint64_t& value)
{
    // from_chars takes no blanks or plus sign, and for an unsigned value no minus sign either; a
    // number too large for 64 bits comes back as an error. A stop character is consumed, so the
    // next number can be parsed from p at once.
    auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p)
        return false;
    if (stop ? (next == end || *next != stop) : next != end)
        return false;
    p = stop ? next + 1 : next;
    return true;
}

// Parses "<tag>first<sep>second"; the memory and pack locations share it.
bool ParseLocation(const TString& location, char tag, char sep, uint64_t& a, uint64_t& b, uint64_t* c)
{
    const char* p = location.CStr();
    const char* end = p + location.Length();
    if (p == end || *p != tag)
        return false;
    ++p;
    // With c given, three numbers are expected: "@2:100,50" yields 2, 100 and 50. Without it there
    // are two, as in "&4096,50". Text left over after the last number fails the parse.
    if (c)
        return ParseNumber(p, end, ':', a) && ParseNumber(p, end, sep, b) && ParseNumber(p, end, 0, *c);
    return ParseNumber(p, end, sep, a) && ParseNumber(p, end, 0, b);
}

int ReadInMemory(const uint8_t* base, uint32_t size, uint32_t& position, int mode, void* buffer, int n,
                 bool* end)
{
    if (n <= 0 || !base)
        return 0;
    uint32_t left = position < size ? size - position : 0;
    uint32_t want = static_cast<uint32_t>(n);
    // The end is flagged when a read asks for more than is left, not when it takes exactly the
    // last byte. TMemoryFile passes no flag and compares its position with the size instead.
    if (want > left)
    {
        if (end)
            *end = true;
        want = left;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (mode != kFileReadText)
    {
        memcpy(out, base + position, want);
        position += want;
        return static_cast<int>(want);
    }
    // Text mode drops every CR, delivering up to n other bytes.
    int stored = 0;
    // The position counts the dropped bytes too: reading 3 bytes of "a\r\nb" stores "a\nb" and
    // moves the position by 4. Length and Tell therefore speak of raw bytes, not of delivered
    // ones.
    while (stored < n && position < size)
    {
        uint8_t c = base[position++];
        if (c != '\r')
            out[stored++] = c;
    }
    return stored;
}

void SeekInMemory(uint32_t size, uint32_t& position, int offset, int whence, bool* end)
{
    // A negative offset works through unsigned wrap-around: from position 10, an offset of -3 adds
    // 0xFFFFFFFD and lands on 7.
    uint32_t target;
    if (whence == kSeekCurrent)
        target = position + static_cast<uint32_t>(offset);
    else if (whence == kSeekStart)
        target = static_cast<uint32_t>(offset);
    else if (whence == kSeekEnd)
        target = size + static_cast<uint32_t>(offset);
    else
        return;
    // Compared unsigned, so a position before the start clamps to the end too.
    if (target > size)
        position = size;
    else
    {
        position = target;
        if (end)
            *end = false;
    }
}

} // namespace

// --- mapping ---

bool TFileMapData::Open(const TString& name)
{
    Close();
    // Pack names carry the "::" root of the asset names, which is no part of the disk path and has
    // to go before the full path is made.
    const char* text = name.CStr();
    if (strncmp(text, "::", 2) == 0)
        text += 2;
    TString full = GetFullPath(TString(text));
    if (full.Length() == 0)
        return false;
    return compat::MapFileReadOnly(compat::RealCasePath(full.CStr()), mView);
}

void TFileMapData::Close()
{
    compat::UnmapFile(mView);
}

// Copies of a handler share one mapping through the shared_ptr, so the copy put in the pack table
// keeps it alive after the local one is gone. Closing any copy closes it for the others.
TFileMapHandler::TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}

bool TFileMapHandler::Open(const TString& name)
{
    mName = name;
    return mData->Open(name);
}

void TFileMapHandler::Close()
{
    mData->Close();
}

std::vector<TFileMapHandler>& GetPackTable()
{
    return gPackTable;
}

// --- loading ---

void LoadPacksInFolder(const TString& folder, TStringMap& index)
{
    std::vector<TString> names;
    TDirIterator it(folder.CStr());
    TString name;
    while (it.Next(name, nullptr))
        if (strstr(name.CStr(), ".qmp"))
            names.push_back(name);
    // Slots and index entries follow the load order, so the sort makes both independent of the
    // order in which the directory lists its files. Where two packs hold the same name, the later
    // one wins.
    std::sort(names.begin(), names.end(), [](const TString& a, const TString& b) { return a < b; });
    for (const TString& pack : names)
        LoadPack(index, TString("::assets/") + pack);
}

void LoadPack(TStringMap& index, const TString& packName)
{
    int slot = -1;
    for (size_t i = 0; i < gPackTable.size(); ++i)
    {
        if (gPackTable[i].GetName() == packName)
        {
            // A pack loaded again keeps its slot, and its old mapping is closed before the file is
            // read anew.
            gPackTable[i].Close();
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0)
        slot = static_cast<int>(gPackTable.size());

    TFile file;
    if (!file.Open(packName, kFileReadBinary))
        return;
    // Filled beforehand so that a file shorter than four bytes fails the comparison instead of
    // leaving it to read unset memory.
    char magic[4] = {'X', 'X', 'X', 'X'};
    file.Read(magic, 4);
    if (memcmp(magic, "QMPK", 4) != 0)
        return;

    // The whole table is checked before anything enters the index: every
    // field must be in the file and every entry must lie inside it.
    struct Entry
    {
        std::string name;
        uint32_t offset, size;
    };
    std::vector<Entry> entries;
    int64_t fileSize = file.Length();
    uint8_t word[4];
    bool damaged = file.Read(word, 4) != 4;
    int32_t count = damaged ? 0 : static_cast<int32_t>(ReadU32LE(word));
    // The header takes 8 bytes and the smallest entry 9: a length byte, an empty name and two
    // 32-bit fields. A file of 35 bytes can thus hold at most (35 - 8) / 9 = 3 entries, and a
    // larger count is refused before the loop starts.
    if (!damaged && count > 0 && count > (fileSize - 8) / 9)
        damaged = true;
    for (int32_t i = 0; !damaged && i < count; ++i)
    {
        uint8_t length = 0;
        char nameBytes[256];
        uint8_t fields[8];
        // The length is a single byte, at most 255, so the name fits nameBytes.
        if (file.Read(&length, 1) != 1 || file.Read(nameBytes, length) != length || file.Read(fields, 8) != 8)
        {
            damaged = true;
            break;
        }
        Entry e;
        // The name ends at its first zero byte, if it has one; the buffer itself is not
        // terminated.
        e.name.assign(nameBytes, strnlen(nameBytes, length));
        e.offset = ReadU32LE(fields);
        e.size = ReadU32LE(fields + 4);
        // The sum is made in 64 bits, because in 32 bits an offset of 0xFFFFFFFF and a size of 2
        // would wrap to 1 and pass. Offsets count from the start of the file.
        if (int64_t(e.offset) + int64_t(e.size) > fileSize)
        {
            damaged = true;
            break;
        }
        entries.push_back(std::move(e));
    }
    if (damaged)
    {
        WriteLog("Damaged pack file %s refused", packName.CStr());
        return;
    }

    for (const Entry& e : entries)
    {
        TString name(e.name.c_str());
        name.ToLower();
        // An existing entry of this name is replaced, whether it came from another pack or from a
        // loose file.
        index[name] = TString::Format("@%d:%ld,%ld", slot, long(e.offset), long(e.size));
    }

    TFileMapHandler handler;
    if (!handler.Open(packName))
        WriteLog("Failed to open flat file %s", packName.CStr());
    // The handler is stored even when its mapping failed: the index already names this slot, and a
    // missing element would shift the number of the next pack.
    if (slot < static_cast<int>(gPackTable.size()))
        gPackTable[slot] = handler;
    else
        gPackTable.push_back(handler);
    file.Close();
}

// --- TFlatFileMap ---

bool TFlatFileMap::Open(const TString& location, int mode)
{
    // Closing first means that a failed open leaves the object closed, not attached to the
    // previous entry.
    Close();
    // Writes to a pack entry would be lost, so a write mode is refused.
    if (mode >= kFileWriteBinary)
        return false;
    uint64_t slot, offset, size;
    if (!ParseLocation(location, '@', ',', slot, offset, &size))
        return false;
    if (gPackTable.empty() || slot >= gPackTable.size())
        return false;
    const TFileMapHandler& pack = gPackTable[slot];
    // The mapping may be of another version of the pack than the index
    // location was made from; the entry must lie inside it.
    if (!pack.GetData() || offset + size > pack.GetSize())
    {
        WriteLog("error reading %s from flat file", location.CStr());
        return false;
    }
    // No bytes are copied and no handler is held, so the pack's mapping must stay open for as long
    // as this entry is read.
    mBase = pack.GetData() + offset;
    mSize = static_cast<uint32_t>(size);
    mPosition = 0;
    mEnd = false;
    mMode = mode;
    return true;
}

void TFlatFileMap::Close()
{
    // A null base makes Read return 0, and the end flag makes a closed entry report its end at
    // once.
    mBase = nullptr;
    mSize = 0;
    mPosition = 0;
    mEnd = true;
}

int TFlatFileMap::Read(void* buffer, int n)
{
    return ReadInMemory(mBase, mSize, mPosition, mMode, buffer, n, &mEnd);
}

void TFlatFileMap::Seek(int offset, int whence)
{
    SeekInMemory(mSize, mPosition, offset, whence, &mEnd);
}

void TFlatFileMap::UngetLast()
{
    Seek(-1, kSeekCurrent);
    mEnd = false;
}

// --- TMemoryFile ---

bool TMemoryFile::Open(const TString& location, int mode)
{
    Close();
    if (mode >= kFileWriteBinary)
        return false;
    uint64_t address, size;
    // Address 0 is refused because a null base stands for a closed file, and the size has to fit
    // the 32-bit mSize.
    if (!ParseLocation(location, '&', ',', address, size, nullptr) || address == 0 || size > UINT32_MAX)
        return false;
    mAddress = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    mSize = static_cast<uint32_t>(size);
    mPosition = 0;
    mMode = mode;
    return true;
}

void TMemoryFile::Close()
{
    // Position and size are both 0 afterwards, which makes Eof true for a closed block.
    mAddress = nullptr;
    mSize = 0;
    mPosition = 0;
}

int TMemoryFile::Read(void* buffer, int n)
{
    // Eof compares the position with the size, so it turns true as soon as the last byte is read,
    // whereas TFlatFileMap waits for a read that asks for more.
    return ReadInMemory(mAddress, mSize, mPosition, mMode, buffer, n, nullptr);
}

void TMemoryFile::Seek(int offset, int whence)
{
    SeekInMemory(mSize, mPosition, offset, whence, nullptr);
}

void TMemoryFile::UngetLast()
{
    Seek(-1, kSeekCurrent);
}
