// Feeds arbitrary bytes to the preferences store. The first byte picks the
// case: the rest is the whole "prefsdb.dat" in the user folder (a garbage or
// hostile file, opened by a store that writes and by one that only reads),
// the enciphered value stored under a key of a good file, globals and a
// user's, so values that fail to decipher are read back, or a journal beside
// a good file (its write-ahead log or a rollback journal), which the store
// reads before it lets the database near it; the file beside the journal may
// also be one an older version made, which names no identity, or empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sqlite3.h>

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "files/assetindex.h"
#include "fuzz/scratch_fuzz.h"

namespace
{

struct Scratch
{
    // In memory where there is such a folder: the store syncs its file at commits.
    Scratch() : folder("qmfuzzprefs", std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp")
    {
        root = folder.path;
        std::filesystem::create_directories(root / "user");
        file = root / "user" / "prefsdb.dat";
        SetFileRoots(TString((root / "user").c_str()), TString(), TString());
        TPlatform::SetSetting("encryptionkey", "FuzzKey12345");
        // A good store with one global and one user value, kept as bytes.
        {
            TPrefsDB db(true);
            db.SetValue("v", "seed", -1, true);
            db.SetValue("v", "seed", 0, true);
        }
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An older version gave its saved games no identity ("user version").
        older = good;
        if (older.size() >= 64)
            older.replace(60, 4, 4, '\0');
    }

    // Removes the store, its journals and anything moved aside.
    void Clean() const
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root / "user", ec))
            std::filesystem::remove(entry.path(), ec);
    }

    void Write(const void* data, size_t size) const
    {
        if (!FuzzWriteFile(file, data, size))
            abort();
    }

    FuzzScratch folder;
    std::filesystem::path root;
    std::filesystem::path file;
    std::string good, older;
};

void ReadAll(TPrefsDB& db)
{
    int users = db.GetUserCount();
    for (int user = -1; user < users && user < 4; ++user)
    {
        for (const char* key : {"v", "name", "level"})
            db.GetValue(key, "default", user);
        db.GetIntValue("v", 3, user);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static Scratch scratch;
    const bool valueOnly = (data[0] & 1) != 0;
    const bool writer = (data[0] & 2) != 0;
    const bool journal = (data[0] & 0x80) != 0;
    const char* const journalSuffix = (data[0] & 0x40) != 0 ? "-journal" : "-wal";
    const bool olderFile = (data[0] & 0x10) != 0;
    const bool emptyFile = (data[0] & 0x20) != 0;
    ++data;
    --size;

    scratch.Clean();
    if (journal)
    {
        const std::string& file = olderFile ? scratch.older : scratch.good;
        scratch.Write(file.data(), emptyFile ? 0 : file.size());
        std::filesystem::path beside = scratch.file;
        beside += journalSuffix;
        if (!FuzzWriteFile(beside, data, size))
            abort();
    }
    else if (!valueOnly)
        scratch.Write(data, size);
    else
    {
        scratch.Write(scratch.good.data(), scratch.good.size());
        sqlite3* db = nullptr;
        if (sqlite3_open(scratch.file.c_str(), &db) == SQLITE_OK)
        {
            for (const char* sql : {"UPDATE globals SET value=?", "UPDATE user_values SET value=?"})
            {
                sqlite3_stmt* s = nullptr;
                if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
                {
                    sqlite3_bind_blob(s, 1, data, static_cast<int>(size), SQLITE_TRANSIENT);
                    sqlite3_step(s);
                }
                sqlite3_finalize(s);
            }
        }
        sqlite3_close(db);
    }

    {
        TPrefsDB reader(false);
        ReadAll(reader);
    }
    if (writer)
    {
        TPrefsDB db(true);
        ReadAll(db);
        db.SetValue("name", "fuzz", 0, true);
        db.DeleteUser(0);
        ReadAll(db);
    }
    return 0;
}
