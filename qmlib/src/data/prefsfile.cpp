#include "data/prefsfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "compat/system/sysfiles.h"

namespace prefsfile
{

namespace
{

// The file's name as an SQLite URI with a query, so that characters with a
// meaning there ('?', '#', '%') stay part of the name.
std::string FileUri(const std::string& path, const char* query)
{
    std::string uri = "file:";
    for (unsigned char c : path)
    {
        if (isalnum(c) || strchr("/-_.~", c))
            uri += static_cast<char>(c);
        else
        {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?" + query;
}

} // namespace

uint32_t NextSeal(uint32_t seal)
{
    // A full-period step modulo 2^32 (the multiplier one more than a
    // multiple of four, the increment odd) visits every number once before
    // it comes back; 0, which stands for none, is stepped over.
    const auto step = [](uint32_t n) { return n * 1664525u + 1013904223u; };
    const uint32_t next = step(seal);
    return next != 0 ? next : step(next);
}

bool IsDamage(int rc)
{
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Verdict VerdictOf(int rc, std::string& why)
{
    why = std::string("could not be used: ") + sqlite3_errstr(rc);
    return IsDamage(rc) ? Verdict::kDamaged : Verdict::kTrouble;
}

bool QueryInt(sqlite3* db, const char* sql, int& value, int& rc)
{
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    if (ok)
        value = sqlite3_column_int(s, 0);
    else
        rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(s);
    return ok;
}

Verdict CheckStore(sqlite3* db, int& rc, std::string& why)
{
    rc = SQLITE_OK;
    int tables = 0, id = 0;
    if (!QueryInt(db, "SELECT count(*) FROM sqlite_master", tables, rc) ||
        !QueryInt(db, "PRAGMA application_id", id, rc))
        return VerdictOf(rc, why);
    if (tables == 0 && id == 0)
        return Verdict::kUsable;
    if (id != kApplicationId)
    {
        why = "is a foreign database";
        return Verdict::kTrouble;
    }
    // Checked whole: a check that stops at its first finding, or leaves out
    // how the pages hang together, passes a file into which another
    // database's log wrote pages of its own.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK ||
        sqlite3_step(s) != SQLITE_ROW)
    {
        rc = sqlite3_extended_errcode(db);
        sqlite3_finalize(s);
        return VerdictOf(rc, why);
    }
    const unsigned char* text = sqlite3_column_text(s, 0);
    bool ok = text && strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    sqlite3_finalize(s);
    if (ok)
        return Verdict::kUsable;
    why = "is damaged";
    return Verdict::kDamaged;
}

sqlite3* OpenForReading(const std::string& path, ReadWay way, int waitMs, int& rc)
{
    const char* query = way == ReadWay::kShared      ? "mode=ro"
                        : way == ReadWay::kUnchanged ? "immutable=1"
                                                     : "mode=ro&vfs=unix-none";
    sqlite3* file = nullptr;
    rc =
        sqlite3_open_v2(FileUri(path, query).c_str(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK)
    {
        // A reader never writes the log into the file, nor deletes it.
        sqlite3_db_config(file, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(file, waitMs);
        // Without locks SQLite keeps the log's index in memory only in
        // exclusive mode.
        if (way == ReadWay::kPrivate &&
            sqlite3_exec(file, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            rc = sqlite3_extended_errcode(file);
    }
    else if (file)
        rc = sqlite3_extended_errcode(file);
    if (rc != SQLITE_OK)
    {
        sqlite3_close(file);
        return nullptr;
    }
    return file;
}

bool IsThere(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return error ? error != std::errc::no_such_file_or_directory : std::filesystem::exists(status);
}

std::string RealFile(const std::string& path)
{
    std::string real;
    return compat::FollowLinks(path, real) ? real : path;
}

} // namespace prefsfile
