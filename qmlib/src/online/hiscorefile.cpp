// "user:hiscore.dat": the remembered accounts, local tables and medals as an
// XML document enciphered with the game's cipher, followed by an enciphered
// check value over the ciphertext.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "compat/system/privatefile.h"
#include "compat/system/sysfiles.h"
#include "data/xml.h"
#include "files/assetindex.h"
#include "online/hiscorestate.h"
#include "online/tqmhiscores.h"

namespace
{

const char* const kHiscoreFile = "user:hiscore.dat";
const char* const kUserKeyFile = "user:hiscorekey.dat";
// Far above what 500-row tables of every game mode need; a longer file is
// not read.
const int kMaxFileBytes = 16 << 20;

std::atomic<int> gKeyFileReads{0};

// The disk path a user file is written to; empty when the name does not lead
// to a disk file.
std::string WritePath(const char* name)
{
    TString location = ResolvePath(name, false);
    if (location.Length() == 0 || location.At(0) == '@' || location.At(0) == '&')
        return std::string();
    return compat::FullPath(location.CStr());
}

// Why a file that is there could not be read, as the player is told it.
HiscoreReadTrouble TroubleOf(compat::PrivateFileRead read, int error)
{
    if (read == compat::PrivateFileRead::kNotRegular)
        return HiscoreReadTrouble::kNotAFile;
    switch (static_cast<std::errc>(error))
    {
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
        return HiscoreReadTrouble::kNoPermission;
    case std::errc::io_error:
        return HiscoreReadTrouble::kReadError;
    default:
        return HiscoreReadTrouble::kOther;
    }
}

// The same for the log; a link whose file is not there is named with the
// name it leads to.
std::string Reason(compat::PrivateFileRead read, int error, const std::string& path)
{
    if (read == compat::PrivateFileRead::kNotRegular)
        return "not a regular file";
    std::string reason = strerror(error);
    if ((error == ENOENT || error == ENOTDIR) && compat::IsLink(path))
        reason += ": a link to " + compat::MissingLinkEnd(path);
    return reason;
}

bool CannotBeRead(compat::PrivateFileRead read)
{
    return read == compat::PrivateFileRead::kNotRegular || read == compat::PrivateFileRead::kFailed;
}

std::vector<uint8_t> Encrypt(TCipher& cipher, const void* data, int count)
{
    int size = cipher.Encrypt(data, count, nullptr, 0, false);
    std::vector<uint8_t> out(static_cast<size_t>(size > 0 ? size : 0));
    if (size <= 0 || cipher.Encrypt(data, count, out.data(), size, false) != 0)
        out.clear();
    return out;
}

std::vector<uint8_t> Decrypt(TCipher& cipher, const uint8_t* data, int count)
{
    int size = cipher.Decrypt(data, count, nullptr, 0, false);
    std::vector<uint8_t> out(static_cast<size_t>(size > 0 ? size : 0));
    if (size <= 0 || cipher.Decrypt(data, count, out.data(), size, false) != 0)
        out.clear();
    return out;
}

void WriteTable(TString& out, const HiscoreTable& table)
{
    TXmlNode element("score");
    element.SetAttribute("name", table.name);
    for (const HiscoreRow& row : table.rows)
    {
        TXmlNode* r = element.AddChild("row");
        r->SetAttribute("rank", row.rank);
        r->SetAttribute("score", row.score);
        r->SetAttribute("submit", row.submitted ? 1 : 0);
        const std::pair<const char*, const TString*> optional[] = {{"guid", &row.guid},
                                                                   {"name", &row.name},
                                                                   {"gameData", &row.gameData},
                                                                   {"serverData", &row.serverData},
                                                                   {"version", &row.version}};
        for (const auto& o : optional)
            if (o.second->Length() > 0)
                r->SetAttribute(o.first, *o.second);
    }
    out += element.ToString();
}

// The document as the reader found it. The reader takes any text, so each
// node also keeps what its tree alone does not show: text, and how the
// element ended. The client writes nothing but its own elements, each ended
// by its own closing tag, with quoted attributes and no text.
class DocumentNode : public TXmlNode
{
public:
    explicit DocumentNode(const TString& name) : TXmlNode(name) {}

    TXmlNode* AddChild(const TString& name) override
    {
        children.push_back(std::make_unique<DocumentNode>(name));
        return children.back().get();
    }
    void EndElement(const TString& token) override
    {
        if (token.At(0) == '/')
        {
            // "</name>" ends this element.
            endedWrong = endedWrong || ended || !(TString(token.CStr() + 1) == mName);
            ended = true;
        }
        else if (children.empty() || children.back()->ended)
            endedWrong = true;
        else
            children.back()->ended = true; // "<name ... />" or a declaration
    }
    void AddText(const char*, int) override { text = true; }

    std::vector<std::unique_ptr<DocumentNode>> children;
    bool ended = false;
    bool endedWrong = false; // by a closing tag of another name, or twice
    bool text = false;
};

// An element of the file: its name, the attributes it may hold, and the
// name and kind of its children (none when the name is null).
struct ElementKind
{
    const char* name;
    std::vector<const char*> attributes;
    const ElementKind* child;
};

const ElementKind kRow{
    "row", {"rank", "score", "submit", "guid", "name", "gameData", "serverData", "version"}, nullptr};
const ElementKind kMedal{"medal", {"medalname", "type", "mode", "gameData", "submit"}, nullptr};
const ElementKind kTopElements[] = {
    {"user", {"player", "name", "pass"}, nullptr},
    {"score", {"name"}, &kRow},
    {"medals", {"user"}, &kMedal},
};

// Why an element is not whole as the client writes it; null when it is.
const char* ElementFault(const DocumentNode& element, const ElementKind& kind)
{
    if (!element.ended || element.endedWrong)
        return "an element not ended by its own closing tag";
    if (element.text)
        return "text inside an element";
    for (int i = 0; i < element.GetAttributeCount(); ++i)
    {
        const TXmlAttribute* a = element.GetAttributeAt(i);
        if (std::none_of(kind.attributes.begin(), kind.attributes.end(),
                         [a](const char* name) { return a->mName == name; }))
            return "an attribute the element does not have";
        if (!a->mQuoted)
            return "an attribute value without quotes";
        for (int j = 0; j < i; ++j)
            if (element.GetAttributeAt(j)->mName == a->mName)
                return "an attribute given twice";
    }
    for (const auto& child : element.children)
    {
        if (!kind.child || !(child->mName == kind.child->name))
            return "an element where it does not belong";
        if (const char* fault = ElementFault(*child, *kind.child))
            return fault;
    }
    return nullptr;
}

// The kind of a top-level element of the file; null for any other.
const ElementKind* TopKind(const DocumentNode& element)
{
    for (const ElementKind& kind : kTopElements)
        if (element.mName == kind.name)
            return &kind;
    return nullptr;
}

// Why the document is not one the client wrote whole; null when it is. It
// is the declaration "<?xml version="1.0"?>", then only the file's own
// elements, each whole.
const char* DocumentFault(const DocumentNode& document)
{
    if (document.text)
        return "text outside the elements";
    if (document.ended || document.endedWrong)
        return "a closing tag of no element";
    const DocumentNode* declaration = document.children.empty() ? nullptr : document.children.front().get();
    bool quoted = false;
    if (!declaration || !(declaration->mName == "?xml") || !declaration->ended || declaration->endedWrong ||
        declaration->GetAttributeCount() != 1 || !(declaration->GetAttribute("version", &quoted) == "1.0") ||
        !quoted)
        return "no XML declaration at its start";
    for (size_t i = 1; i < document.children.size(); ++i)
    {
        const DocumentNode& element = *document.children[i];
        const ElementKind* kind = TopKind(element);
        if (!kind)
            return "an element that is not the file's own";
        if (const char* fault = ElementFault(element, *kind))
            return fault;
    }
    return nullptr;
}

// A whole "score" element: its rows are its only children.
void ReadTable(std::map<TString, HiscoreTable>& tables, const DocumentNode& element)
{
    HiscoreTable table;
    table.name = element.GetAttribute("name");
    for (const auto& r : element.children)
    {
        if (table.rows.size() >= static_cast<size_t>(kHiscoreMaxRows))
        {
            WriteLog("HiScores: table %s holds more than %d rows; the rest are ignored", table.name.CStr(),
                     kHiscoreMaxRows);
            break;
        }
        HiscoreRow row;
        row.rank = r->GetAttribute("rank").ToInt();
        row.score = r->GetAttribute("score").ToInt();
        row.submitted = r->GetAttribute("submit").ToInt() > 0;
        row.guid = r->GetAttribute("guid");
        row.name = r->GetAttribute("name");
        row.gameData = r->GetAttribute("gameData");
        row.serverData = r->GetAttribute("serverData");
        row.version = r->GetAttribute("version");
        row.anonymous = true;
        table.rows.push_back(row);
    }
    if (!table.rows.empty())
        tables[table.name] = table;
}

// Rows in rank order again after rows were left out or put in: by
// descending score, in the order given among equal scores.
void SortAndRerank(HiscoreTable& table)
{
    std::stable_sort(table.rows.begin(), table.rows.end(),
                     [](const HiscoreRow& a, const HiscoreRow& b) { return a.score > b.score; });
    Rerank(table);
}

// What the file is to hold: every player as memory holds them, but of a
// player the game withholds only what the file held. `withheld` tells
// whether memory held anything of such a player. A table that keeps no row of
// memory's is the file's as it held it, or, when the file held no such
// table, is not written: so a game that withholds every player writes
// nothing new.
HiscoreRecords ForTheFile(HiscoreState& s, bool& withheld)
{
    withheld = false;
    HiscoreRecords out{s.tables, s.medals, s.accounts};
    if (!s.withholds)
        return out;
    std::map<TString, bool> asked; // the game is asked once a name
    auto held = [&](const TString& name)
    {
        auto found = asked.find(name);
        return found != asked.end() ? found->second : (asked[name] = s.withholds(name));
    };
    // Rows of the tables memory holds and of those the file holds.
    for (const auto& entry : s.filed.tables)
        if (out.tables.find(entry.first) == out.tables.end())
            out.tables[entry.first] = HiscoreTable{entry.second.name, {}};
    std::vector<TString> unwritten;
    for (auto& entry : out.tables)
    {
        std::vector<HiscoreRow>& rows = entry.second.rows;
        const size_t count = rows.size();
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [&](const HiscoreRow& row) { return held(row.name); }),
            rows.end());
        const bool fromMemory = !rows.empty();
        bool changed = rows.size() != count;
        withheld = withheld || changed;
        auto filed = s.filed.tables.find(entry.first);
        const bool inFile = filed != s.filed.tables.end();
        if (inFile)
            for (const HiscoreRow& row : filed->second.rows)
                if (held(row.name))
                {
                    rows.push_back(row);
                    changed = true;
                }
        if (!fromMemory && inFile && rows.size() == filed->second.rows.size())
            entry.second = filed->second;
        else if (!fromMemory && !inFile && count > 0)
            unwritten.push_back(entry.first);
        else if (changed)
            SortAndRerank(entry.second);
    }
    for (const TString& table : unwritten)
        out.tables.erase(table);
    // Medals and accounts, player by player.
    auto replace = [&](auto& kept, const auto& filed)
    {
        std::vector<TString> names;
        for (const auto& entry : kept)
            names.push_back(entry.first);
        for (const auto& entry : filed)
            names.push_back(entry.first);
        for (const TString& name : names)
        {
            if (!held(name))
                continue;
            auto mine = kept.find(name);
            withheld = withheld || mine != kept.end();
            auto theirs = filed.find(name);
            if (theirs != filed.end())
                kept[name] = theirs->second;
            else if (mine != kept.end())
                kept.erase(mine);
        }
    };
    replace(out.medals, s.filed.medals);
    replace(out.accounts, s.filed.accounts);
    return out;
}

// What the bytes of a file held.
enum class FileText
{
    kShort,   // 8 bytes or fewer: nothing
    kWhole,   // the client's own document, whole
    kPartial, // not a whole document: only its whole elements were read
    kDamaged, // the check value does not match, or the text cannot be read
};

// Reads the players' records from the bytes of the file, logging what is
// wrong with them.
FileText ParseRecords(HiscoreState& s, const std::vector<uint8_t>& bytes, HiscoreRecords& into)
{
    into = HiscoreRecords{};
    int length = static_cast<int>(bytes.size());
    if (length <= 8)
        return FileText::kShort;
    int n = length - 8;
    uint32_t computed = HiscoreChecksum(n, bytes.data());
    std::vector<uint8_t> plain = Decrypt(s.cipher, bytes.data(), n);
    std::vector<uint8_t> stored = Decrypt(s.cipher, bytes.data() + n, 8);
    uint32_t storedValue = stored.size() == 4 ? HiscoreChecksum(4, stored.data()) : ~computed;
    if (storedValue != computed)
    {
        WriteLog("HiScores: Checksum did not match! Ignoring saved score data.");
        return FileText::kDamaged;
    }
    DocumentNode document{TString()};
    // A check value that matches ciphertext which does not decipher (its
    // padding is wrong) leaves no text at all: damaged, not empty.
    size_t textLength =
        plain.empty() ? 0 : strnlen(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (plain.empty() ||
        !document.ParseString(reinterpret_cast<const char*>(plain.data()), static_cast<int>(textLength)))
    {
        WriteLog("HiScores: saved score data is damaged; ignoring it");
        return FileText::kDamaged;
    }
    // The check value is blind to ciphertext blocks moved about: what a
    // matching one guards must still be the text the client wrote, ended by
    // its one zero byte, and a whole document of its own elements. Of one
    // that is not, only the elements that are whole are taken in.
    const char* fault =
        textLength + 1 != plain.size() ? "bytes after the end of its text" : DocumentFault(document);
    if (fault)
        WriteLog("HiScores: saved score data is not a whole high-score document (%s); only its whole "
                 "elements are read",
                 fault);
    for (const auto& child : document.children)
    {
        const DocumentNode* element = child.get();
        const ElementKind* kind = TopKind(*element);
        if (!kind || ElementFault(*element, *kind))
            continue;
        if (element->mName == "user")
        {
            HiscoreAccount account;
            account.player = element->GetAttribute("player");
            account.name = element->GetAttribute("name");
            account.sealed = element->GetAttribute("pass"); // unsealed by Unseal below
            into.accounts[account.player] = account;
        }
        else if (element->mName == "score")
            ReadTable(into.tables, *element);
        else if (element->mName == "medals")
        {
            TString user = element->GetAttribute("user");
            if (user.Length() == 0)
                continue;
            std::vector<HiscoreMedal> list;
            for (const auto& m : element->children)
            {
                HiscoreMedal medal;
                medal.name = m->GetAttribute("medalname");
                medal.kind = m->GetAttribute("type");
                medal.mode = m->GetAttribute("mode");
                medal.gameData = m->GetAttribute("gameData");
                medal.submitted = m->GetAttribute("submit").ToInt() > 0;
                list.push_back(medal);
            }
            into.medals[user] = list;
        }
    }
    return fault ? FileText::kPartial : FileText::kWhole;
}

// The remembered passwords of the records read: a password that cannot be
// unsealed keeps its sealed text, written back as it was.
void Unseal(HiscoreRecords& records, HiscoreUserKey& key)
{
    for (auto& entry : records.accounts)
    {
        HiscoreAccount& account = entry.second;
        account.password = key.Unseal(account.sealed);
        if (account.password.Length() > 0)
            account.sealed = TString();
    }
}

// Merging what two copies of the game made of one file. Each record has an
// identity: a row its guid (a row without one its texts and score), a medal
// its name and kind (and game mode, for a medal of one mode), an account its
// player; the n-th of equal identities in a list is told apart by n. Against
// what both started from (`base`, what this copy last read or wrote), a
// record this copy added or changed is kept as it made it, and one it
// removed stays removed; of everything else the file (`theirs`) is taken as
// it is now, with what the other copy added, changed, renamed or removed.

std::string Text(const TString& text)
{
    return std::string(text.CStr(), static_cast<size_t>(text.Length()));
}

template <class T, class KeyOf> std::vector<std::string> Keys(const std::vector<T>& list, KeyOf keyOf)
{
    std::map<std::string, int> seen;
    std::vector<std::string> keys;
    for (const T& item : list)
    {
        std::string key = keyOf(item);
        key += '#' + std::to_string(seen[key]++);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::string RowKey(const HiscoreRow& row)
{
    if (row.guid.Length() > 0)
        return "g" + Text(row.guid);
    return "r" + Text(row.name) + '\x01' + std::to_string(row.score) + '\x01' + Text(row.gameData) + '\x01' +
           Text(row.serverData) + '\x01' + Text(row.version);
}

std::string MedalKey(const HiscoreMedal& medal)
{
    return Text(medal.name) + '\x01' + Text(medal.kind) + '\x01' +
           (medal.kind == "type" ? Text(medal.mode) : std::string());
}

// A field this copy changed is its own; any other is the file's.
template <class T> void Pick(T& out, const T& base, const T& mine)
{
    if (!(mine == base))
        out = mine;
}

HiscoreRow MergeRow(const HiscoreRow& base, const HiscoreRow& mine, const HiscoreRow& theirs)
{
    HiscoreRow row = theirs;
    Pick(row.score, base.score, mine.score);
    Pick(row.name, base.name, mine.name);
    Pick(row.gameData, base.gameData, mine.gameData);
    Pick(row.serverData, base.serverData, mine.serverData);
    Pick(row.version, base.version, mine.version);
    Pick(row.submitted, base.submitted, mine.submitted);
    Pick(row.anonymous, base.anonymous, mine.anonymous);
    return row;
}

HiscoreMedal MergeMedal(const HiscoreMedal& base, const HiscoreMedal& mine, const HiscoreMedal& theirs)
{
    HiscoreMedal medal = theirs;
    Pick(medal.mode, base.mode, mine.mode);
    Pick(medal.gameData, base.gameData, mine.gameData);
    Pick(medal.submitted, base.submitted, mine.submitted);
    return medal;
}

// One list of either kind, merged: in this copy's order followed by what
// the other copy added, or (`fileFirst`) in the file's order followed by
// what this copy added.
template <class T, class KeyOf, class Merge>
std::vector<T> MergeList(const std::vector<T>& base, const std::vector<T>& mine, const std::vector<T>& theirs,
                         KeyOf keyOf, Merge merge, bool fileFirst)
{
    std::map<std::string, const T*> inBase, inMine, inTheirs;
    const std::vector<std::string> baseKeys = Keys(base, keyOf), mineKeys = Keys(mine, keyOf),
                                   theirKeys = Keys(theirs, keyOf);
    for (size_t i = 0; i < base.size(); ++i)
        inBase[baseKeys[i]] = &base[i];
    for (size_t i = 0; i < mine.size(); ++i)
        inMine[mineKeys[i]] = &mine[i];
    for (size_t i = 0; i < theirs.size(); ++i)
        inTheirs[theirKeys[i]] = &theirs[i];
    // A record of both lists, or of one of them alone: kept as merged, as
    // this copy or the other added it, or left out as one of them removed it.
    auto take = [&](const std::string& key, std::vector<T>& out)
    {
        auto b = inBase.find(key);
        auto m = inMine.find(key);
        auto t = inTheirs.find(key);
        if (m != inMine.end() && t != inTheirs.end())
            out.push_back(b == inBase.end() ? *m->second : merge(*b->second, *m->second, *t->second));
        else if (b == inBase.end())
            out.push_back(m != inMine.end() ? *m->second : *t->second);
    };
    std::vector<T> out;
    const std::vector<std::string>& first = fileFirst ? theirKeys : mineKeys;
    const std::vector<std::string>& then = fileFirst ? mineKeys : theirKeys;
    const std::map<std::string, const T*>& inFirst = fileFirst ? inTheirs : inMine;
    for (const std::string& key : first)
        take(key, out);
    for (const std::string& key : then)
        if (inFirst.find(key) == inFirst.end())
            take(key, out);
    return out;
}

template <class Map> const typename Map::mapped_type* Find(const Map& map, const TString& key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

template <class Map> std::vector<TString> UnionOfKeys(const Map& a, const Map& b)
{
    std::vector<TString> names;
    for (const auto& entry : a)
        names.push_back(entry.first);
    for (const auto& entry : b)
        if (a.find(entry.first) == a.end())
            names.push_back(entry.first);
    return names;
}

HiscoreRecords MergeRecords(const HiscoreRecords& base, const HiscoreRecords& mine,
                            const HiscoreRecords& theirs)
{
    HiscoreRecords out;
    static const HiscoreTable kNoTable;
    for (const TString& name : UnionOfKeys(mine.tables, theirs.tables))
    {
        const HiscoreTable* b = Find(base.tables, name);
        const HiscoreTable* m = Find(mine.tables, name);
        const HiscoreTable* t = Find(theirs.tables, name);
        HiscoreTable table;
        table.name = name;
        table.rows = MergeList((b ? *b : kNoTable).rows, (m ? *m : kNoTable).rows, (t ? *t : kNoTable).rows,
                               RowKey, MergeRow, true);
        // The rows of the two copies in rank order, the file's before this
        // copy's among equal scores; a full table keeps its best rows.
        SortAndRerank(table);
        if (table.rows.size() > static_cast<size_t>(kHiscoreMaxRows))
            table.rows.resize(static_cast<size_t>(kHiscoreMaxRows));
        // An empty one only as this copy holds it: one the other copy
        // emptied is not kept under a name it took away.
        if (!table.rows.empty() || (m && m->rows.empty()))
            out.tables[name] = std::move(table);
    }
    static const std::vector<HiscoreMedal> kNoMedals;
    for (const TString& player : UnionOfKeys(mine.medals, theirs.medals))
    {
        const auto* b = Find(base.medals, player);
        const auto* m = Find(mine.medals, player);
        const auto* t = Find(theirs.medals, player);
        std::vector<HiscoreMedal> list = MergeList(b ? *b : kNoMedals, m ? *m : kNoMedals, t ? *t : kNoMedals,
                                                   MedalKey, MergeMedal, false);
        if (!list.empty() || (m && m->empty()))
            out.medals[player] = std::move(list);
    }
    for (const TString& player : UnionOfKeys(mine.accounts, theirs.accounts))
    {
        const HiscoreAccount* b = Find(base.accounts, player);
        const HiscoreAccount* m = Find(mine.accounts, player);
        const HiscoreAccount* t = Find(theirs.accounts, player);
        if (m && t)
            out.accounts[player] = b && *m == *b ? *t : *m;
        else if (m && !b)
            out.accounts[player] = *m; // remembered by this copy
        else if (t && !b)
            out.accounts[player] = *t; // remembered by the other copy
    }
    return out;
}

// Whether the records hold anything of the player.
bool Holds(const HiscoreRecords& records, const TString& player)
{
    if (records.medals.count(player) > 0 || records.accounts.count(player) > 0)
        return true;
    for (const auto& entry : records.tables)
        for (const HiscoreRow& row : entry.second.rows)
            if (row.name == player)
                return true;
    return false;
}

// A change of players that another copy of the game made in the file.
struct PlayerChange
{
    TString from;
    TString to; // empty: the player was deleted
};

// The renames and deletions of players another copy of the game made since
// `base` was read: a player the file held then and holds nothing of now was
// renamed where one of their rows (by its guid) stands under another name
// now, and deleted where they held medals or rows, unless all they held
// were rows of tables that are full now, which better rows of anyone's may
// have pushed out.
std::vector<PlayerChange> ChangesOfPlayers(const HiscoreRecords& base, const HiscoreRecords& theirs)
{
    std::map<TString, bool> players;
    for (const auto& entry : base.tables)
        for (const HiscoreRow& row : entry.second.rows)
            players[row.name] = true;
    for (const auto& entry : base.medals)
        players[entry.first] = true;
    for (const auto& entry : base.accounts)
        players[entry.first] = true;
    std::vector<PlayerChange> changes;
    for (const auto& entry : players)
    {
        const TString& player = entry.first;
        if (player.Length() == 0 || Holds(theirs, player))
            continue;
        PlayerChange change{player, TString()};
        // An account alone may have been forgotten, which deletes no one.
        const auto* medals = Find(base.medals, player);
        bool gone = medals && !medals->empty();
        for (const auto& table : base.tables)
        {
            const HiscoreTable* now = Find(theirs.tables, table.first);
            for (const HiscoreRow& row : table.second.rows)
            {
                if (!(row.name == player))
                    continue;
                gone = gone || !now || now->rows.size() < static_cast<size_t>(kHiscoreMaxRows);
                if (!now || row.guid.Length() == 0 || change.to.Length() > 0)
                    continue;
                for (const HiscoreRow& moved : now->rows)
                    if (moved.guid == row.guid)
                        change.to = moved.name;
            }
        }
        if (change.to.Length() > 0 || gone)
            changes.push_back(change);
    }
    return changes;
}

// Whether the game's saved game holds a change, by its mark.
std::function<compat::ChangeFate(const std::string&)> ChangeFateOf(HiscoreState& s)
{
    return [&s](const std::string& mark)
    {
        switch (s.changeFate ? s.changeFate(TString(mark.c_str())) : PlayerChangeFate::kUnknown)
        {
        case PlayerChangeFate::kMade:
            return compat::ChangeFate::kMade;
        case PlayerChangeFate::kNotMade:
            return compat::ChangeFate::kNotMade;
        default:
            return compat::ChangeFate::kUnknown;
        }
    };
}

// Whether the file held the row as memory holds it (its rank aside).
bool Filed(const HiscoreState& s, const TString& table, const HiscoreRow& row)
{
    const HiscoreTable* filed = Find(s.filed.tables, table);
    return filed && std::any_of(filed->rows.begin(), filed->rows.end(),
                                [&row](HiscoreRow held)
                                {
                                    held.rank = row.rank;
                                    return held == row;
                                });
}

// What this copy made for a player that the file does not hold (its rows
// new or changed, medals and account) goes to the player's new name; what
// the file holds stays as it holds it.
void MoveOwnRecords(HiscoreState& s, const TString& from, const TString& to)
{
    for (auto& entry : s.tables)
        for (HiscoreRow& row : entry.second.rows)
            if (row.name == from && !Filed(s, entry.first, row))
                row.name = to;
    auto own = s.medals.find(from);
    if (own != s.medals.end())
    {
        const std::vector<HiscoreMedal>* filed = Find(s.filed.medals, from);
        std::vector<HiscoreMedal> kept;
        for (const HiscoreMedal& medal : own->second)
        {
            auto same = [&medal](const HiscoreMedal& held) { return MedalKey(held) == MedalKey(medal); };
            if (filed && std::any_of(filed->begin(), filed->end(), same))
            {
                kept.push_back(medal);
                continue;
            }
            std::vector<HiscoreMedal>& moved = s.medals[to];
            if (std::none_of(moved.begin(), moved.end(), same))
                moved.push_back(medal);
            // The medals a pending submission sent are no longer the
            // first of one list.
            if (s.pendingMedalPlayer == from)
                s.pendingMedalCount = 0;
        }
        own = s.medals.find(from);
        if (kept.empty())
            s.medals.erase(own);
        else
            own->second = std::move(kept);
    }
    auto account = s.accounts.find(from);
    const HiscoreAccount* filedAccount = Find(s.filed.accounts, from);
    if (account != s.accounts.end() && !(filedAccount && *filedAccount == account->second))
    {
        HiscoreAccount renamed = account->second;
        renamed.player = to;
        s.accounts[to] = renamed;
        if (filedAccount)
            s.accounts[from] = *filedAccount;
        else
            s.accounts.erase(from);
    }
    if (s.player == from)
        s.player = to;
    auto identity = s.identities.find(from);
    if (identity != s.identities.end())
    {
        const TString id = identity->second;
        s.identities.erase(identity);
        s.identities[to] = id;
    }
}

// The players this client writes for under the names the game gives them
// now: what this copy made for a player renamed since (by another copy of
// the game) goes under their new name; of a player the game holds no more,
// memory keeps only what the file holds, so nothing of this copy's is
// written for them. What the file holds is the file's: this copy changes
// no name in it. Not during this client's own change of players, which the
// game makes after the file holds it.
void FollowPlayers(HiscoreState& s)
{
    if (!s.nameOf || s.changing)
        return;
    const std::map<TString, TString> known = s.identities;
    for (const auto& entry : known)
    {
        const TString& name = entry.first;
        TString now;
        if (s.nameOf(entry.second, now) && now.Length() > 0)
        {
            if (!(now == name))
            {
                MoveOwnRecords(s, name, now);
                WriteLog("HiScores: a player was renamed by another copy of the game; what this copy writes "
                         "for them goes under their new name");
            }
            continue;
        }
        DropPlayerRecords(s.tables, s.medals, s.accounts, name);
        for (const auto& table : s.filed.tables)
            for (const HiscoreRow& row : table.second.rows)
                if (row.name == name)
                {
                    HiscoreTable& kept = s.tables[table.first];
                    kept.name = table.second.name;
                    kept.rows.push_back(row);
                    SortAndRerank(kept);
                }
        if (const auto* medals = Find(s.filed.medals, name))
            s.medals[name] = *medals;
        if (const auto* account = Find(s.filed.accounts, name))
            s.accounts[name] = *account;
        if (s.pendingMedalPlayer == name)
            s.pendingMedalCount = 0;
        s.identities.erase(name);
        WriteLog(
            "HiScores: a player was deleted by another copy of the game; nothing more is written for them");
    }
}

} // namespace

uint32_t HiscoreChecksum(int length, const uint8_t* bytes)
{
    uint8_t value[4] = {0, 0, 0, 0};
    for (int i = 0; i < length; ++i)
        value[i & 3] ^= bytes[i];
    return static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
           static_cast<uint32_t>(value[2]) << 16 | static_cast<uint32_t>(value[3]) << 24;
}

bool HiscoreUserKey::Get(bool create)
{
    if (mRead && (mValid || !create))
        return mValid;
    const std::string path = WritePath(kUserKeyFile);
    if (!mRead)
    {
        mRead = true;
        gKeyFileReads.fetch_add(1);
        std::vector<uint8_t> bytes;
        int error = 0;
        const compat::PrivateFileRead read = path.empty()
                                                 ? compat::PrivateFileRead::kMissing
                                                 : compat::ReadPrivateFile(path, sizeof mKey, bytes, &error);
        if (read == compat::PrivateFileRead::kRead && bytes.size() == sizeof mKey)
        {
            memcpy(mKey, bytes.data(), sizeof mKey);
            mValid = true;
            return true;
        }
        mLeft = CannotBeRead(read);
        if (mLeft && Note(HiscoreFileNote::kKeyLeft, TroubleOf(read, error), path))
            WriteLog(
                "HiScores: %s could not be read (%s); remembered passwords are kept as they are, and no new "
                "key replaces it",
                kUserKeyFile, Reason(read, error, path).c_str());
        // An empty file holds nothing to keep.
        mDamaged = read == compat::PrivateFileRead::kTooLarge ||
                   (read == compat::PrivateFileRead::kRead && !bytes.empty());
    }
    if (!create || mLeft || path.empty())
        return false;
    if (mDamaged)
    {
        // Its bytes may still be the key to the passwords in the file.
        const std::string aside = compat::MoveFileAside(path);
        if (aside.empty())
        {
            mLeft = true;
            const int error = errno;
            if (Note(HiscoreFileNote::kKeyLeft, HiscoreReadTrouble::kDamagedKept, path))
                WriteLog(
                    "HiScores: %s is not a key and could not be moved aside (%s); no new key replaces it",
                    kUserKeyFile, strerror(error));
            return false;
        }
        mDamaged = false;
        WriteLog("HiScores: %s is not a key; it was kept as %s", kUserKeyFile, aside.c_str());
        Note(HiscoreFileNote::kKeyMoved, HiscoreReadTrouble::kNone, aside);
    }
    if (!compat::RandomBytes(mKey, sizeof mKey))
        return false;
    mValid = compat::WritePrivateFile(path, mKey, sizeof mKey);
    return mValid;
}

bool HiscoreUserKey::Note(HiscoreFileNote::Kind kind, HiscoreReadTrouble trouble, const std::string& path)
{
    if (!mState)
        return true;
    // A key file left as it is is found again by every save: told once.
    std::vector<HiscoreFileNote>& notes = mState->fileNotes;
    if (kind == HiscoreFileNote::kKeyLeft &&
        std::any_of(notes.begin(), notes.end(),
                    [](const HiscoreFileNote& n) { return n.kind == HiscoreFileNote::kKeyLeft; }))
        return false;
    notes.push_back(HiscoreFileNote{kind, trouble, TString(path.c_str())});
    return true;
}

TString HiscoreUserKey::Seal(const TString& password)
{
    if (password.Length() == 0 || !Get(true))
        return TString();
    TBlowfish blowfish;
    blowfish.SetKey(mKey, sizeof mKey);
    int n = 0;
    uint8_t* sealed =
        blowfish.EncryptBuffer(reinterpret_cast<const uint8_t*>(password.CStr()), password.Length(), n);
    std::vector<char> text(static_cast<size_t>(Base64EncodedSize(n)) + 1);
    int m = Base64Encode(text.data(), sealed, n);
    text[static_cast<size_t>(m)] = 0;
    delete[] sealed;
    return TString(text.data());
}

TString HiscoreUserKey::Unseal(const TString& sealed)
{
    if (sealed.Length() == 0 || !Get(false))
        return TString();
    std::vector<uint8_t> bytes(static_cast<size_t>(Base64DecodedSize(sealed.Length())) + 1);
    int n = Base64Decode(bytes.data(), sealed.CStr(), sealed.Length());
    if (n <= 0 || n % 8 != 0)
        return TString();
    TBlowfish blowfish;
    blowfish.SetKey(mKey, sizeof mKey);
    int k = 0;
    uint8_t* plain = blowfish.DecryptBuffer(bytes.data(), n, k);
    TString password;
    if (plain && k > 0)
        password =
            TString(reinterpret_cast<const char*>(plain),
                    static_cast<int>(strnlen(reinterpret_cast<const char*>(plain), static_cast<size_t>(k))));
    delete[] plain;
    return password;
}

int HiscoreKeyFileReads()
{
    return gKeyFileReads.load();
}

bool TQmHiscores::Save()
{
    HiscoreState& s = *mState;
    s.saveError = 0;
    s.saveWait = HiscoreReadTrouble::kNone;
    if (!s.saveEnabled)
        return true;
    // A file that could not be read at start holds what this run never saw.
    if (s.readTrouble != HiscoreReadTrouble::kNone)
        return false;
    std::string path = WritePath(kHiscoreFile);
    if (path.empty())
        return false;
    // From what the file holds now to its replacement, no other copy of
    // the game writes it.
    bool locked = false;
    if (!TakeWriteLock(locked))
        return false;
    struct Unlock
    {
        TQmHiscores* client;
        bool taken;
        ~Unlock() { client->ReleaseWriteLock(taken); }
    } unlock{this, locked};
    // The file still holds a change the game refused: it is as it was
    // before that change first, so that nothing written now is lost to a
    // start that puts it back.
    if (s.owedPutBack)
    {
        if (!s.owedPutBack->PutBack())
        {
            s.saveError = errno;
            return false;
        }
        s.owedPutBack.reset();
        WriteLog("HiScores: %s was put back as it was before the refused change", path.c_str());
    }
    // Another copy's change of players is not written over, nor is what
    // another copy wrote since this one read the file.
    bool missing = false;
    if ((!s.changing && WaitsForChange()) || !TakeInFile(&missing))
        return false;
    FollowPlayers(s);

    bool withheld = false;
    HiscoreRecords file = ForTheFile(s, withheld);
    // While a player waits for the game to save them, every commit of the
    // game asks for a save: a file that already holds all it may is not
    // written again, nor at all while the game withholds every player.
    if (withheld && !s.unsaved && file == s.filed)
    {
        if (!s.withheld)
            WriteLog("HiScores: scores and medals that wait for the saved game to save their player are kept "
                     "in memory; %s holds all it may until it does",
                     path.c_str());
        s.withheld = true;
        return true;
    }
    TString document = "<?xml version=\"1.0\"?>\n";
    HiscoreUserKey key(&s); // read once for every account of this save
    for (const auto& entry : file.accounts)
    {
        const HiscoreAccount& account = entry.second;
        TXmlNode user("user");
        user.SetAttribute("player", account.player);
        user.SetAttribute("name", account.name);
        user.SetAttribute("pass", account.sealed.Length() > 0 ? account.sealed : key.Seal(account.password));
        document += user.ToString();
    }
    for (const auto& entry : file.tables)
        WriteTable(document, entry.second);
    for (const auto& entry : file.medals)
    {
        TXmlNode medals("medals");
        medals.SetAttribute("user", entry.first);
        for (const HiscoreMedal& m : entry.second)
        {
            TXmlNode* medal = medals.AddChild("medal");
            medal->SetAttribute("medalname", m.name);
            medal->SetAttribute("type", m.kind);
            medal->SetAttribute("mode", m.mode);
            medal->SetAttribute("gameData", m.gameData);
            medal->SetAttribute("submit", m.submitted ? 1 : 0);
        }
        document += medals.ToString();
    }

    std::vector<uint8_t> body = Encrypt(s.cipher, document.CStr(), document.Length() + 1);
    uint32_t check = HiscoreChecksum(static_cast<int>(body.size()), body.data());
    uint8_t checkBytes[4] = {static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8),
                             static_cast<uint8_t>(check >> 16), static_cast<uint8_t>(check >> 24)};
    std::vector<uint8_t> tail = Encrypt(s.cipher, checkBytes, 4);
    if (body.empty() || tail.size() != 8)
        return false;
    body.insert(body.end(), tail.begin(), tail.end());
    // A temporary file renamed over the old one: a crash mid-write keeps the
    // old scores; owner-only, as the file holds the remembered accounts.
    // Where no file was found, one is only made, never put over another
    // copy's that it made meanwhile: no lock holds a file not there yet.
    errno = 0;
    if (compat::WritePrivateFile(path, body.data(), body.size(), missing))
    {
        if (withheld && !s.withheld)
            WriteLog("HiScores: scores and medals that wait for the saved game to save their player are kept "
                     "in memory and left out of %s until it does",
                     path.c_str());
        else if (!withheld && (s.unsaved || s.withheld))
            WriteLog("HiScores: %s was written again; it holds every score and medal of this run",
                     path.c_str());
        s.unsaved = false;
        s.withheld = withheld;
        s.filed = std::move(file);
        s.filedKnown = true;
        s.filedBytes = std::move(body);
        return true;
    }
    if (missing && errno == EEXIST && !s.firstWriteAgain)
    {
        // What the other copy wrote is taken in, and the save made again.
        s.firstWriteAgain = true;
        const bool saved = Save();
        s.firstWriteAgain = false;
        return saved;
    }
    s.saveError = errno;
    return false;
}

bool TQmHiscores::TakeWriteLock(bool& taken)
{
    HiscoreState& s = *mState;
    taken = false;
    if (s.writeLockHeld)
        return true;
    // Another copy holds it only while it reads and writes the file: a
    // moment, waited for a little before the save waits for the next chance.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (s.writeLock.Take(s.filePath))
        {
            s.writeLockHeld = taken = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.saveError = EWOULDBLOCK;
    return false;
}

void TQmHiscores::ReleaseWriteLock(bool taken)
{
    HiscoreState& s = *mState;
    if (!taken)
        return;
    s.writeLock.Release();
    s.writeLockHeld = false;
}

bool TQmHiscores::WaitsForChange()
{
    HiscoreState& s = *mState;
    const char* file = s.filePath.c_str();
    // A change that a copy left when it ended is settled as a start settles
    // it, when the saved game can tell; one that a running copy makes is
    // that copy's to finish.
    switch (compat::SettleLeftChange(s.filePath, ChangeFateOf(s), true))
    {
    case compat::LeftChange::kNone:
        return false;
    case compat::LeftChange::kLeftoverRemoved:
        WriteLog("HiScores: the previous version of %s that a copy of the game left before it changed the "
                 "file was removed",
                 file);
        return false;
    case compat::LeftChange::kMade:
        WriteLog("HiScores: a copy of the game ended in the middle of a change of players that the saved "
                 "game holds; %s keeps it, and its previous version was dropped",
                 file);
        return false;
    case compat::LeftChange::kTakenBack:
        WriteLog("HiScores: a copy of the game ended in the middle of a change of players that the saved "
                 "game does not hold; %s was put back as it was before it",
                 file);
        return false;
    case compat::LeftChange::kBusy:
        s.saveWait = HiscoreReadTrouble::kChangeBusy;
        break;
    case compat::LeftChange::kUnknown:
        s.saveWait = HiscoreReadTrouble::kChangeUnsettled;
        break;
    case compat::LeftChange::kUnsettled:
        s.saveError = errno;
        s.saveWait = HiscoreReadTrouble::kChangeUnsettled;
        break;
    }
    return true;
}

bool TQmHiscores::TakeInFile(bool* missing)
{
    HiscoreState& s = *mState;
    std::vector<uint8_t> bytes;
    int error = 0;
    const compat::PrivateFileRead read = compat::ReadPrivateFile(s.filePath, kMaxFileBytes, bytes, &error);
    if (missing)
        *missing = read == compat::PrivateFileRead::kMissing;
    // Nothing there (a change taken back where there was no file): nothing
    // of another copy's to keep.
    if (read == compat::PrivateFileRead::kMissing ||
        (read == compat::PrivateFileRead::kRead && s.filedKnown && bytes == s.filedBytes))
        return true;
    if (CannotBeRead(read))
    {
        // What another copy wrote is not written over unseen.
        WriteLog("HiScores: %s could not be read before it is written (%s); it is not written now",
                 s.filePath.c_str(), Reason(read, error, s.filePath).c_str());
        s.saveError = error != 0 ? error : EIO;
        return false;
    }
    HiscoreRecords theirs;
    const FileText text =
        read == compat::PrivateFileRead::kTooLarge ? FileText::kDamaged : ParseRecords(s, bytes, theirs);
    if (text == FileText::kShort)
        return true;
    if (text != FileText::kWhole)
    {
        // Damaged since this copy read it: kept aside, as at start.
        const std::string aside = compat::MoveFileAside(s.filePath);
        if (aside.empty())
        {
            s.saveError = errno;
            WriteLog("HiScores: the damaged %s could not be moved aside (%s); it is not written now",
                     s.filePath.c_str(), strerror(s.saveError));
            return false;
        }
        WriteLog("HiScores: the damaged %s was kept as %s", s.filePath.c_str(), aside.c_str());
        s.fileNotes.push_back(HiscoreFileNote{HiscoreFileNote::kScoresMoved, HiscoreReadTrouble::kNone,
                                              TString(aside.c_str())});
        return true;
    }
    HiscoreUserKey key(&s);
    Unseal(theirs, key);
    // Another copy wrote the file since: what it made (its scores, medals
    // and accounts, and its renames and deletions of players) is taken in,
    // and what this copy made since goes on top of it.
    // A player it renamed or deleted takes this copy's own additions with
    // them: under the new name, or nowhere. Made to what both started from
    // and to what this copy holds, the change is then no change of either,
    // and the file's is taken as it is.
    HiscoreRecords base = s.filed;
    for (const PlayerChange& change : ChangesOfPlayers(s.filed, theirs))
    {
        if (change.to.Length() > 0)
        {
            MovePlayerRecords(base.tables, base.medals, base.accounts, change.from, change.to, false);
            FollowRename(s, change.from, change.to);
            WriteLog(
                "HiScores: another copy of the game renamed a player in %s; what this copy adds for them "
                "goes under their new name",
                s.filePath.c_str());
            continue;
        }
        DropPlayerRecords(base.tables, base.medals, base.accounts, change.from);
        DropPlayerRecords(s.tables, s.medals, s.accounts, change.from);
        if (s.pendingMedalPlayer == change.from)
            s.pendingMedalCount = 0;
        s.identities.erase(change.from);
        WriteLog(
            "HiScores: another copy of the game deleted a player in %s; what this copy added for them is "
            "not written",
            s.filePath.c_str());
    }
    const HiscoreRecords mine{s.tables, s.medals, s.accounts};
    const HiscoreRecords merged = MergeRecords(base, mine, theirs);
    // A pending submission sends the first medals of its player's list:
    // when those are not all still theirs, it marks none.
    if (s.pendingMedalCount > 0)
    {
        const auto* before = Find(s.medals, s.pendingMedalPlayer);
        const auto* after = Find(merged.medals, s.pendingMedalPlayer);
        if (!before || !after || before->size() < s.pendingMedalCount ||
            after->size() < s.pendingMedalCount ||
            !std::equal(
                before->begin(), before->begin() + static_cast<long>(s.pendingMedalCount), after->begin(),
                [](const HiscoreMedal& a, const HiscoreMedal& b) { return MedalKey(a) == MedalKey(b); }))
            s.pendingMedalCount = 0;
    }
    s.tables = merged.tables;
    s.medals = merged.medals;
    s.accounts = merged.accounts;
    s.filed = std::move(theirs);
    s.filedKnown = true;
    s.filedBytes = std::move(bytes);
    WriteLog("HiScores: %s was written by another copy of the game since this one read it; what it holds "
             "is kept with what this copy adds",
             s.filePath.c_str());
    return true;
}

bool TQmHiscores::SaveChange()
{
    if (Save())
        return true;
    HiscoreState& s = *mState;
    // A file left unread at start takes no save this run, and without a
    // user data folder there is no file: nothing waits for either.
    if (s.readTrouble != HiscoreReadTrouble::kNone || s.filePath.empty())
        return false;
    // Every later save tries again: the trouble is logged once, and again
    // only when it changes.
    if (!s.unsaved || s.unsavedError != s.saveError || s.unsavedWait != s.saveWait)
    {
        if (s.saveWait == HiscoreReadTrouble::kChangeBusy)
            WriteLog("HiScores: %s is not written while another copy of the game changes players in it; the "
                     "scores and medals are kept and written once that change is made or taken back",
                     s.filePath.c_str());
        else if (s.saveWait == HiscoreReadTrouble::kChangeUnsettled)
            WriteLog("HiScores: %s is not written while a change of players that a copy of the game left "
                     "in it cannot be finished (%s); the scores and medals are kept and written once it is",
                     s.filePath.c_str(),
                     s.saveError != 0 ? strerror(s.saveError) : "the saved game cannot be read now");
        else
            WriteLog("HiScores: %s could not be written (%s); the scores and medals are kept and written at "
                     "the next chance",
                     s.filePath.c_str(), s.saveError != 0 ? strerror(s.saveError) : "no reason given");
    }
    s.unsaved = true;
    s.unsavedError = s.saveError;
    s.unsavedWait = s.saveWait;
    // A tally that waits too says so itself (see AddTally).
    s.unsavedKeptByGame = false;
    return false;
}

bool TQmHiscores::SaveUnsaved()
{
    if (!(mState->unsaved || mState->withheld))
        return true;
    // A retry adds no change: what waits is what waited before it.
    const bool keptByGame = mState->unsavedKeptByGame;
    const bool saved = SaveChange();
    mState->unsavedKeptByGame = keptByGame;
    return saved;
}

bool TQmHiscores::HasUnsavedChanges() const
{
    return mState->unsaved || mState->withheld;
}

bool TQmHiscores::HasFailedSave() const
{
    return mState->unsaved;
}

bool TQmHiscores::IsUnsavedKeptByGame() const
{
    return mState->unsaved && mState->unsavedKeptByGame;
}

void TQmHiscores::SetWithheldPlayers(std::function<bool(const TString&)> withholds)
{
    mState->withholds = std::move(withholds);
}

void TQmHiscores::SetPlayerNames(std::function<TString(const TString& name)> identify,
                                 std::function<bool(const TString& identity, TString& name)> nameOf)
{
    mState->identify = std::move(identify);
    mState->nameOf = std::move(nameOf);
    mState->identities.clear();
    NoteIdentity(*mState, mState->player);
}

TString TQmHiscores::GetFilePath() const
{
    return TString(mState->filePath.c_str());
}

int TQmHiscores::GetSaveError() const
{
    return mState->saveError;
}

HiscoreReadTrouble TQmHiscores::GetSaveWait() const
{
    return mState->saveWait;
}

HiscoreReadTrouble TQmHiscores::GetReadTrouble() const
{
    return mState->readTrouble;
}

const std::vector<HiscoreFileNote>& TQmHiscores::GetFileNotes() const
{
    return mState->fileNotes;
}

void TQmHiscores::LeaveFile(HiscoreReadTrouble trouble)
{
    HiscoreState& s = *mState;
    // Told once, with the first reason.
    if (s.readTrouble != HiscoreReadTrouble::kNone)
        return;
    s.readTrouble = trouble;
    s.fileNotes.push_back(
        HiscoreFileNote{HiscoreFileNote::kScoresLeft, trouble, TString(s.filePath.c_str())});
    WriteLog("HiScores: %s is left as it is; nothing is saved over it this run", s.filePath.c_str());
}

void TQmHiscores::KeepDamagedFileAside()
{
    HiscoreState& s = *mState;
    // Without saving nothing is written over it, nor over a file left as it
    // is for the run.
    if (!s.saveEnabled || s.readTrouble != HiscoreReadTrouble::kNone)
        return;
    const std::string aside = compat::MoveFileAside(s.filePath);
    if (aside.empty())
    {
        WriteLog("HiScores: the damaged %s could not be moved aside (%s)", s.filePath.c_str(),
                 strerror(errno));
        LeaveFile(HiscoreReadTrouble::kDamagedKept);
        return;
    }
    WriteLog("HiScores: the damaged %s was kept as %s", s.filePath.c_str(), aside.c_str());
    s.fileNotes.push_back(
        HiscoreFileNote{HiscoreFileNote::kScoresMoved, HiscoreReadTrouble::kNone, TString(aside.c_str())});
}

void TQmHiscores::SettleLeftChange()
{
    HiscoreState& s = *mState;
    const char* file = s.filePath.c_str();
    std::string why;
    switch (compat::SettleLeftChange(s.filePath, ChangeFateOf(s)))
    {
    case compat::LeftChange::kNone:
        return;
    case compat::LeftChange::kLeftoverRemoved:
        WriteLog(
            "HiScores: the previous version of %s that a run left before it changed the file was removed",
            file);
        return;
    case compat::LeftChange::kMade:
        WriteLog(
            "HiScores: the last run ended in the middle of a change of players that the saved game holds; "
            "%s keeps it, and its previous version was dropped",
            file);
        return;
    case compat::LeftChange::kTakenBack:
        WriteLog("HiScores: the last run ended in the middle of a change of players that the saved game does "
                 "not hold; %s was put back as it was before it",
                 file);
        return;
    case compat::LeftChange::kUnknown:
        why = "the saved game cannot be read now";
        break;
    case compat::LeftChange::kBusy:
        // The file is whole either way, and what this copy writes later
        // takes in what that copy leaves: it is read as it is, and written
        // once the change is made or taken back.
        WriteLog("HiScores: another copy of the game is changing players in %s; it is read as it is, and "
                 "nothing is written to it until that change is made or taken back",
                 file);
        return;
    case compat::LeftChange::kUnsettled:
        why = strerror(errno);
        break;
    }
    WriteLog("HiScores: a change of players that a run began in %s cannot be finished now (%s); the file and "
             "its previous version are kept as they are until a start can tell whether it was made",
             file, why.c_str());
    LeaveFile(HiscoreReadTrouble::kChangeUnsettled);
}

void TQmHiscores::Load()
{
    HiscoreState& s = *mState;
    s.filePath = WritePath(kHiscoreFile);
    if (s.filePath.empty())
        return;
    // Before anything reads the file: it may hold a change that is to be
    // taken back. A client that does not save moves nothing.
    if (s.saveEnabled)
        SettleLeftChange();
    std::vector<uint8_t> bytes;
    int error = 0;
    const compat::PrivateFileRead read = compat::ReadPrivateFile(s.filePath, kMaxFileBytes, bytes, &error);
    if (read == compat::PrivateFileRead::kMissing)
    {
        s.filedKnown = true;
        return;
    }
    if (CannotBeRead(read))
    {
        WriteLog("HiScores: %s could not be read; ignoring saved score data (%s)", kHiscoreFile,
                 Reason(read, error, s.filePath).c_str());
        LeaveFile(TroubleOf(read, error));
        return;
    }
    if (read == compat::PrivateFileRead::kTooLarge)
    {
        WriteLog("HiScores: %s is longer than %d bytes; ignoring saved score data", kHiscoreFile,
                 kMaxFileBytes);
        KeepDamagedFileAside();
        return;
    }
    HiscoreRecords records;
    switch (ParseRecords(s, bytes, records))
    {
    case FileText::kDamaged:
        KeepDamagedFileAside();
        return;
    case FileText::kPartial:
        KeepDamagedFileAside();
        break;
    case FileText::kShort:
    case FileText::kWhole:
        s.filedKnown = true;
        s.filedBytes = bytes;
        break;
    }
    HiscoreUserKey key(&s); // read once for every account of this load
    Unseal(records, key);
    s.tables = records.tables;
    s.medals = records.medals;
    s.accounts = records.accounts;
    s.filed = HiscoreRecords{s.tables, s.medals, s.accounts};
}
