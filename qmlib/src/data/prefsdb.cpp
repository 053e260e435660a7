#include "data/prefsdb.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "compat/sysfiles.h"
#include "files/assetindex.h"
#include "base/log.h"
#include "files/tfile.h"
#include "app/tplatform.h"

namespace
{

// Marks a file as this store ("QMPD"), so a foreign SQLite file is told apart.
const int kApplicationId = 0x514D5044;

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS metaglobals(key TEXT COLLATE NOCASE PRIMARY KEY, value BLOB);"
    "CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY,"
    " key TEXT COLLATE NOCASE NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS globals(install_id INTEGER NOT NULL,"
    " key TEXT COLLATE NOCASE NOT NULL, value BLOB, PRIMARY KEY(install_id, key));"
    "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, install_id INTEGER NOT NULL,"
    " pos INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS user_values(user_id INTEGER NOT NULL,"
    " key TEXT COLLATE NOCASE NOT NULL, value BLOB, PRIMARY KEY(user_id, key));";

class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) != SQLITE_OK)
        {
            WriteLog("Preferences store: %s", sqlite3_errmsg(db));
            mStatement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(mStatement); }
    Statement& Bind(int i, sqlite3_int64 v)
    {
        sqlite3_bind_int64(mStatement, i, v);
        return *this;
    }
    Statement& Bind(int i, const char* text)
    {
        sqlite3_bind_text(mStatement, i, text, -1, SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, const void* bytes, int n)
    {
        sqlite3_bind_blob(mStatement, i, bytes, n, SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there.
    bool Step()
    {
        if (!mStatement)
            return false;
        int rc = sqlite3_step(mStatement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            WriteLog("Preferences store: %s", sqlite3_errmsg(sqlite3_db_handle(mStatement)));
        return rc == SQLITE_ROW;
    }
    sqlite3_int64 Int(int column) { return sqlite3_column_int64(mStatement, column); }
    std::string Bytes(int column)
    {
        const void* p = sqlite3_column_blob(mStatement, column);
        int n = sqlite3_column_bytes(mStatement, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* mStatement = nullptr;
};

bool Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    WriteLog("Preferences store: %s", error ? error : "failure");
    sqlite3_free(error);
    return false;
}

// Whether an open database is this store's (or new and empty); false for a
// damaged file or someone else's database.
bool IsUsableStore(sqlite3* db, const char*& why)
{
    sqlite3_stmt* s = nullptr;
    int tables = -1, id = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        tables = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (tables < 0)
    {
        why = "not a database";
        return false;
    }
    s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        id = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (tables == 0 && id == 0)
        return true;
    if (id != kApplicationId)
    {
        why = "a foreign database";
        return false;
    }
    s = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(s, 0);
        ok = text && strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    }
    sqlite3_finalize(s);
    if (!ok)
        why = "damaged";
    return ok;
}

// Renames a file that is not a usable store, with its journal files, to the
// first free name "<path>.bad<n>". False when it cannot be moved.
bool MoveAside(const std::string& path)
{
    for (int n = 1; n < 1000; ++n)
    {
        std::string target = path + ".bad" + std::to_string(n);
        if (compat::CanAccess(target, false))
            continue;
        if (rename(path.c_str(), target.c_str()) != 0)
            return false;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (compat::CanAccess(path + suffix, false))
                rename((path + suffix).c_str(), (target + suffix).c_str());
        WriteLog("Preferences file %s could not be read and was moved to %s", path.c_str(), target.c_str());
        return true;
    }
    return false;
}

} // namespace

// The open datafile: the database and the rows of the chosen installation.
class TPrefsStorage
{
public:
    TPrefsStorage(TPrefsDB& owner, bool commitEnabled);
    ~TPrefsStorage();

    bool Ok() const { return mDb != nullptr; }
    void Commit();
    void Rollback();
    TString ChooseInstallKey();
    void SelectInstall(const TString& installKey);
    // The user's row id, adding users up to it; 0 for the globals, -1 when the
    // number is not valid.
    sqlite3_int64 UserRow(int user);

    TString Get(const TString& key, const TString& defaultValue, int user);
    void Set(const TString& key, const TString& value, int user);
    void DeleteUser(int user);
    int UserCount() const { return static_cast<int>(mUsers.size()); }

private:
    bool Open(const std::string& path);

    TPrefsDB& mOwner;
    bool mCommitEnabled;
    sqlite3* mDb = nullptr;
    sqlite3_int64 mInstall = 0;
    std::vector<sqlite3_int64> mUsers; // row ids in user order
};

TPrefsStorage::TPrefsStorage(TPrefsDB& owner, bool commitEnabled)
    : mOwner(owner), mCommitEnabled(commitEnabled)
{
    TString location = ResolvePath("user:prefsdb.dat", false);
    if (location.Length() == 0)
        WriteLog("Preferences store: no user data folder; values are kept in memory only");
    if (!Open(location.CStr()))
        return;
    Exec(mDb, "BEGIN");
    if (!Exec(mDb, kSchema))
    {
        sqlite3_close(mDb);
        mDb = nullptr;
        return;
    }
    Exec(mDb, "PRAGMA application_id=1364021316");
}

bool TPrefsStorage::Open(const std::string& path)
{
    const char* why = "";
    if (!mCommitEnabled || path.empty())
    {
        // Without commits the file is never written: the store works on a
        // copy in memory of what the file holds.
        if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
        {
            sqlite3_close(mDb);
            mDb = nullptr;
            return false;
        }
        sqlite3* file = nullptr;
        if (!path.empty() && compat::CanAccess(path, false))
        {
            if (sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                IsUsableStore(file, why))
            {
                sqlite3_backup* copy = sqlite3_backup_init(mDb, "main", file, "main");
                if (copy)
                {
                    sqlite3_backup_step(copy, -1);
                    sqlite3_backup_finish(copy);
                }
            }
            else
                WriteLog("Preferences file %s is %s; this run starts without it", path.c_str(), why);
        }
        sqlite3_close(file);
        return true;
    }

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                SQLITE_OK &&
            IsUsableStore(mDb, why))
        {
            sqlite3_busy_timeout(mDb, 2000);
            // A committed transaction survives a killed process in WAL mode.
            Exec(mDb, "PRAGMA journal_mode=WAL");
            Exec(mDb, "PRAGMA synchronous=NORMAL");
            return true;
        }
        sqlite3_close(mDb);
        mDb = nullptr;
        WriteLog("Preferences file %s is %s", path.c_str(), why);
        if (attempt == 0 && !MoveAside(path))
            break;
    }
    WriteLog("Preferences store: cannot open %s", path.c_str());
    return false;
}

TPrefsStorage::~TPrefsStorage()
{
    if (mDb)
        sqlite3_close(mDb);
}

void TPrefsStorage::Commit()
{
    if (!mDb || !mCommitEnabled)
        return;
    if (Exec(mDb, "COMMIT"))
        Exec(mDb, "BEGIN");
}

void TPrefsStorage::Rollback()
{
    if (mDb)
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

TString TPrefsStorage::ChooseInstallKey()
{
    TString key("unknown");
    TFile* install = FileOpen("install.txt", kFileReadText);
    if (install)
    {
        int length = install->Length();
        if (length > 0)
        {
            std::string text(static_cast<size_t>(length), '\0');
            int n = FileRead(install, text.data(), length);
            TString name(text.data(), n > 0 ? n : 0);
            name.ToLower();
            key = mOwner.mCipher.EncryptString(name);
        }
        else
        {
            Statement s(mDb, "SELECT value FROM metaglobals WHERE key='lastkey'");
            if (s.Step())
            {
                std::string last = s.Bytes(0);
                key = TString(last.c_str());
            }
        }
        FileClose(install);
    }
    else
    {
        TString name = TPlatform::GetSetting("installkey", "");
        name.ToLower();
        if (name.Length() == 0)
            name = "unknown";
        key = mOwner.mCipher.EncryptString(name);
    }
    return key;
}

void TPrefsStorage::SelectInstall(const TString& installKey)
{
    Statement last(mDb, "INSERT OR REPLACE INTO metaglobals(key, value) VALUES('lastkey', ?)");
    last.Bind(1, installKey.CStr(), installKey.Length() + 1).Step();

    {
        Statement find(mDb, "SELECT id FROM install WHERE key=?");
        if (find.Bind(1, installKey.CStr()).Step())
            mInstall = find.Int(0);
    }
    if (mInstall == 0)
    {
        Statement add(mDb, "INSERT INTO install(key) VALUES(?)");
        add.Bind(1, installKey.CStr()).Step();
        mInstall = sqlite3_last_insert_rowid(mDb);
        Commit();
    }
    Statement users(mDb, "SELECT id FROM users WHERE install_id=? ORDER BY pos");
    users.Bind(1, mInstall);
    while (users.Step())
        mUsers.push_back(users.Int(0));
}

sqlite3_int64 TPrefsStorage::UserRow(int user)
{
    if (user == -1)
        return 0;
    if (user < -1)
        return -1;
    if (user > TPrefsDB::kMaxUser)
    {
        WriteLog("Preferences store: user %d refused", user);
        return -1;
    }
    while (static_cast<int>(mUsers.size()) <= user)
    {
        Statement add(mDb, "INSERT INTO users(install_id, pos) VALUES(?, ?)");
        add.Bind(1, mInstall).Bind(2, static_cast<sqlite3_int64>(mUsers.size())).Step();
        mUsers.push_back(sqlite3_last_insert_rowid(mDb));
    }
    return mUsers[user];
}

TString TPrefsStorage::Get(const TString& key, const TString& defaultValue, int user)
{
    sqlite3_int64 row = UserRow(user);
    if (row < 0)
        return defaultValue;
    Statement s(mDb, row == 0 ? "SELECT value FROM globals WHERE install_id=? AND key=?"
                              : "SELECT value FROM user_values WHERE user_id=? AND key=?");
    s.Bind(1, row == 0 ? mInstall : row).Bind(2, key.CStr());
    if (!s.Step())
        return defaultValue;
    std::string stored = s.Bytes(0);
    int size = static_cast<int>(stored.size());
    std::vector<char> plain(static_cast<size_t>(size) + 1, 0);
    if (size == 0 || mOwner.mCipher.Decrypt(stored.data(), size, plain.data(), size, false) != 0)
        return TString();
    int k = mOwner.mCipher.GetLastSize();
    return TString(plain.data(), static_cast<int>(strnlen(plain.data(), static_cast<size_t>(k))));
}

void TPrefsStorage::Set(const TString& key, const TString& value, int user)
{
    sqlite3_int64 row = UserRow(user);
    if (row < 0)
        return;
    int n = value.Length();
    std::vector<char> enciphered(static_cast<size_t>(n) + 8);
    if (mOwner.mCipher.Encrypt(value.CStr(), n, enciphered.data(), n + 8, false) != 0)
        return;
    int size = mOwner.mCipher.GetLastSize();
    Statement s(mDb, row == 0 ? "INSERT OR REPLACE INTO globals(install_id, key, value) VALUES(?, ?, ?)"
                              : "INSERT OR REPLACE INTO user_values(user_id, key, value) VALUES(?, ?, ?)");
    s.Bind(1, row == 0 ? mInstall : row).Bind(2, key.CStr()).Bind(3, enciphered.data(), size).Step();
}

void TPrefsStorage::DeleteUser(int user)
{
    if (user < 0 || user >= UserCount())
        return;
    sqlite3_int64 row = mUsers[user];
    Statement(mDb, "DELETE FROM user_values WHERE user_id=?").Bind(1, row).Step();
    Statement(mDb, "DELETE FROM users WHERE id=?").Bind(1, row).Step();
    Statement(mDb, "UPDATE users SET pos=pos-1 WHERE install_id=? AND pos>?")
        .Bind(1, mInstall)
        .Bind(2, user)
        .Step();
    mUsers.erase(mUsers.begin() + user);
    Commit();
}

// --- TPrefsDB ---

TPrefsDB::TPrefsDB(bool commitEnabled)
    : mCipher(TPlatform::GetSetting("encryptionkey", "")),
      mKeyText(TPlatform::GetSetting("encryptionkey", "")), mCommitEnabled(commitEnabled), mStorage(nullptr)
{
    if (mKeyText.Length() == 0)
        WriteLog("ERROR: No encryption key set before TPrefsDB construction!");
    mStorage = new TPrefsStorage(*this, commitEnabled);
    if (!mStorage->Ok())
    {
        delete mStorage;
        mStorage = nullptr;
        return;
    }
    mStorage->SelectInstall(mStorage->ChooseInstallKey());
}

TPrefsDB::~TPrefsDB()
{
    if (mStorage)
    {
        if (mCommitEnabled)
            mStorage->Commit();
        else
            mStorage->Rollback();
    }
    delete mStorage;
}

TString TPrefsDB::GetValue(const TString& key, const TString& defaultValue, int user)
{
    return mStorage ? mStorage->Get(key, defaultValue, user) : defaultValue;
}

void TPrefsDB::SetValue(const TString& key, const TString& value, int user, bool commit)
{
    if (!mStorage)
        return;
    mStorage->Set(key, value, user);
    if (commit && mCommitEnabled)
        mStorage->Commit();
}

int TPrefsDB::GetIntValue(const TString& key, int defaultValue, int user)
{
    return GetValue(key, TString::Format("%d", defaultValue), user).ToInt();
}

void TPrefsDB::SetIntValue(const TString& key, int value, int user, bool commit)
{
    SetValue(key, TString::Format("%d", value), user, commit);
}

int TPrefsDB::GetUserCount()
{
    return mStorage ? mStorage->UserCount() : 0;
}

void TPrefsDB::DeleteUser(int user)
{
    if (mStorage)
        mStorage->DeleteUser(user);
}

void TPrefsDB::Commit()
{
    if (mStorage && mCommitEnabled)
        mStorage->Commit();
}
