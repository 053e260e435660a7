// Disk troubles for the preferences store's tests, made to happen through
// SQLite's own file-system layer instead of the real disk (tests may run as
// root, where a folder's permissions stop no write): while an SqliteFaults
// lives it is SQLite's default file system and passes every call to the real
// one, failing those the chosen fault stops.
//   kFull      every write fails as on a full disk, and so does growing the
//              shared-memory index (the system's error is "no space");
//   kReadOnly  as a folder that cannot be written: no file can be created,
//              files open read-only, and the shared-memory index cannot be
//              set up;
//   kFileTooLarge  every write fails, and so does growing the shared-memory
//              index, as past the program's own file-size limit: SQLite
//              reports an I/O error, and the file's last system error is
//              "file too large".
//   kOpenFilesLimit  every open fails as when too many files are open (the
//              program's own open-files limit reached: "too many open files");
//   kOpenFilesLimitForTheLog  the same for the write-ahead log only: the
//              file itself opens, its log does not.
//   kNoSharedMemory  files opened now offer no shared memory, as on a file
//              system that has none: SQLite keeps no write-ahead log for
//              them and writes through a rollback journal.
// FullAfter(n) lets the next n write transactions through and makes the disk
// full as the one after them starts: a disk that fills between two commits.
// Room(bytes) makes a disk with that many bytes free: a write that grows a
// file past its end takes the growth from them and fails as on a full disk
// when they are not enough; a file cut shorter gives back what it held.
// KillAfterFileWrites(n) kills the process (SIGKILL) once n writes reached
// a database file (n = 0: as the first one begins), and KillAtJournalSync()
// as a rollback journal is first synced, before its header is made whole:
// what a run killed at that moment leaves on the disk.
// AfterEachCommit(run) calls `run` as each transaction that committed to a
// write-ahead log ends (once it let go of the log's write lock), and as a
// rollback journal is deleted (its transaction ended, committed or rolled
// back): what lies on the disk then is what a run killed right after that
// leaves. `run` must not use SQLite.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <sqlite3.h>

class SqliteFaults
{
public:
    enum class Fault
    {
        kNone,
        kFull,
        kReadOnly,
        kFileTooLarge,
        kOpenFilesLimit,
        kOpenFilesLimitForTheLog,
        kRoom,
        kNoSharedMemory
    };

    explicit SqliteFaults(Fault fault)
    {
        Real() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs& vfs = Vfs();
        vfs = *Real();
        vfs.zName = "qm-faults";
        vfs.pNext = nullptr;
        vfs.szOsFile = static_cast<int>(sizeof(File)) + Real()->szOsFile;
        vfs.xOpen = &Open;
        vfs.xDelete = &Delete;
        vfs.xAccess = &Access;
        vfs.xGetLastError = &LastError;
        Current() = fault;
        Remaining() = -1;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~SqliteFaults()
    {
        sqlite3_vfs_unregister(&Vfs());
        sqlite3_vfs_register(Real(), 1);
        Current() = Fault::kNone;
        Remaining() = -1;
        FileWritesToKill() = -1;
        KillAtSync() = false;
        AfterCommit() = nullptr;
        CommitWritten() = false;
    }
    SqliteFaults(const SqliteFaults&) = delete;
    SqliteFaults& operator=(const SqliteFaults&) = delete;

    // Changes the fault; kNone lets every call through.
    void Set(Fault fault)
    {
        Current() = fault;
        Remaining() = -1;
    }
    void FullAfter(int transactions)
    {
        Current() = Fault::kNone;
        Remaining() = transactions;
    }
    void Room(sqlite3_int64 bytes)
    {
        Current() = Fault::kRoom;
        Remaining() = -1;
        Free() = bytes;
    }
    void KillAfterFileWrites(int writes) { FileWritesToKill() = writes; }
    void KillAtJournalSync() { KillAtSync() = true; }
    void AfterEachCommit(std::function<void()> run)
    {
        AfterCommit() = std::move(run);
        CommitWritten() = false;
    }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* real;
        int flags;
    };

    // Writes to a database file before the process is killed; -1: never.
    static int& FileWritesToKill()
    {
        static int writes = -1;
        return writes;
    }
    static bool& KillAtSync()
    {
        static bool kill = false;
        return kill;
    }

    static std::function<void()>& AfterCommit()
    {
        static std::function<void()> run;
        return run;
    }
    // A commit frame reached the write-ahead log in the transaction that
    // holds its write lock now.
    static bool& CommitWritten()
    {
        static bool written = false;
        return written;
    }
    // Whether a write to a write-ahead log is the header of a frame that
    // ends a commit: 24 bytes at a frame's start, whose second field (the
    // file's size in pages after the commit) is set only there.
    static bool IsCommitFrameHeader(const void* p, int n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        return n == 24 && (b[4] | b[5] | b[6] | b[7]) != 0;
    }

    static sqlite3_vfs*& Real()
    {
        static sqlite3_vfs* real = nullptr;
        return real;
    }
    static sqlite3_vfs& Vfs()
    {
        static sqlite3_vfs vfs;
        return vfs;
    }
    static Fault& Current()
    {
        static Fault fault = Fault::kNone;
        return fault;
    }
    // Write transactions let through before the disk is full; -1: not counted.
    static int& Remaining()
    {
        static int remaining = -1;
        return remaining;
    }
    // The bytes free on a disk with room counted.
    static sqlite3_int64& Free()
    {
        static sqlite3_int64 free = 0;
        return free;
    }
    static sqlite3_file* R(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static sqlite3_int64 SizeOf(sqlite3_file* f)
    {
        sqlite3_int64 size = 0;
        R(f)->pMethods->xFileSize(R(f), &size);
        return size;
    }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->base.pMethods = nullptr;
        f->flags = flags;
        if (Current() == Fault::kReadOnly && name)
        {
            int exists = 0;
            Real()->xAccess(Real(), name, SQLITE_ACCESS_EXISTS, &exists);
            if (!exists)
                return SQLITE_CANTOPEN;
            if (flags & SQLITE_OPEN_READWRITE)
                flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        if (Current() == Fault::kOpenFilesLimit ||
            (Current() == Fault::kOpenFilesLimitForTheLog && (flags & SQLITE_OPEN_WAL)))
            return SQLITE_CANTOPEN;
        int rc = Real()->xOpen(Real(), name, f->real, flags, outFlags);
        if (f->real->pMethods)
            f->base.pMethods = Current() == Fault::kNoSharedMemory ? &WithoutSharedMemory() : &Methods();
        return rc;
    }
    static int Delete(sqlite3_vfs*, const char* name, int syncDir)
    {
        if (Current() == Fault::kReadOnly)
            return SQLITE_IOERR_DELETE;
        const int rc = Real()->xDelete(Real(), name, syncDir);
        const std::string file = name ? name : "";
        const std::string journal = "-journal";
        if (rc == SQLITE_OK && AfterCommit() && file.size() > journal.size() &&
            file.compare(file.size() - journal.size(), journal.size(), journal) == 0)
            AfterCommit()();
        return rc;
    }
    static int Access(sqlite3_vfs*, const char* name, int flags, int* result)
    {
        int rc = Real()->xAccess(Real(), name, flags, result);
        if (Current() == Fault::kReadOnly && flags == SQLITE_ACCESS_READWRITE)
            *result = 0;
        return rc;
    }
    static int LastError(sqlite3_vfs*, int n, char* text)
    {
        if (n > 0 && text)
            text[0] = '\0';
        switch (Current())
        {
        case Fault::kFull:
        case Fault::kRoom:
            return ENOSPC;
        case Fault::kReadOnly:
            return EACCES;
        case Fault::kFileTooLarge:
            return EFBIG;
        case Fault::kOpenFilesLimit:
        case Fault::kOpenFilesLimitForTheLog:
            return EMFILE;
        default:
            return Real()->xGetLastError ? Real()->xGetLastError(Real(), n, text) : 0;
        }
    }

    static int Close(sqlite3_file* f)
    {
        int rc = R(f)->pMethods->xClose(R(f));
        f->pMethods = nullptr;
        return rc;
    }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at)
    {
        return R(f)->pMethods->xRead(R(f), p, n, at);
    }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
    {
        const bool file = (reinterpret_cast<File*>(f)->flags & SQLITE_OPEN_MAIN_DB) != 0;
        if (file && FileWritesToKill() == 0)
            raise(SIGKILL);
        if (Current() == Fault::kFull)
            return SQLITE_FULL;
        if (Current() == Fault::kReadOnly)
            return SQLITE_READONLY;
        if (Current() == Fault::kFileTooLarge)
            return SQLITE_IOERR_WRITE;
        if (Current() == Fault::kRoom)
        {
            const sqlite3_int64 growth = at + n - SizeOf(f);
            if (growth > Free())
                return SQLITE_FULL;
            if (growth > 0)
                Free() -= growth;
        }
        const int rc = R(f)->pMethods->xWrite(R(f), p, n, at);
        if (rc == SQLITE_OK && (reinterpret_cast<File*>(f)->flags & SQLITE_OPEN_WAL) &&
            IsCommitFrameHeader(p, n))
            CommitWritten() = true;
        if (file && FileWritesToKill() > 0 && --FileWritesToKill() == 0)
            raise(SIGKILL);
        return rc;
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        if (Current() == Fault::kReadOnly)
            return SQLITE_READONLY;
        const sqlite3_int64 before = SizeOf(f);
        const int rc = R(f)->pMethods->xTruncate(R(f), size);
        if (Current() == Fault::kRoom && rc == SQLITE_OK && before > size)
            Free() += before - size;
        return rc;
    }
    static int Sync(sqlite3_file* f, int flags)
    {
        if (KillAtSync() && (reinterpret_cast<File*>(f)->flags & SQLITE_OPEN_MAIN_JOURNAL))
            raise(SIGKILL);
        return R(f)->pMethods->xSync(R(f), flags);
    }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size)
    {
        return R(f)->pMethods->xFileSize(R(f), size);
    }
    static int Lock(sqlite3_file* f, int level) { return R(f)->pMethods->xLock(R(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return R(f)->pMethods->xUnlock(R(f), level); }
    static int CheckReservedLock(sqlite3_file* f, int* out)
    {
        return R(f)->pMethods->xCheckReservedLock(R(f), out);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg)
    {
        if (op == SQLITE_FCNTL_LAST_ERRNO && Current() == Fault::kFileTooLarge)
        {
            *static_cast<int*>(arg) = EFBIG;
            return SQLITE_OK;
        }
        return R(f)->pMethods->xFileControl(R(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        if ((Current() == Fault::kFull || Current() == Fault::kFileTooLarge) && extend)
            return SQLITE_IOERR_SHMSIZE;
        if (Current() == Fault::kReadOnly)
            return SQLITE_READONLY_CANTINIT;
        return R(f)->pMethods->xShmMap(R(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        // A write transaction starts by taking the write lock, slot 0.
        if (offset == 0 && n == 1 && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) && Remaining() >= 0 &&
            Remaining()-- == 0)
            Current() = Fault::kFull;
        const int rc = R(f)->pMethods->xShmLock(R(f), offset, n, flags);
        if (offset == 0 && n == 1 && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE) && CommitWritten())
        {
            CommitWritten() = false;
            if (AfterCommit())
                AfterCommit()();
        }
        return rc;
    }
    static void ShmBarrier(sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag)
    {
        return R(f)->pMethods->xShmUnmap(R(f), deleteFlag);
    }
    static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out)
    {
        // Pages are read through Read, so every fault applies to them.
        *out = nullptr;
        (void)f;
        (void)at;
        (void)n;
        return SQLITE_OK;
    }
    static int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

    static const sqlite3_io_methods& Methods()
    {
        static const sqlite3_io_methods methods = {3,
                                                   &Close,
                                                   &Read,
                                                   &Write,
                                                   &Truncate,
                                                   &Sync,
                                                   &FileSize,
                                                   &Lock,
                                                   &Unlock,
                                                   &CheckReservedLock,
                                                   &FileControl,
                                                   &SectorSize,
                                                   &DeviceCharacteristics,
                                                   &ShmMap,
                                                   &ShmLock,
                                                   &ShmBarrier,
                                                   &ShmUnmap,
                                                   &Fetch,
                                                   &Unfetch};
        return methods;
    }
    // The methods of the first version, which has no shared memory.
    static const sqlite3_io_methods& WithoutSharedMemory()
    {
        static const sqlite3_io_methods methods = []
        {
            sqlite3_io_methods first = Methods();
            first.iVersion = 1;
            first.xShmMap = nullptr;
            first.xShmLock = nullptr;
            first.xShmBarrier = nullptr;
            first.xShmUnmap = nullptr;
            first.xFetch = nullptr;
            first.xUnfetch = nullptr;
            return first;
        }();
        return methods;
    }
};
