// The judgement of the files SQLite keeps beside the saved game
// ("prefsdb.dat"): a rollback journal ("-journal"), which SQLite plays back
// into the file at the first reading by a connection that may write, and a
// write-ahead log ("-wal"), through which it reads the file and which it
// later writes into it. Both act before the store could check anything, so
// they are judged here first, from their bytes and the file's, and the store
// lets SQLite near the file only beside journals that are the file's own.
// Nothing here writes, moves or makes a file.
//
// The rules, in the order they are applied:
//
// Beside an empty saved game (0 bytes), SQLite would start anew in the file
// and delete every journal beside it, with whatever players only a journal
// holds: a journal that holds anything, or that cannot be looked into (one
// the player cannot read, a folder), makes the empty file a damaged saved
// game, to be set aside with it. Without one the store starts anew.
//
// Beside a saved game that holds bytes:
// - A rollback journal that SQLite would play back (one with a header of
//   its own) is the saved game's own only when it holds the file's first
//   page with the store's mark and, where the file names an identity, the
//   same identity; or, holding no page at all, when playing it back cuts
//   nothing of the file, or the file is not a store yet (a run killed while
//   it made the store). Any other is foreign: another database's, or another
//   saved game's, whose pages would take the saved game's place.
// - A write-ahead log that SQLite reads (one with a header and at least one
//   whole frame) beside a file with a database header is foreign when its
//   pages are of another size than the file's; when its last committed
//   first page is not the store's, counts fewer changes than the file's
//   (the file took later changes than all the log holds: an older log of the
//   saved game's own), or names another saved game (see below); or when the
//   file read through it fails a whole check while the file alone passes
//   one.
// - Each saved game names an identity of its own in its header, written once
//   at its first opening that may write it: a journal whose first page names
//   another identity, or none beside a file that names one, is another saved
//   game's.
//
// And once the saved game read through its log was found damaged: where the
// file alone is sound, the log is what damages it, and it is not the file's
// own.
#pragma once

#include <cstdint>
#include <string>

namespace prefsjournals
{

// What the files beside the saved game are to it.
enum class Beside
{
    // Nothing is beside it, or only its own journals: SQLite may read them.
    kOwn,
    // The saved game is empty and a journal beside it holds something: a
    // damaged saved game, set aside with its journals.
    kHeldByEmptyFile,
    // A rollback journal that is not the saved game's own.
    kForeignJournal,
    // A write-ahead log that is not the saved game's own.
    kForeignLog,
};

struct Judgement
{
    Beside beside = Beside::kOwn;
    // The file beside the saved game the verdict names; empty for kOwn.
    std::string journal;
    // What the journals beside an empty saved game hold, in bytes (one that
    // cannot be looked into counts as holding something).
    uintmax_t held = 0;
};

// The journals beside an empty saved game at `path` (links followed to the
// file, beside which SQLite keeps them).
Judgement JudgeBesideEmpty(const std::string& path);

// The journals beside a saved game at `path` that holds bytes, before SQLite
// is let near it. A reading of the file through its log waits `waitMs` for
// another program that holds the file.
Judgement JudgeBeside(const std::string& path, int waitMs);

// After the saved game read through its write-ahead log was found damaged:
// whether the file alone is sound, so that the log is what damages it.
bool IsDamagedOnlyByItsLog(const std::string& path);

} // namespace prefsjournals
