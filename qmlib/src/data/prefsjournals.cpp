#include "data/prefsjournals.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "compat/system/sysfiles.h"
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

uint32_t LittleEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]);
}

bool IsPowerOfTwoPage(uint32_t n)
{
    return n >= 512 && n <= 65536 && (n & (n - 1)) == 0;
}

// A database file's first page begins with a header: its page size, whether
// it is in write-ahead mode, a counter of the changes that wrote that page,
// which every run of the store makes as it opens, the saved game's identity,
// the store's mark, and the library version that wrote it last.
const size_t kFileHeaderSize = 100;
const size_t kModes = 18;        // 2 and 2 in write-ahead mode, 1 and 1 in rollback mode
const size_t kChanges = 24;      // the change counter
const size_t kIdentity = 60;     // SQLite's "user version"
const size_t kMark = 68;         // SQLite's "application id"
const size_t kVersionSince = 92; // the change counter its library version is of, and that version

uint32_t PageSizeIn(const unsigned char* header)
{
    const uint32_t size = static_cast<uint32_t>(header[16]) << 8 | header[17];
    return size == 1 ? 65536 : size;
}

bool IsStoresPage(const unsigned char* header)
{
    return memcmp(header, "SQLite format 3", 16) == 0 &&
           BigEndian32(header + kMark) == static_cast<uint32_t>(kApplicationId);
}

uint32_t IdentityIn(const unsigned char* page)
{
    return BigEndian32(page + kIdentity);
}

bool IsInLogMode(const unsigned char* header)
{
    return header[kModes] == 2 && header[kModes + 1] == 2;
}

// Whether the first page `after` is `before` changed by one commit of
// SQLite's that wrote it (its change counter one more, the library version
// it was written by) and otherwise only in the header's bytes [from, to).
bool ChangedOnlyIn(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after,
                   size_t from, size_t to)
{
    if (before.size() != after.size() || before.size() < kFileHeaderSize ||
        BigEndian32(after.data() + kChanges) != BigEndian32(before.data() + kChanges) + 1)
        return false;
    auto may = [&](size_t i)
    {
        return (i >= kChanges && i < kChanges + 4) || (i >= from && i < to) ||
               (i >= kVersionSince && i < kFileHeaderSize);
    };
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && !may(i))
            return false;
    return true;
}

// The first page of the file, of `pageSize` bytes; empty when the file is
// shorter, or cannot be read.
std::vector<unsigned char> FirstPageOf(const std::string& real, uint32_t pageSize)
{
    std::vector<unsigned char> page(pageSize);
    std::ifstream file(real, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size())))
        page.clear();
    return page;
}

// The header of the file; false when it has none (shorter, or unreadable).
bool ReadFileHeader(const std::string& real, unsigned char* header)
{
    std::ifstream file(real, std::ios::binary);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(header), kFileHeaderSize));
}

// The records of a rollback journal, one by one, as SQLite plays them back:
// a journal is made of segments, each a header at a multiple of the first
// header's sector size followed by its records (a transaction that writes
// pages into the file before it commits syncs the journal and begins a new
// segment), and SQLite plays back every segment whose header repeats the
// journal's magic, each with its own count of records (0 or 0xffffffff:
// every record to the end of the file). The first header's page size applies
// to every record. Each read moves forward, so no more is read than the
// journal holds.
class JournalRecords
{
public:
    JournalRecords(std::ifstream& journal, uint32_t records, uint32_t sector, uint32_t pageSize)
        : mJournal(journal), mSector(sector), mAt(sector), mRecord(static_cast<uintmax_t>(pageSize) + 8),
          mLeft(Count(records))
    {
    }

    // The next record (its page number, the page, a checksum) into
    // `record`, of the page size and 8 bytes; false after the last.
    bool Next(std::vector<unsigned char>& record)
    {
        while (mLeft == 0)
        {
            // The next segment's header, at the next sector boundary.
            const uintmax_t header = (mAt + mSector - 1) / mSector * mSector;
            unsigned char start[12];
            if (!ReadAt(header, start, sizeof start) ||
                memcmp(start, kJournalMagic, sizeof kJournalMagic) != 0)
                return false;
            mLeft = Count(BigEndian32(start + 8));
            mAt = header + mSector;
        }
        record.resize(mRecord);
        if (!ReadAt(mAt, record.data(), mRecord))
            return false;
        mAt += mRecord;
        if (mLeft != kToTheEnd)
            --mLeft;
        return true;
    }

    static constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

private:
    static constexpr uintmax_t kToTheEnd = ~uintmax_t(0);

    static uintmax_t Count(uint32_t records)
    {
        return records == 0 || records == 0xffffffff ? kToTheEnd : records;
    }

    bool ReadAt(uintmax_t at, unsigned char* bytes, uintmax_t size)
    {
        mJournal.clear();
        mJournal.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(
            mJournal.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size)));
    }

    std::ifstream& mJournal;
    const uintmax_t mSector;
    uintmax_t mAt;
    const uintmax_t mRecord;
    uintmax_t mLeft;
};

// Whether a rollback journal beside the file that SQLite would play back
// into it (it does so at the first reading by a connection that may write,
// before anything could be checked) is not the store's own: one of another
// database, or of another saved game of the store's, whose pages would take
// the saved game's place. A journal SQLite does not play back (no header of
// its own) is no danger.
//
// The store keeps a write-ahead log wherever the file system lets it, and
// writes through a rollback journal only in two moments beside a file in
// write-ahead mode: while it makes a new, empty saved game (the journal then
// holds no page: the file was empty), and while it turns a saved game made
// where no log could be kept (in rollback mode) to write-ahead mode, whose
// journal holds the first page alone, as it was before that change. Beside a
// saved game in write-ahead mode that holds pages any other journal that
// holds a page is not its own.
//
// Beside a saved game in rollback mode, or one whose first page did not
// reach the file yet, the store's own journal holds the file's first page
// with the store's mark and the file's identity (none: the store gives one
// only in write-ahead mode), or, holding no page at all, cuts nothing of the
// file, or leaves a file that is not a store yet (a run killed while it made
// the store).
bool HasForeignJournal(const std::string& real)
{
    std::ifstream journal(real + kJournal, std::ios::binary);
    unsigned char header[28];
    if (!journal.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    if (memcmp(header, JournalRecords::kJournalMagic, sizeof JournalRecords::kJournalMagic) != 0)
        return false;
    const uint32_t records = BigEndian32(header + 8), pages = BigEndian32(header + 16),
                   headerSize = BigEndian32(header + 20), pageSize = BigEndian32(header + 24);
    if (!IsPowerOfTwoPage(headerSize) || !IsPowerOfTwoPage(pageSize))
        return true; // SQLite refuses it as damage, which would move the store aside
    unsigned char fileHeader[kFileHeaderSize];
    const bool fileHasHeader = ReadFileHeader(real, fileHeader);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(real, error);
    // Played back, it cuts the file to the size it gives.
    const bool cuts = !error && static_cast<uintmax_t>(pages) * pageSize < size;
    const bool logged = fileHasHeader && !error && IsInLogMode(fileHeader) && size >= PageSizeIn(fileHeader);
    // The records of every segment (a count of 0, of one not yet synced,
    // read as one not written, to the end of the file). Beside a file in
    // write-ahead mode a second record tells enough; beside one in rollback
    // mode every first page is looked at, as each is played back in turn.
    std::vector<unsigned char> record, first;
    JournalRecords played(journal, records, headerSize, pageSize);
    uintmax_t seen = 0;
    bool foreignFirst = false;
    for (; (!logged || seen < 2) && played.Next(record); ++seen)
    {
        if (BigEndian32(record.data()) != 1)
            continue;
        const unsigned char* page = record.data() + 4;
        foreignFirst =
            foreignFirst || !IsStoresPage(page) ||
            (fileHasHeader && IsStoresPage(fileHeader) && IdentityIn(page) != IdentityIn(fileHeader));
        if (first.empty())
            first.assign(record.begin() + 4, record.end() - 4);
    }
    if (logged && seen > 0)
    {
        // Its own only as the journal of the turn to write-ahead mode.
        const std::vector<unsigned char> filePage = FirstPageOf(real, pageSize);
        return seen != 1 || first.empty() || cuts || first[kModes] != 1 || first[kModes + 1] != 1 ||
               !ChangedOnlyIn(first, filePage, kModes, kModes + 2);
    }
    if (!first.empty())
        return foreignFirst;
    // One of the store's own that can be played back holds the first page,
    // whose change counter every change of the file sets.
    if (seen > 0)
        return true;
    // Holding no page, played back it only cuts the file: harmless where
    // that cuts nothing, or where the file is not a store yet.
    return cuts && fileHasHeader && BigEndian32(fileHeader + kMark) == static_cast<uint32_t>(kApplicationId);
}

// The commits of a write-ahead log as SQLite reads them: frames of the log's
// own round (its header's salts), each checksum going on from the one
// before, up to the last frame that ends a commit.
struct LoggedCommits
{
    // How many commits the log holds.
    size_t count = 0;
    // The number each commit that holds the first page names there (see
    // NextSeal), in the log's order; this version's commits all hold it.
    std::vector<uint32_t> seals;
    // Whether a first page of a commit is not the store's.
    bool foreignPage = false;
    // The first page as the last commit that holds one leaves it; empty when
    // none does.
    std::vector<unsigned char> lastFirst;
    // The first commit after which the first page names an identity where
    // it named none before (the file's, or as the log's commits before left
    // it): none; one that holds the first page alone and changes only the
    // identity in it (and the change counter, by one, with the library
    // version), as the store's opening does that gives a saved game its
    // identity; or one that changes more.
    enum class Giving
    {
        kNone,
        kIdentityAlone,
        kMore,
    } giving = Giving::kNone;
};

LoggedCommits ReadCommits(std::ifstream& log, const unsigned char* header, uint32_t pageSize,
                          std::vector<unsigned char> before)
{
    LoggedCommits commits;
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
        return commits;
    std::vector<unsigned char> frame(24 + static_cast<size_t>(pageSize)), first;
    bool firstAlone = true; // the commit read holds no page but the first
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
        else
            firstAlone = false;
        if (BigEndian32(frame.data() + 4) == 0)
            continue;
        // The frame ends a commit.
        ++commits.count;
        if (!first.empty())
        {
            commits.seals.push_back(IdentityIn(first.data()));
            commits.foreignPage = commits.foreignPage || !IsStoresPage(first.data());
            if (commits.giving == LoggedCommits::Giving::kNone && IdentityIn(first.data()) != 0 &&
                (before.empty() || IdentityIn(before.data()) == 0))
                commits.giving = firstAlone && ChangedOnlyIn(before, first, kIdentity, kIdentity + 4)
                                     ? LoggedCommits::Giving::kIdentityAlone
                                     : LoggedCommits::Giving::kMore;
            before = first;
            commits.lastFirst = first;
        }
        first.clear();
        firstAlone = true;
    }
    return commits;
}

// How the commits of a log stand to a file whose header names `seal` (not
// 0): their first pages' numbers must follow each other in the sequence
// (see NextSeal), and the file's must be one of them, or the one before the
// first, for the log to continue the file as it is now. One whose numbers
// are another saved game's, or all older than the file's (a log the file
// took already, put back), does not. Where commits without the first page,
// or a number repeated, show a log an earlier version wrote (it gave each
// commit no number), the log continues the file as far as can be told; so
// does one of a single commit that names the file's number.
enum class Continuity
{
    kContinues,
    kAsFarAsCanBeTold,
    kBroken,
};

Continuity ContinuityOf(uint32_t seal, const LoggedCommits& commits)
{
    const std::vector<uint32_t>& seals = commits.seals;
    bool repeated = false;
    for (size_t i = 1; i < seals.size(); ++i)
    {
        if (seals[i] == seals[i - 1])
            repeated = true;
        else if (seals[i] != NextSeal(seals[i - 1]))
            return Continuity::kBroken;
    }
    if (!seals.empty() && seals.front() != NextSeal(seal) &&
        std::find(seals.begin(), seals.end(), seal) == seals.end())
        return Continuity::kBroken;
    // One commit naming the file's own number is all in the file already,
    // or an earlier version's, whose every commit named the identity alone.
    const bool alike = seals.size() == 1 && seals.front() == seal;
    return seals.empty() || repeated || alike || seals.size() != commits.count ? Continuity::kAsFarAsCanBeTold
                                                                                : Continuity::kContinues;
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

// What a write-ahead log beside the file is to it, which SQLite would read
// the file through and later write into it, whatever pages it holds. It is
// not the file's own (another database's, or one of an older state of the
// store) when its pages are of another size, when its first page is not the
// store's or counts fewer changes than the file's, when it names another
// saved game, or when the file read through it fails a whole check while
// the file alone passes one. Nothing is written by the checks: the log is
// read with its index in memory (or, when its index file is there, as any
// reader reads it), and the file alone as a file nobody changes.
Beside JudgeLog(const std::string& path, int waitMs)
{
    const std::string real = RealFile(path);
    std::ifstream log(real + kWal, std::ios::binary);
    unsigned char header[32];
    if (!log.read(reinterpret_cast<char*>(header), sizeof header) ||
        (BigEndian32(header) & 0xfffffffe) != 0x377f0682)
        return Beside::kOwn; // SQLite reads nothing from it
    const uint32_t logPage = BigEndian32(header + 8);
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(real + kWal, error);
    if (error || !IsPowerOfTwoPage(logPage) || bytes < 32 + 24 + static_cast<uintmax_t>(logPage))
        return Beside::kOwn; // not one frame in it
    // A file without a header is not read through a log (SQLite deletes a
    // log beside an empty file); a damaged one is damaged alone too.
    unsigned char fileHeader[kFileHeaderSize];
    if (!ReadFileHeader(real, fileHeader) || memcmp(fileHeader, "SQLite format 3", 16) != 0)
        return Beside::kOwn;
    if (PageSizeIn(fileHeader) != logPage)
        return Beside::kForeignLog;
    // Beside the store, a log whose first page is another database's, or
    // another saved game's; or one of the store's own whose first page
    // counts fewer changes than the file's: the file took later changes than
    // all the log holds (the log was left of an older round, or came back
    // with an older copy), and read through it the store would lose them.
    //
    // Beside a saved game that names no identity, a log whose first page
    // names one is the log of the saved game's first opening that may write
    // it, killed before the log reached the file, where the commit that gave
    // the identity changed nothing else; one whose commit changed more is
    // another saved game's, which holds its own pages. A log of another saved
    // game can look the same, by chance (of the same size, its change
    // counter one more than the file's), so it is judged kLogGivingIdentity.
    //
    // A log whose header changed while it was read is another copy's, begun
    // anew as the file took what it held: it is left to the checks below.
    const bool store = IsStoresPage(fileHeader);
    const LoggedCommits commits =
        store ? ReadCommits(log, header, logPage, FirstPageOf(real, logPage)) : LoggedCommits();
    const unsigned char* first = commits.lastFirst.empty() ? nullptr : commits.lastFirst.data();
    const uint32_t seal = IdentityIn(fileHeader);
    const bool givesIdentity = first && seal == 0 && IdentityIn(first) != 0;
    unsigned char again[sizeof header];
    log.clear();
    log.seekg(0);
    const bool steady =
        log.read(reinterpret_cast<char*>(again), sizeof again) && memcmp(again, header, sizeof header) == 0;
    if (first && steady &&
        (commits.foreignPage || BigEndian32(fileHeader + kChanges) > BigEndian32(first + kChanges) ||
         (givesIdentity && commits.giving != LoggedCommits::Giving::kIdentityAlone)))
        return Beside::kForeignLog;
    // A log another running program reads the file through now (it holds
    // the locks of the log's index) is the file's own: that program has the
    // file open as its database, gave it its identity a moment ago, or
    // folded the log into it and began it anew while it was read here.
    const bool live = steady && store && compat::IsLockedByAnotherProcess(real + kShm);
    bool earlier = false;
    if (store && steady && !live && commits.count > 0)
    {
        if (seal != 0)
        {
            const Continuity continuity = ContinuityOf(seal, commits);
            if (continuity == Continuity::kBroken)
                return Beside::kForeignLog;
            earlier = continuity == Continuity::kAsFarAsCanBeTold;
        }
        else
            earlier = !givesIdentity;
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
        if (through == Verdict::kTrouble)
            continue;
        if (through == Verdict::kDamaged && IsSoundAlone(path))
            return Beside::kForeignLog;
        break;
    }
    if (givesIdentity && steady && !live)
        return Beside::kLogGivingIdentity;
    return earlier ? Beside::kLogOfAnEarlierVersion : Beside::kOwn;
}

// Whether a file can be opened and read as a file: not a folder, a link to
// nothing, or one the player has no permission to read.
bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    char byte;
    return in.is_open() && (in.read(&byte, 1) || in.eof());
}

// Whether a journal beside an empty saved game holds nothing that SQLite
// could play back or read, which SQLite deletes as it starts anew in the
// file: nothing past its header (a rollback journal's first sector, which a
// run killed before its first write leaves, a log's 32 bytes), or zeros
// alone. One that cannot be looked into holds something.
bool HoldsNothing(const std::string& journal, bool isLog)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(journal, error))
        return false;
    const uintmax_t size = std::filesystem::file_size(journal, error);
    std::ifstream in(journal, std::ios::binary);
    if (error || !in)
        return false;
    unsigned char header[32] = {};
    in.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(std::min<uintmax_t>(size, 32)));
    if (!in)
        return false;
    const uint32_t sector = BigEndian32(header + 20);
    if (size <= (isLog ? 32 : IsPowerOfTwoPage(sector) ? sector : 512))
        return true;
    in.seekg(0);
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    {
        if (std::any_of(chunk, chunk + in.gcount(), [](char c) { return c != 0; }))
            return false;
        if (!in)
            break;
    }
    return in.eof();
}

} // namespace

Judgement JudgeBesideEmpty(const std::string& path)
{
    Judgement judgement;
    for (const char* suffix : {kWal, kJournal})
    {
        const std::string journal = RealFile(path) + suffix;
        if (!IsThere(journal) || HoldsNothing(journal, suffix == kWal))
            continue;
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(journal, error);
        // One that cannot be looked at counts as holding something.
        judgement.held += error || bytes == 0 ? 1 : bytes;
        if (judgement.journal.empty())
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
    for (const char* suffix : {kJournal, kWal})
        if (IsThere(real + suffix) && !IsReadableFile(real + suffix))
            return {Beside::kUnreadableJournal, real + suffix};
    if (HasForeignJournal(real))
        return {Beside::kForeignJournal, real + kJournal};
    const Beside log = JudgeLog(path, waitMs);
    return {log, log == Beside::kOwn ? std::string() : real + kWal};
}

bool IsDamagedOnlyByItsLog(const std::string& path)
{
    return HasLog(path) && IsSoundAlone(path);
}

} // namespace prefsjournals
