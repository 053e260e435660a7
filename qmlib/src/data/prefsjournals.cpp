#include "data/prefsjournals.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "data/prefsfile.h"

namespace prefsjournals
{

using namespace prefsfile;

namespace
{

// A big-endian 32-bit number, as SQLite writes them into its files.
uint32_t BigEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// A database file's first page begins with a header: its page size, a
// counter of the changes that wrote that page, which every run of the store
// makes as it opens, the store's mark, and the saved game's identity.
const size_t kFileHeaderSize = 100;

bool IsStoresPage(const unsigned char* header)
{
    return memcmp(header, "SQLite format 3", 16) == 0 &&
           BigEndian32(header + 68) == static_cast<uint32_t>(kApplicationId);
}

// Whether a first page a journal holds is of another saved game than the
// file whose header is given: the file names an identity (given once, at its
// first opening that may write it) and the page names another, or none.
bool NamesAnotherSavedGame(const unsigned char* fileHeader, const unsigned char* page)
{
    const uint32_t file = BigEndian32(fileHeader + 60);
    return IsStoresPage(fileHeader) && file != 0 && BigEndian32(page + 60) != file;
}

// The header of the file; false when it has none (shorter, or unreadable).
bool ReadFileHeader(const std::string& real, unsigned char* header)
{
    std::ifstream file(real, std::ios::binary);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(header), kFileHeaderSize));
}

// Whether a rollback journal beside the file that SQLite would play back
// into it (it does so at the first reading by a connection that may write,
// before anything could be checked) is not the store's own: one of another
// database, or of another saved game of the store's, whose pages would take
// the saved game's place. The store's own holds the file's first page with
// the store's mark and the file's identity, or, holding no page at all,
// cuts nothing of the file; a journal SQLite does not play back (no header
// of its own) is no danger.
bool HasForeignJournal(const std::string& real)
{
    std::ifstream journal(real + kJournal, std::ios::binary);
    unsigned char header[28];
    if (!journal.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (memcmp(header, kMagic, sizeof kMagic) != 0)
        return false;
    const uint32_t records = BigEndian32(header + 8), pages = BigEndian32(header + 16),
                   headerSize = BigEndian32(header + 20), pageSize = BigEndian32(header + 24);
    auto powerOfTwo = [](uint32_t n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; };
    if (!powerOfTwo(headerSize) || !powerOfTwo(pageSize))
        return true; // SQLite refuses it as damage, which would move the store aside
    std::vector<unsigned char> record(pageSize + 8);
    unsigned char fileHeader[kFileHeaderSize];
    const bool fileHasHeader = ReadFileHeader(real, fileHeader);
    journal.seekg(headerSize);
    // Every record when the count was not written (0xffffffff; 0 for one
    // not yet synced, which is read all the same).
    uint32_t seen = 0;
    for (; (records == 0 || records == 0xffffffff || seen < records) &&
           journal.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
         ++seen)
        if (BigEndian32(record.data()) == 1)
            return BigEndian32(record.data() + 4 + 68) != static_cast<uint32_t>(kApplicationId) ||
                   (fileHasHeader && NamesAnotherSavedGame(fileHeader, record.data() + 4));
    // One of the store's own that can be played back holds the first page,
    // whose change counter every change of the file sets.
    if (seen > 0)
        return true;
    // Played back, it only cuts the file to the size it gives: harmless
    // where that cuts nothing, or where the file is not a store yet (a run
    // killed while it made the store).
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(real, error);
    if (error || static_cast<uintmax_t>(pages) * pageSize >= size)
        return false;
    return fileHasHeader && BigEndian32(fileHeader + 68) == static_cast<uint32_t>(kApplicationId);
}

uint32_t PageSizeIn(const unsigned char* header)
{
    const uint32_t size = static_cast<uint32_t>(header[16]) << 8 | header[17];
    return size == 1 ? 65536 : size;
}

uint32_t LittleEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]);
}

// The first page as the log's last commit leaves it; false when no commit in
// the log holds it. Frames count as SQLite counts them: of the log's own
// round (its header's salts), each checksum going on from the one before,
// up to the last frame that ends a commit.
bool LoggedFirstPage(std::ifstream& log, const unsigned char* header, uint32_t pageSize,
                     std::vector<unsigned char>& page)
{
    const bool bigEndian = (header[3] & 1) != 0;
    uint32_t s1 = 0, s2 = 0;
    auto sum = [&](const unsigned char* p, size_t n)
    {
        for (size_t i = 0; i + 8 <= n; i += 8)
        {
            s1 += (bigEndian ? BigEndian32(p + i) : LittleEndian32(p + i)) + s2;
            s2 += (bigEndian ? BigEndian32(p + i + 4) : LittleEndian32(p + i + 4)) + s1;
        }
    };
    sum(header, 24);
    if (s1 != BigEndian32(header + 24) || s2 != BigEndian32(header + 28))
        return false;
    std::vector<unsigned char> frame(24 + static_cast<size_t>(pageSize)), first;
    bool found = false;
    log.seekg(32);
    while (log.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
    {
        if (memcmp(frame.data() + 8, header + 16, 8) != 0)
            break;
        sum(frame.data(), 8);
        sum(frame.data() + 24, pageSize);
        if (s1 != BigEndian32(frame.data() + 16) || s2 != BigEndian32(frame.data() + 20))
            break;
        if (BigEndian32(frame.data()) == 1)
            first.assign(frame.begin() + 24, frame.end());
        if (BigEndian32(frame.data() + 4) != 0 && !first.empty())
        {
            page = first;
            found = true;
        }
    }
    return found;
}

// Whether a write-ahead log beside the file holds anything.
bool HasLog(const std::string& path)
{
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(RealFile(path) + kWal, error);
    return !error && bytes > 0;
}

// Whether the file read alone, without the write-ahead log beside it, is a
// sound store (or a new, empty one). Read as a file nobody changes: the log
// is neither read nor played back, and nothing is made beside the file.
bool IsSoundAlone(const std::string& path)
{
    int rc = SQLITE_OK;
    std::string why;
    sqlite3* file = OpenForReading(path, ReadWay::kUnchanged, 0, rc);
    const bool sound = file && CheckStore(file, rc, why) == Verdict::kUsable;
    sqlite3_close(file);
    return sound;
}

// Whether a write-ahead log beside the file is not the file's own: another
// database's, or one of an older state of the store, which SQLite would read
// the file through and later write into it, whatever pages it holds. It is
// not the file's when its pages are of another size, when its first page is
// not the store's or counts fewer changes than the file's, or when the file
// read through it fails a whole check while the file alone passes one.
// Nothing is written by the checks: the log is read with its index in memory
// (or, when its index file is there, as any reader reads it), and the file
// alone as a file nobody changes.
bool HasForeignLog(const std::string& path, int waitMs)
{
    const std::string real = RealFile(path);
    std::ifstream log(real + kWal, std::ios::binary);
    unsigned char header[32];
    if (!log.read(reinterpret_cast<char*>(header), sizeof header) ||
        (BigEndian32(header) & 0xfffffffe) != 0x377f0682)
        return false; // SQLite reads nothing from it
    const uint32_t logPage = BigEndian32(header + 8);
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(real + kWal, error);
    if (error || logPage < 512 || logPage > 65536 || (logPage & (logPage - 1)) != 0 ||
        bytes < 32 + 24 + static_cast<uintmax_t>(logPage))
        return false; // not one frame in it
    // A file without a header is not read through a log (SQLite deletes a
    // log beside an empty file); a damaged one is damaged alone too.
    unsigned char fileHeader[kFileHeaderSize];
    if (!ReadFileHeader(real, fileHeader) || memcmp(fileHeader, "SQLite format 3", 16) != 0)
        return false;
    if (PageSizeIn(fileHeader) != logPage)
        return true;
    // Beside the store, a log whose first page is another database's, or
    // another saved game's; or one of the store's own whose first page
    // counts fewer changes than the file's: the file took later changes than
    // all the log holds (the log was left of an older round, or came back
    // with an older copy), and read through it the store would lose them. A
    // log whose header changed while it was read is another copy's, begun
    // anew as the file took what it held: it is left to the checks below.
    std::vector<unsigned char> first;
    unsigned char again[sizeof header];
    if (IsStoresPage(fileHeader) && LoggedFirstPage(log, header, logPage, first) &&
        (!IsStoresPage(first.data()) || BigEndian32(fileHeader + 24) > BigEndian32(first.data() + 24) ||
         NamesAnotherSavedGame(fileHeader, first.data())))
    {
        log.clear();
        log.seekg(0);
        if (log.read(reinterpret_cast<char*>(again), sizeof again) &&
            memcmp(again, header, sizeof header) == 0)
            return true;
    }
    std::vector<ReadWay> ways;
    if (std::filesystem::exists(real + kShm, error))
        ways.push_back(ReadWay::kShared);
    ways.push_back(ReadWay::kPrivate);
    for (ReadWay way : ways)
    {
        int rc = SQLITE_OK;
        std::string why;
        sqlite3* db = OpenForReading(path, way, waitMs, rc);
        const Verdict through = db ? CheckStore(db, rc, why) : VerdictOf(rc, why);
        sqlite3_close(db);
        if (through != Verdict::kTrouble)
            return through == Verdict::kDamaged && IsSoundAlone(path);
    }
    return false;
}

} // namespace

Judgement JudgeBesideEmpty(const std::string& path)
{
    Judgement judgement;
    for (const char* suffix : {kWal, kJournal})
    {
        const std::string journal = RealFile(path) + suffix;
        if (!IsThere(journal))
            continue;
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(journal, error);
        // One that cannot be looked at counts as holding something.
        judgement.held += error ? 1 : bytes;
        if (judgement.held > 0 && judgement.journal.empty())
        {
            judgement.beside = Beside::kHeldByEmptyFile;
            judgement.journal = journal;
        }
    }
    return judgement;
}

Judgement JudgeBeside(const std::string& path, int waitMs)
{
    const std::string real = RealFile(path);
    if (HasForeignJournal(real))
        return {Beside::kForeignJournal, real + kJournal};
    if (HasForeignLog(path, waitMs))
        return {Beside::kForeignLog, real + kWal};
    return {};
}

bool IsDamagedOnlyByItsLog(const std::string& path)
{
    return HasLog(path) && IsSoundAlone(path);
}

} // namespace prefsjournals
