#include "online/tqmhiscores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/tplatform.h"
#include "base/log.h"
#include "compat/system/privatefile.h"
#include "compat/system/sysfiles.h"
#include "data/xml.h"
#include "files/platformutil.h"
#include "files/tfile.h"
#include "online/hiscorestate.h"

namespace
{

const char* const kHiscoreServerFile = "hiscoreserver.txt";

// A player holds one medal of a name and kind, and of a game mode too for a
// medal of one game mode.
bool SameMedal(const HiscoreMedal& a, const HiscoreMedal& b)
{
    return a.name == b.name && a.kind == b.kind && (!(a.kind == "type") || a.mode == b.mode);
}

// What the players' own records hold, kept to go back to when the file cannot
// take a change to a player (or the change cannot be finished elsewhere): the
// file still holds what it held, and memory must say the same.
struct TPlayerRecords
{
    explicit TPlayerRecords(const HiscoreState& s)
        : tables(s.tables), medals(s.medals), accounts(s.accounts), player(s.player),
          pendingMedalPlayer(s.pendingMedalPlayer), pendingMedalCount(s.pendingMedalCount),
          unsaved(s.unsaved), withheld(s.withheld), filed(s.filed), filedKnown(s.filedKnown),
          filedBytes(s.filedBytes), identities(s.identities)
    {
    }

    void PutBack(HiscoreState& s) const
    {
        s.tables = tables;
        s.medals = medals;
        s.accounts = accounts;
        s.player = player;
        s.pendingMedalPlayer = pendingMedalPlayer;
        s.pendingMedalCount = pendingMedalCount;
        // What was waiting for a save still waits; nothing else does.
        s.unsaved = unsaved;
        s.withheld = withheld;
        s.filed = filed;
        s.filedKnown = filedKnown;
        s.filedBytes = filedBytes;
        s.identities = identities;
    }

    const std::map<TString, HiscoreTable> tables;
    const std::map<TString, std::vector<HiscoreMedal>> medals;
    const std::map<TString, HiscoreAccount> accounts;
    const TString player;
    const TString pendingMedalPlayer;
    const size_t pendingMedalCount;
    const bool unsaved;
    const bool withheld;
    const HiscoreRecords filed;
    const bool filedKnown;
    const std::vector<uint8_t> filedBytes;
    const std::map<TString, TString> identities;
};

} // namespace

// What the client writes for a player goes under the name the game gives
// that player when it is written: the player's identity is asked for now,
// while the name is the game's own.
void NoteIdentity(HiscoreState& s, const TString& name)
{
    if (!s.identify || name.Length() == 0)
        return;
    const TString identity = s.identify(name);
    if (identity.Length() > 0)
        s.identities[name] = identity;
    else
        s.identities.erase(name);
}

void Rerank(HiscoreTable& table)
{
    for (size_t i = 0; i < table.rows.size(); ++i)
    {
        HiscoreRow& row = table.rows[i];
        if (i > 0 && row.score == table.rows[i - 1].score)
            row.rank = table.rows[i - 1].rank;
        else
            row.rank = static_cast<int>(i) + 1;
    }
}

bool MovePlayerRecords(std::map<TString, HiscoreTable>& tables,
                       std::map<TString, std::vector<HiscoreMedal>>& medals,
                       std::map<TString, HiscoreAccount>& accounts, const TString& from, const TString& to,
                       bool toFirst)
{
    // Only names change, so every table keeps its order and ranks.
    bool moved = false;
    for (auto& entry : tables)
        for (HiscoreRow& row : entry.second.rows)
            if (row.name == from)
            {
                row.name = to;
                moved = true;
            }

    auto own = medals.find(from);
    if (own != medals.end())
    {
        moved = true;
        std::vector<HiscoreMedal> theirs = std::move(own->second);
        medals.erase(own);
        std::vector<HiscoreMedal>& kept = medals[to];
        // A medal held twice is kept once.
        std::vector<HiscoreMedal> merged = toFirst ? kept : theirs;
        for (const HiscoreMedal& medal : toFirst ? theirs : kept)
            if (std::none_of(merged.begin(), merged.end(),
                             [&medal](const HiscoreMedal& held) { return SameMedal(held, medal); }))
                merged.push_back(medal);
        kept = std::move(merged);
    }

    // The player's own account replaces one left under the new name.
    auto account = accounts.find(from);
    if (account != accounts.end())
    {
        moved = true;
        HiscoreAccount renamed = account->second;
        renamed.player = to;
        accounts.erase(account);
        accounts[to] = renamed;
    }
    return moved;
}

bool DropPlayerRecords(std::map<TString, HiscoreTable>& tables,
                       std::map<TString, std::vector<HiscoreMedal>>& medals,
                       std::map<TString, HiscoreAccount>& accounts, const TString& player)
{
    bool found = false;
    for (auto& entry : tables)
    {
        std::vector<HiscoreRow>& rows = entry.second.rows;
        const size_t count = rows.size();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const HiscoreRow& row) { return row.name == player; }),
                   rows.end());
        found = found || rows.size() != count;
        Rerank(entry.second);
    }
    found = medals.erase(player) > 0 || found;
    found = accounts.erase(player) > 0 || found;
    return found;
}

bool FollowRename(HiscoreState& s, const TString& from, const TString& to)
{
    // A pending submission sends the first medals of its player's list, so
    // that list stays in front.
    const bool toFirst = s.pendingMedalCount > 0 && s.pendingMedalPlayer == to;
    const bool moved = MovePlayerRecords(s.tables, s.medals, s.accounts, from, to, toFirst);
    if (s.pendingMedalPlayer == from)
        s.pendingMedalPlayer = to;
    // The same player under a new name: the account name of this session
    // stays.
    if (s.player == from)
        s.player = to;
    auto identity = s.identities.find(from);
    if (identity != s.identities.end())
    {
        TString id = identity->second;
        s.identities.erase(identity);
        s.identities[to] = id;
    }
    return moved;
}

void CopyToBuffer(char* buffer, int length, const TString& text)
{
    if (!buffer || length < 1)
        return;
    int n = std::min(text.Length(), length - 1);
    if (n > 0)
        memcpy(buffer, text.CStr(), static_cast<size_t>(n));
    buffer[n] = 0;
}

bool ReadHiscoreServerFile(const std::string& path, TString& url)
{
    TDiskFileData in;
    if (!in.Open(path.c_str(), kFileReadBinary))
        return false;
    // The first line, at most 511 bytes of it.
    char line[512] = {};
    in.Read(line, sizeof line - 1);
    std::string text(line);
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    bool clean = !text.empty();
    for (unsigned char c : text)
        if (c <= ' ' || c == 127)
            clean = false;
    TString address(text.c_str());
    if (!clean ||
        !(address.Find("http://", TString::kNoCase) == 0 || address.Find("https://", TString::kNoCase) == 0))
    {
        WriteLog("HiScores: %s does not hold an http or https address; ignored", kHiscoreServerFile);
        return false;
    }
    url = address;
    return true;
}

bool IsValidUserName(TString name)
{
    for (int i = 0; i < name.Length(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(name.At(i));
        if (c == 0 || c >= 192)
            return false;
    }
    return true;
}

TQmHiscores::TQmHiscores(bool saveEnabled, std::function<PlayerChangeFate(const TString& mark)> changeFate)
{
    TString key = TPlatform::GetSetting("encryptionkey");
    if (key.Length() == 0)
        WriteLog("ERROR: No encryption key set before TQmHiscores construction!");
    mState = new HiscoreState(key, saveEnabled);
    HiscoreState& s = *mState;
    s.changeFate = std::move(changeFate);
    // The server's address is a setting ("hiscoreserver"), so no address is
    // built into the program.
    s.serverUrl = TPlatform::GetSetting("hiscoreserver");
    s.gameHandle = TPlatform::GetSetting("qmgamehandle");
    if (s.gameHandle.Length() == 0)
        s.gameHandle = TPlatform::GetSetting("gamename");
    s.version = TPlatform::GetSetting("version");
    s.language = "en";

    Load();
    LoadLocalServer();

    TXmlNode config;
    config.ParseFile("::hiscore.xml");
    if (TXmlNode* root = config.FindChild("hiscore"))
    {
        if (TXmlNode* language = root->FindChild("language"))
        {
            s.language = language->GetText();
            s.languageFixed = true;
        }
        if (TXmlNode* error = root->FindChild("defaulterror"))
            s.defaultError = error->GetText();
    }

    // Beside the program, never in whatever folder the game was started from.
    std::string folder = compat::ProgramFolder();
    TString url;
    if (!folder.empty() && ReadHiscoreServerFile(folder + kHiscoreServerFile, url))
        s.serverUrl = url;
}

TQmHiscores::~TQmHiscores()
{
    // The game's last chance to write what a full or read-only disk refused.
    if (!SaveUnsaved())
    {
        if (mState->unsavedKeptByGame)
            WriteLog("HiScores: %s could not be written before the end; the chapter tallies it lacks wait in "
                     "the saved game for a later start",
                     mState->filePath.c_str());
        else
            WriteLog("HiScores: %s could not be written before the end; the scores and medals of this run "
                     "that it lacks are lost",
                     mState->filePath.c_str());
    }
    else if (mState->withheld)
        WriteLog(
            "HiScores: the scores and medals that waited for the saved game to save their player are not "
            "in %s",
            mState->filePath.c_str());
    delete mState;
}

void TQmHiscores::SetParameter(int kind, TString value)
{
    HiscoreState& s = *mState;
    if (kind == 0)
    {
        if (!s.languageFixed)
            s.language = value;
    }
    else if (kind == 1)
    {
        s.player = value;
        NoteIdentity(s, value);
        s.accountName = TString();
    }
    else if (kind == 2)
        s.gameMode = value;
}

void TQmHiscores::AddLocalScore(int score, bool onlyIfBetter, const char* gameData)
{
    AddScore(score, onlyIfBetter, gameData, nullptr);
}

void TQmHiscores::AddScore(int score, bool onlyIfBetter, const char* gameData, const char* serverData)
{
    AddScoreRow(mState->player, TString(), score, onlyIfBetter, gameData, serverData);
    SaveChange();
}

bool TQmHiscores::AddScoreRow(const TString& player, const TString& guid, int score, bool onlyIfBetter,
                              const char* gameData, const char* serverData)
{
    HiscoreState& s = *mState;
    HiscoreRow row;
    row.guid = guid.Length() > 0 ? guid : NewGuidString();
    row.score = score;
    row.name = player;
    row.gameData = gameData ? gameData : "";
    row.serverData = serverData ? serverData : "";
    row.version = s.version;
    row.anonymous = true;
    row.submitted = false;

    auto found = s.tables.find(s.gameMode);
    if (found == s.tables.end())
    {
        HiscoreTable& table = s.tables[s.gameMode];
        table.name = s.gameMode;
        row.rank = 1;
        table.rows.push_back(row);
        return true;
    }
    std::vector<HiscoreRow>& rows = found->second.rows;
    if (onlyIfBetter)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].name == player)
            {
                if (rows[i].score >= score)
                    return false;
                row.guid = rows[i].guid;
                rows.erase(rows.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    size_t place = 0;
    while (place < rows.size() && rows[place].score >= score)
        ++place;
    if (place >= static_cast<size_t>(kHiscoreMaxRows))
        return false; // a full table keeps its rows when the new one would come last
    rows.insert(rows.begin() + static_cast<long>(place), row);
    if (rows.size() > static_cast<size_t>(kHiscoreMaxRows))
        rows.pop_back();
    Rerank(found->second);
    return true;
}

void TQmHiscores::AddMedal(const char* name, int perMode, TString gameData)
{
    if (AddMedalOf(mState->player, name ? name : "", perMode, gameData))
        SaveChange();
}

bool TQmHiscores::AddMedalOf(const TString& player, const TString& name, int perMode, const TString& gameData)
{
    HiscoreState& s = *mState;
    TString kind = perMode ? "type" : "game";
    std::vector<HiscoreMedal>& list = s.medals[player];
    for (const HiscoreMedal& m : list)
    {
        if (m.name == name && m.kind == kind && (perMode != 1 || m.mode == s.gameMode))
            return false;
    }
    HiscoreMedal medal;
    medal.name = name;
    medal.kind = kind;
    medal.mode = s.gameMode;
    medal.gameData = gameData;
    medal.submitted = false;
    list.push_back(medal);
    return true;
}

bool TQmHiscores::AddTally(const TString& player, const TString& id, int score, bool onlyIfBetter,
                           const std::vector<TString>& medals)
{
    HiscoreState& s = *mState;
    NoteIdentity(s, player);
    auto table = s.tables.find(s.gameMode);
    const bool taken = id.Length() > 0 && table != s.tables.end() &&
                       std::any_of(table->second.rows.begin(), table->second.rows.end(),
                                   [&id](const HiscoreRow& row) { return row.guid == id; });
    if (!taken)
        AddScoreRow(player, id, score, onlyIfBetter, nullptr, nullptr);
    for (const TString& medal : medals)
        AddMedalOf(player, medal, 0, TString());
    // Written even when memory held it all already: a save that failed
    // before may have left the file without it.
    const bool othersWait = s.unsaved && !s.unsavedKeptByGame;
    if (!SaveChange())
    {
        s.unsavedKeptByGame = s.unsaved && !othersWait;
        return false;
    }
    return !(s.withholds && s.withholds(player));
}

bool TQmHiscores::DeleteUserScores(TString player, const std::function<bool(const TString& mark)>& alongside)
{
    HiscoreState& s = *mState;
    return ChangePlayers(
        [&]
        {
            const bool found = DropPlayerRecords(s.tables, s.medals, s.accounts, player);
            if (s.pendingMedalPlayer == player)
                s.pendingMedalCount = 0;
            s.identities.erase(player);
            return found;
        },
        alongside);
}

bool TQmHiscores::RenamePlayer(TString from, TString to,
                               const std::function<bool(const TString& mark)>& alongside)
{
    HiscoreState& s = *mState;
    if (from == to)
        return !alongside || alongside(TString());
    return ChangePlayers([&] { return FollowRename(s, from, to); }, alongside);
}

bool TQmHiscores::ChangePlayers(const std::function<bool()>& change,
                                const std::function<bool(const TString& mark)>& alongside)
{
    HiscoreState& s = *mState;
    // A file left unread may hold the players: finding nothing of theirs
    // here does not mean the file holds nothing of theirs, and a later
    // player of a name would find what it holds.
    if (s.readTrouble != HiscoreReadTrouble::kNone)
        return false;
    s.saveError = 0;
    s.saveWait = HiscoreReadTrouble::kNone;
    // From what the file holds now until it holds the change, no other copy
    // of the game writes it; the change is made to what the file holds now,
    // another copy's players among it, so none of theirs is left under a
    // name the change takes away. Not while another copy's change of
    // players is on the disk: that copy is to finish it first.
    bool locked = false;
    struct Unlock
    {
        TQmHiscores* client;
        bool& taken;
        void Now()
        {
            client->ReleaseWriteLock(taken);
            taken = false;
        }
        ~Unlock() { Now(); }
    } unlock{this, locked};
    if (s.saveEnabled && !s.filePath.empty() &&
        (!TakeWriteLock(locked) || (!s.owedPutBack && (WaitsForChange() || !TakeInFile()))))
    {
        WriteLog("HiScores: %s cannot take a change of players now (%s); the change is not made",
                 s.filePath.c_str(),
                 s.saveWait == HiscoreReadTrouble::kChangeBusy
                     ? "another copy of the game is changing players"
                 : s.saveWait != HiscoreReadTrouble::kNone
                     ? "a change of players that a copy of the game left cannot be finished now"
                 : s.saveError != 0 ? strerror(s.saveError)
                                    : "no reason given");
        return false;
    }
    // When the change cannot be saved, or cannot be finished elsewhere,
    // memory and the file keep what they held.
    const TPlayerRecords before(s);
    // A player with nothing kept has nothing to save.
    if (!change())
    {
        unlock.Now();
        if (!alongside || alongside(TString()))
            return true;
        before.PutBack(s);
        return false;
    }
    // The file's version from before the change, to go back to without
    // writing anything when the change cannot be finished elsewhere; its
    // record's mark goes with the change elsewhere, so that whatever ends
    // the run, the next start knows which of the two the file is to hold.
    auto previous = std::make_unique<compat::PreviousVersion>();
    const bool keep = alongside && s.saveEnabled && !s.filePath.empty();
    if (keep && !previous->Keep(s.filePath))
    {
        s.saveError = errno;
        WriteLog("HiScores: %s could not be kept to go back to (%s); the change is not made",
                 s.filePath.c_str(), strerror(s.saveError));
        before.PutBack(s);
        return false;
    }
    s.changing = true;
    const bool saved = Save();
    s.changing = false;
    if (!saved)
    {
        // The file was not replaced: its version kept is the file itself.
        previous->Drop();
        before.PutBack(s);
        return false;
    }
    // The record of the change keeps other copies from writing the file
    // until it is made or taken back; the game's part of it may wait for
    // another copy, which must not wait for this lock meanwhile.
    unlock.Now();
    if (!alongside || alongside(TString(previous->Mark().c_str())))
    {
        previous->Drop();
        return true;
    }
    before.PutBack(s);
    if (!keep || previous->PutBack())
        return false;
    // Only when the system refuses a rename in the file's own folder: the
    // version is put back before the file is written again, at the next
    // chance, or by the next start, which finds the change not made.
    WriteLog("HiScores: %s could not be put back as it was (%s); it is put back at the next chance",
             s.filePath.c_str(), strerror(errno));
    s.owedPutBack = std::move(previous);
    s.unsaved = true;
    SaveChange();
    return false;
}

int TQmHiscores::GetScoreCount(bool local)
{
    HiscoreState& s = *mState;
    if (!local)
        return static_cast<int>(s.downloaded.size());
    auto found = s.tables.find(s.gameMode);
    return found == s.tables.end() ? 0 : static_cast<int>(found->second.rows.size());
}

bool TQmHiscores::GetScore(bool local, int n, int* rank, char* name, int nameLen, char* anonymous, int* score,
                           char* gameData, int dataLen)
{
    HiscoreState& s = *mState;
    const std::vector<HiscoreRow>* rows = &s.downloaded;
    if (local)
    {
        auto found = s.tables.find(s.gameMode);
        if (found == s.tables.end())
            return false;
        rows = &found->second.rows;
    }
    if (n < 0 || n >= static_cast<int>(rows->size()))
        return false;
    const HiscoreRow& row = (*rows)[static_cast<size_t>(n)];
    if (rank)
        *rank = row.rank;
    CopyToBuffer(name, nameLen, row.name);
    if (anonymous)
        *anonymous = row.anonymous ? 1 : 0;
    if (score)
        *score = row.score;
    CopyToBuffer(gameData, dataLen, row.gameData);
    return true;
}

bool TQmHiscores::GetPlayerScore(int kind, int* score, int* rank, char* gameData, int dataLen)
{
    HiscoreState& s = *mState;
    const HiscoreRow* answer = nullptr;
    auto table = s.tables.find(s.gameMode);
    if (kind == 0 || kind == 2)
    {
        if (table != s.tables.end())
            for (const HiscoreRow& row : table->second.rows)
                if (row.name == s.player && (kind == 2 || !row.submitted))
                {
                    answer = &row;
                    break;
                }
    }
    else if (kind == 1)
    {
        if (s.accountRow >= 0 && s.accountRow < static_cast<int>(s.downloaded.size()))
            answer = &s.downloaded[static_cast<size_t>(s.accountRow)];
        else
        {
            TString sought = s.player;
            auto account = s.accounts.find(s.player);
            if (account != s.accounts.end() && account->second.name.Length() > 0)
                sought = account->second.name;
            else if (s.accountName.Length() > 0)
                sought = s.accountName;
            for (const HiscoreRow& down : s.downloaded)
            {
                if (!(down.name == sought) || table == s.tables.end())
                    continue;
                for (const HiscoreRow& local : table->second.rows)
                {
                    if (local.score < down.score)
                        break;
                    if (local.guid == down.guid)
                    {
                        answer = &down;
                        break;
                    }
                }
                if (answer)
                    break;
            }
        }
    }
    if (!answer)
        return false;
    if (score)
        *score = answer->score;
    if (rank)
        *rank = answer->rank;
    CopyToBuffer(gameData, dataLen, answer->gameData);
    return true;
}

int TQmHiscores::GetMedalCount()
{
    HiscoreState& s = *mState;
    auto found = s.medals.find(s.player);
    return found == s.medals.end() ? 0 : static_cast<int>(found->second.size());
}

int TQmHiscores::GetUnsubmittedMedalCount()
{
    HiscoreState& s = *mState;
    auto found = s.medals.find(s.player);
    if (found == s.medals.end())
        return 0;
    int n = 0;
    for (const HiscoreMedal& m : found->second)
        if (!m.submitted)
            ++n;
    return n;
}

bool TQmHiscores::GetMedal(int n, TString* name, int* perMode, TString* mode, TString* gameData)
{
    HiscoreState& s = *mState;
    auto found = s.medals.find(s.player);
    if (found == s.medals.end() || n < 0 || n >= static_cast<int>(found->second.size()))
        return false;
    const HiscoreMedal& m = found->second[static_cast<size_t>(n)];
    if (name)
        *name = m.name;
    if (perMode)
        *perMode = m.kind == "game" ? 0 : 1;
    if (mode)
        *mode = m.mode;
    if (gameData)
        *gameData = m.gameData;
    return true;
}

bool TQmHiscores::GetRememberedAccount(TString* name, TString* password)
{
    HiscoreState& s = *mState;
    auto found = s.accounts.find(s.player);
    if (found == s.accounts.end())
        return false;
    if (name)
        *name = found->second.name;
    if (password)
        *password = found->second.password;
    return true;
}

int TQmHiscores::GetCategoryCount()
{
    return static_cast<int>(mState->categories.size());
}

bool TQmHiscores::GetCategoryName(int n, char* buffer, int length)
{
    HiscoreState& s = *mState;
    if (!buffer || n < 0 || n >= static_cast<int>(s.categories.size()))
        return false;
    CopyToBuffer(buffer, length, s.categories[static_cast<size_t>(n)].name);
    return true;
}

TString TQmHiscores::GetMessage() const
{
    return mState->message;
}

TString TQmHiscores::GetServerUrl() const
{
    return mState->serverUrl;
}
