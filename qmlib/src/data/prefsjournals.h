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
// and delete every journal beside it. A journal that holds nothing (nothing
// past its header, as a first start killed before its first write leaves
// it, or zeros alone) goes with it, and the store starts anew. One that
// holds anything else, or that cannot be looked into (one the player cannot
// read, a folder), may hold players no other file holds: the empty file is
// then a damaged saved game, to be set aside with it.
//
// Beside a saved game that holds bytes (a rollback journal's records read
// from each of its segments, every one of which SQLite plays back):
// - A rollback journal that SQLite would play back (one with a header of
//   its own) and that holds a page, beside a saved game in write-ahead mode
//   (the store's own mode wherever the file system lets it keep a log), is
//   not its own: the store writes one there only as it turns a saved game
//   made in rollback mode to write-ahead mode, and that journal holds the
//   file's first page alone, as it was before the turn. Beside a saved game
//   in rollback mode, the saved game's own journal holds the file's first
//   page with the store's mark and the file's identity (rollback mode gives
//   none). One that holds no page is harmless where playing it back cuts
//   nothing of the file, or where the file is not a store yet (a run killed
//   while it made the store). Any other is foreign: another database's, or
//   another saved game's, whose pages would take the saved game's place.
// - A write-ahead log that SQLite reads (one with a header and at least one
//   whole frame) beside a file with a database header is foreign when its
//   pages are of another size than the file's; when a first page it holds
//   is not the store's, or its last counts fewer changes than the file's
//   (the file took later changes than all the log holds: an older log of
//   the saved game's own).
// - Each commit of the store writes the file's first page, whose header
//   names the saved game's number: its identity, given once at its first
//   opening that may write it, and moved by each commit to the next of one
//   sequence (see prefsfile::NextSeal). Beside a file that names one, a log
//   continues the file as it is now only where its commits' numbers follow
//   each other and the file's is one of them or the one before the first:
//   another saved game's log, or an older one of the saved game's own (all
//   its commits taken by the file already), is foreign. A log whose commits
//   do not all hold the first page, or repeat a number, is one an earlier
//   version wrote, which gave no commit a number of its own: where it
//   continues the file as far as can be told, the file's bytes are kept
//   beside it before the log is read into it. So too a log that names no
//   number beside a file that names none (of a saved game an older version
//   made).
// - A log whose first page names one beside a file that names none is
//   another saved game's where the commit that gave the identity changed
//   anything else: it holds pages of its own. Where that commit changed the
//   identity alone, it is the saved game's own log, of an opening killed
//   before the log reached the file, or by chance another saved game's just
//   like it: the two cannot be told apart, so the file's bytes are kept
//   beside it before the log is read into it.
// - A log that another running program reads the file through now (another
//   copy of the game, which gave the identity or took the log's commits a
//   moment ago) is the file's own.
// - A journal that is there but cannot be read (no permission, another
//   user's, a folder, a link to nothing) cannot be judged: it may hold
//   commits the file lacks, or another saved game's. The saved game is then
//   read alone and nothing is written beside it.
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
    // A write-ahead log that gives the saved game, which names no identity,
    // the one its first page names, changing nothing else: the log of the
    // saved game's first opening that gave it, or, alike by chance, another
    // saved game's. The file's bytes are to be kept beside it before SQLite
    // reads the log into it.
    kLogGivingIdentity,
    // A write-ahead log an earlier version wrote, which continues the saved
    // game as far as can be told: the file's bytes are to be kept beside it
    // before SQLite reads the log into it.
    kLogOfAnEarlierVersion,
    // A journal that is there but cannot be read, so cannot be judged.
    kUnreadableJournal,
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
