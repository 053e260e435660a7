// The preferences store's file as SQLite reads it, shared by the store and
// the judgement of the files beside it (prefsjournals.h): the store's mark,
// whether an open database is the store's, and the ways the file is opened
// for reading. Internal to the store.
#pragma once

#include <cstdint>
#include <string>

#include <sqlite3.h>

namespace prefsfile
{

// Marks a file as this store ("QMPD"), so a foreign SQLite file is told apart.
const int kApplicationId = 0x514D5044;

// Every commit of the store writes the file's first page, whose header
// names a number of the saved game's (SQLite's "user version"): random at
// its first opening that may write it, its identity, and moved by each
// commit to the next of one fixed sequence. A journal's first pages thus
// tell whose commits it holds and which of them: a log continues the file
// as it is now only where the file's number is one its commits name, or
// the one before its first. 0 stands for none: a saved game an older
// version made, or one kept in rollback mode (see prefsjournals.h).
uint32_t NextSeal(uint32_t seal);

// The journal files SQLite keeps beside a file in write-ahead mode: the log,
// which may hold commits not yet in the file, and its shared-memory index;
// and the rollback journal of a transaction in the other modes.
const char* const kWal = "-wal";
const char* const kShm = "-shm";
const char* const kJournal = "-journal";

enum class Verdict
{
    kUsable,
    kDamaged, // SQLite reports the file as not a database or corrupt
    kTrouble, // it cannot be used now, or it is another program's database
};

// The only failures that say the file itself is bad: everything else (busy,
// full, no permission, an I/O error) passes, and the file is kept.
bool IsDamage(int rc);

// The verdict of a failure whose extended result code is rc; `why` ends the
// sentence "Preferences file <path> ...".
Verdict VerdictOf(int rc, std::string& why);

// One integer a statement answers; false, with the extended result code
// taken before the statement is gone, when it fails.
bool QueryInt(sqlite3* db, const char* sql, int& value, int& rc);

// Whether an open database is this store's (or new and empty). rc is the
// failing call's error, or SQLITE_OK with a verdict of its own (a foreign
// database, an integrity check that found damage).
Verdict CheckStore(sqlite3* db, int& rc, std::string& why);

// How a connection that only reads reads the file.
enum class ReadWay
{
    kShared,    // as any reader: locks, and the shared-memory index beside it
    kUnchanged, // as a file nobody changes: no lock, no journal file read or made
    kPrivate,   // no lock, the log read into an index in memory: nothing made
};

// Opens the file for reading one way; null when it cannot be.
sqlite3* OpenForReading(const std::string& path, ReadWay way, int waitMs, int& rc);

// Whether anything is at a path: a file that cannot be read, a folder, a
// link, or a name that cannot even be looked at may be a journal holding
// players, and is not taken for absent.
bool IsThere(const std::string& path);

// The file a path leads to, links followed: SQLite keeps its journal files
// beside that file.
std::string RealFile(const std::string& path);

} // namespace prefsfile
