// The high-score client's side of the server protocol: the four form posts,
// the enciphered score and medal documents, and the replies taken in by Poll.
#include <atomic>
#include <cstring>
#include <vector>

#include "app/tplatform.h"
#include "base/log.h"
#include "data/xml.h"
#include "online/hiscorestate.h"
#include "online/tqmhiscores.h"

namespace
{

const char* const kBuiltInError = "Unable to connect to server. Please try again later.";
const char* const kDeclaration = "<?xml version=\"1.0\"?>\n";

// Counts calls to ParseReply, including those with null or unreadable text. Nothing resets it, so
// compare two readings of HiscoreReplyParses rather than rely on one.
std::atomic<int> gReplyParses{0};

// The document's root element "hiscore", or null.
TXmlNode* FindHiscore(TXmlNode& document)
{
    return document.FindChild("hiscore");
}

// Every reply is parsed here, once: a large reply costs the main thread one
// parse, not one per look at it.
void ParseReply(TXmlNode& document, const char* text)
{
    gReplyParses.fetch_add(1);
    document.ParseString(text ? text : "");
}

// A server may send far more than a client shows; what is taken in stays
// within the limits.
bool Capped(size_t count, int limit, const char* what)
{
    // The count is of entries already taken in, so true means that one more would pass the limit.
    // With a limit of 500, a count of 499 lets the 500th entry in and a count of 500 stops. The
    // callers break on true, which keeps the log line to one per list.
    if (count < static_cast<size_t>(limit))
        return false;
    WriteLog("HiScores: the reply holds more than %d %s; the rest are ignored", limit, what);
    return true;
}

// Rows are kept in descending score order, so the first match is the player's best score in that
// mode. The pointer leads into the table and lasts only until the table changes. Null means no
// table for the mode, or no row of the player in it.
const HiscoreRow* FindPlayerRow(HiscoreState& s, const TString& mode)
{
    auto table = s.tables.find(mode);
    if (table == s.tables.end())
        return nullptr;
    for (const HiscoreRow& row : table->second.rows)
        if (row.name == s.player)
            return &row;
    return nullptr;
}

// An element written by the XML writer with its closing tag (and the line
// break after it) cut off, so that content can follow before the tag.
TString OpenElement(TXmlNode& element)
{
    // The search runs from the end, so the tag cut off is the last one even if the same text
    // occurs earlier. The caller has to write the closing tag again after adding its content.
    TString text = element.ToString();
    TString closing = TString("</") + element.mName + ">";
    int at = text.Find(closing, TString::kReverse);
    return at >= 0 ? text.Substr(0, at) : text;
}

// Works in two passes: with a null buffer Encrypt returns the size needed, then it fills a buffer
// of that size and returns 0 on success. The result is read as a C string, so that size has to
// leave room for the terminator. A failure in either pass gives an empty text.
TString Encipher(HiscoreState& s, const TString& document)
{
    int size = s.cipher.Encrypt(document.CStr(), document.Length(), nullptr, 0, true);
    if (size <= 0)
        return TString();
    std::vector<char> out(static_cast<size_t>(size));
    if (s.cipher.Encrypt(document.CStr(), document.Length(), out.data(), size, true) != 0)
        return TString();
    return TString(out.data());
}

// Starts a new form with the fields that all requests share. It has to run before a request adds
// its own parameters; nothing is sent until StartRequest.
void BeginForm(HiscoreState& s)
{
    s.http.BeginRequest(s.serverUrl.CStr(), true, nullptr);
    s.http.AddParameter("lang", s.language.CStr());
    s.http.AddParameter("ver", "1.0");
}

// Lets the local server see "no name" as null instead of an empty text. The pointer belongs to the
// given text and lasts no longer than it does.
const char* OrNull(const TString& text)
{
    return text.Length() > 0 ? text.CStr() : nullptr;
}

} // namespace

int HiscoreReplyParses()
{
    return gReplyParses.load();
}

// The scheme has to stand at position 0, in upper or lower case; an address that merely contains
// it further on does not count. A loaded local server counts as well, because StartRequest then
// sends nothing over HTTP.
bool TQmHiscores::CanSendPassword() const
{
    const HiscoreState& s = *mState;
    return s.localServer.IsLoaded() || s.serverUrl.Find("https://", TString::kNoCase) == 0;
}

// An empty password is never refused, so a score under a name alone can still go to a plain http
// server. SubmitScore and SubmitMedals ask again, so a direct call to either meets the same rule
// as one through Submit.
bool TQmHiscores::RefusesPassword(const TString& password) const
{
    if (password.Length() == 0 || CanSendPassword())
        return false;
    // The game's cipher key ships with every copy of the game: over plain
    // http a password would be readable by anyone on the way.
    WriteLog("HiScores: a password is only sent to an https server; submission refused");
    return true;
}

// Picks the text for a failed request: the message left by the last reply, else the configured
// default, else the built-in one. It is therefore never empty. CheckDocument clears the message
// first, so text from an earlier reply does not show up here.
TString TQmHiscores::UserText() const
{
    const HiscoreState& s = *mState;
    if (s.message.Length() > 0)
        return s.message;
    if (s.defaultError.Length() > 0)
        return s.defaultError;
    return kBuiltInError;
}

// Poll chooses its parser by the kind noted here. With a local server the caller has already made
// the matching library call, and the HTTP form it built is left unsent.
void TQmHiscores::StartRequest(int kind)
{
    HiscoreState& s = *mState;
    s.requestKind = kind;
    if (!s.localServer.IsLoaded())
        s.http.Send(1);
}

// Accounts are filed under the player, not under the account name, so each player has at most one.
// A zero `remember` also forgets an account kept earlier. This runs before the server has
// answered; Poll removes the account again if the server rejects the name or password.
void TQmHiscores::RememberAccount(const TString& name, const TString& password, int remember)
{
    HiscoreState& s = *mState;
    if (remember)
    {
        s.accounts[s.player] = HiscoreAccount{s.player, name, password, TString()};
    }
    else
        s.accounts.erase(s.player);
    SaveChange();
}

// Writes all of the player's medals in list order, those already submitted included. Poll depends
// on that order when it marks the first pendingMedalCount of them. `withType` adds the game mode
// to medals of kind "type"; SubmitScore leaves it out for embedded medals, where the score element
// carries a type of its own.
TString TQmHiscores::BuildMedalElements(bool withType)
{
    HiscoreState& s = *mState;
    TString out;
    auto found = s.medals.find(s.player);
    if (found == s.medals.end())
        return out;
    // Names and modes come from settings and content: escaped, so that a quote
    // or an angle bracket cannot change the document the server reads.
    for (const HiscoreMedal& m : found->second)
    {
        out += TString("<medal name=\"") + XmlEscape(m.name.CStr()) + "\" per=\"" + XmlEscape(m.kind.CStr()) +
               "\"";
        if (withType && m.kind == "type")
            out += TString(" type=\"") + XmlEscape(m.mode.CStr()) + "\"";
        out += "/>";
    }
    return out;
}

// The answer arrives through Poll, where ParseTables fills the categories that RequestScores picks
// its table from.
void TQmHiscores::RequestCategoryInformation()
{
    HiscoreState& s = *mState;
    BeginForm(s);
    s.http.AddParameter("action", "tables");
    s.http.AddParameter("game", s.gameHandle.CStr());
    if (s.localServer.IsLoaded())
        s.localServer.requestCategoryInformation(s.localServer.server, s.gameHandle.CStr());
    StartRequest(kHiscoreTables);
}

// `n` is a position in the category list of the last table reply. With three categories, 0 to 2
// name a table; 3, -1 or any number before a list has arrived still sends the request, but without
// a table. The return value is the local server's own answer and is 0 over HTTP, so it does not
// tell whether the request started.
int TQmHiscores::RequestScores(int n)
{
    HiscoreState& s = *mState;
    bool valid = n >= 0 && n < static_cast<int>(s.categories.size());
    TString tableId = valid ? s.categories[static_cast<size_t>(n)].tableId : TString();
    BeginForm(s);
    s.http.AddParameter("action", "get");
    s.http.AddParameter("game", s.gameHandle.CStr());
    s.http.AddParameter("type", s.gameMode.CStr());
    if (valid)
        s.http.AddParameter("table", tableId.CStr());
    s.http.AddIntParameter("numScores", kHiscoreMaxRows);
    if (s.accountName.Length() > 0)
        s.http.AddParameter("username", s.accountName.CStr());
    int answer = 0;
    if (s.localServer.IsLoaded())
        answer = s.localServer.requestScores(s.localServer.server, s.gameHandle.CStr(), s.gameMode.CStr(),
                                             valid ? tableId.CStr() : nullptr, OrNull(s.accountName));
    StartRequest(kHiscoreScores);
    return answer;
}

// Bit 1 of the flags asks for the score and bit 2 for the medals: 3 sends the score with the
// medals, 2 the medals alone. False means that no request was started, so there is no new reply to
// poll for.
bool TQmHiscores::Submit(TString name, TString password, int remember, int flags)
{
    HiscoreState& s = *mState;
    if (!IsValidUserName(name))
    {
        WriteLog("ERROR -------- ERROR -------- Invalid User name %s", name.CStr());
        return false;
    }
    if (RefusesPassword(password))
        return false;
    if (flags & 1)
        return SubmitScore(name, password, remember, (flags & 2) != 0);
    if ((flags & 2) && GetMedalCount() > 0)
    {
        TString elements = BuildMedalElements(true);
        // Noted before the request starts, so Poll marks just the medals that were sent. With
        // three medals now and a fourth appended while the request runs, the fourth stays
        // unsubmitted.
        s.pendingMedalPlayer = s.player;
        s.pendingMedalCount = s.medals[s.player].size();
        return SubmitMedals(elements, name, password, remember);
    }
    return false;
}

bool TQmHiscores::SubmitScore(TString name, TString password, int remember, bool withMedals)
{
    HiscoreState& s = *mState;
    if (RefusesPassword(password))
        return false;
    // Drops a count left by an earlier request; otherwise the reply to a score sent alone would
    // mark medals as submitted.
    s.pendingMedalCount = 0;
    const HiscoreRow* row = FindPlayerRow(s, s.gameMode);
    // Without a row in the current mode there is no score to send, but the medals can still go by
    // themselves when they were asked for.
    if (!row)
    {
        if (!withMedals || GetMedalCount() == 0)
            return false;
        TString elements = BuildMedalElements(true);
        s.pendingMedalPlayer = s.player;
        s.pendingMedalCount = s.medals[s.player].size();
        return SubmitMedals(elements, name, password, remember);
    }
    // The current mode may change before the reply comes, so Poll finds the table by this copy.
    s.submitMode = s.gameMode;
    s.submitGuid = row->guid;
    HiscoreRow submitted = *row; // the table may change while the request runs

    // Medals travel with a score only when there is a password. Without one the pending count
    // stays 0, and Poll marks no medals.
    bool embedMedals = withMedals && password.Length() > 0 && GetMedalCount() > 0;
    TString medalElements = embedMedals ? BuildMedalElements(false) : TString();
    if (embedMedals)
    {
        s.pendingMedalPlayer = s.player;
        s.pendingMedalCount = s.medals[s.player].size();
    }

    TXmlNode element("score");
    element.SetAttribute("guid", submitted.guid);
    element.SetAttribute("name", name);
    if (password.Length() > 0)
        element.SetAttribute("password", password);
    element.SetAttribute("type", s.gameMode);
    if (s.gameHandle.Length() > 0)
        element.SetAttribute("game", s.gameHandle);
    element.SetAttribute("score", submitted.score);
    if (submitted.gameData.Length() > 0)
        element.SetAttribute("data", submitted.gameData);
    if (submitted.version.Length() > 0)
        element.SetAttribute("ver", submitted.version);
    // The server's own data goes back as the server sent it.
    TString document =
        TString(kDeclaration) + OpenElement(element) + submitted.serverData + medalElements + "</score>";

    BeginForm(s);
    s.http.AddParameter("game", s.gameHandle.CStr());
    s.http.AddParameter("action", "submit");
    s.http.AddParameter("score", Encipher(s, document).CStr());
    // A score sent without a password clears the account name, so a later RequestScores sends no
    // user name.
    s.accountName = password.Length() > 0 ? name : TString();
    if (s.localServer.IsLoaded())
    {
        // The library takes the plain values and the key text instead of the enciphered document,
        // with the medals appended to the row's server data.
        TString serverData = submitted.serverData + medalElements;
        s.localServer.submitScore(s.localServer.server, s.gameHandle.CStr(), s.gameMode.CStr(), name.CStr(),
                                  password.CStr(), submitted.guid.CStr(), submitted.version.CStr(),
                                  submitted.gameData.CStr(), submitted.score, s.keyText.CStr(),
                                  serverData.CStr());
    }
    StartRequest(kHiscoreSubmission);
    RememberAccount(name, password, remember);
    return true;
}

// `medalElements` goes into the document as it stands, so it has to be finished, escaped elements
// as BuildMedalElements writes them. The pending player and count are the caller's to set, since
// this method sees only text.
bool TQmHiscores::SubmitMedals(TString medalElements, TString name, TString password, int remember)
{
    HiscoreState& s = *mState;
    if (!IsValidUserName(name))
    {
        WriteLog("ERROR -------- ERROR -------- Invalid User name %s", name.CStr());
        return false;
    }
    if (name.Length() == 0 || medalElements.Length() == 0 || RefusesPassword(password))
        return false;

    TXmlNode element("medals");
    element.SetAttribute("name", name);
    element.SetAttribute("password", password);
    if (s.gameHandle.Length() > 0)
        element.SetAttribute("game", s.gameHandle);
    TString document = TString(kDeclaration) + element.ToString();
    // Puts the medals inside the element by replacing its closing tag with the medals followed by
    // the same tag.
    document.Replace("</medals>", (medalElements + "</medals>").CStr());

    BeginForm(s);
    s.http.AddParameter("game", s.gameHandle.CStr());
    s.http.AddParameter("action", "medals");
    s.http.AddParameter("medals", Encipher(s, document).CStr());
    s.accountName = name;
    if (s.localServer.IsLoaded())
        s.localServer.submitMedals(s.localServer.server, s.gameHandle.CStr(), s.gameMode.CStr(), name.CStr(),
                                   password.CStr(), medalElements.CStr(), s.keyText.CStr());
    StartRequest(kHiscoreSubmission);
    RememberAccount(name, password, remember);
    return true;
}

// The parsed document ends with this call, so only the yes or no and the message in the state
// outlive it.
bool TQmHiscores::CheckReply(const char* text)
{
    TXmlNode document;
    ParseReply(document, text);
    return CheckDocument(document) != nullptr;
}

// Returns the root only for a reply that reports no trouble; a "message" or a "protocolError"
// element makes the whole reply a failure, and a message wins when both are there. The detail of a
// protocol error reaches the user only when the setting "hiscoreverbose" is "1"; otherwise the
// message stays empty and UserText falls back to a default. The pointer leads into the given
// document.
TXmlNode* TQmHiscores::CheckDocument(TXmlNode& document)
{
    HiscoreState& s = *mState;
    s.message = TString();
    TXmlNode* root = FindHiscore(document);
    if (!root)
    {
        WriteLog("HiScore XML parsing error!");
        return nullptr;
    }
    if (TXmlNode* message = root->FindChild("message"))
    {
        s.message = message->GetText();
        WriteLog("HiScore User Message: %s", s.message.CStr());
        return nullptr;
    }
    if (TXmlNode* error = root->FindChild("protocolError"))
    {
        TString detail = error->GetText();
        WriteLog("HiScore Protocol Error: %s", detail.CStr());
        if (TPlatform::GetSetting("hiscoreverbose") == "1" && detail.Length() > 0)
            s.message = detail;
        return nullptr;
    }
    return root;
}

bool TQmHiscores::ParseTables(const char* text)
{
    HiscoreState& s = *mState;
    // Cleared before parsing, so a failed reply leaves an empty list rather than the previous one.
    s.categories.clear();
    TXmlNode document;
    ParseReply(document, text);
    TXmlNode* root = CheckDocument(document);
    if (!root)
        return false;
    TXmlNode* tables = root->FindChild("tables");
    if (!tables)
    {
        WriteLog("HiScore Tables parsed incorrectly");
        return false;
    }
    for (int i = 0; i < tables->GetChildCount(); ++i)
    {
        TXmlNode* table = tables->GetChild(i);
        // Other elements are skipped without taking up a position, so the index for RequestScores
        // counts tables only.
        if (!(table->mName == "table"))
            continue;
        if (Capped(s.categories.size(), kHiscoreMaxCategories, "tables"))
            break;
        HiscoreCategory category;
        category.tableId = table->GetAttribute("table");
        category.name = table->GetAttribute("name");
        s.categories.push_back(category);
    }
    return true;
}

bool TQmHiscores::ParseScores(const char* text)
{
    HiscoreState& s = *mState;
    s.downloaded.clear();
    s.accountRow = -1;
    TXmlNode document;
    ParseReply(document, text);
    TXmlNode* root = CheckDocument(document);
    if (!root)
        return false;
    TXmlNode* scores = root->FindChild("scores");
    if (!scores)
    {
        WriteLog("HiScores parsed incorrectly");
        return false;
    }
    for (int i = 0; i < scores->GetChildCount(); ++i)
    {
        TXmlNode* score = scores->GetChild(i);
        if (!(score->mName == "score"))
            continue;
        // As many rows as the request asked for.
        if (Capped(s.downloaded.size(), kHiscoreMaxRows, "scores"))
            break;
        HiscoreRow row;
        row.name = score->GetAttribute("name");
        row.gameData = score->GetAttribute("data");
        row.serverData = score->GetAttribute("serverData");
        row.version = score->GetAttribute("ver");
        row.guid = score->GetAttribute("guid");
        // Any value but "true" gives false here, although a new row starts out as anonymous.
        row.anonymous = score->GetAttribute("anonymous") == "true";
        row.score = score->GetAttribute("score").ToInt();
        row.rank = score->GetAttribute("rank").ToInt();
        row.submitted = false;
        // Only the first row marked as the account's counts. The size before the push is the index
        // this row is about to get in the downloaded list, which can differ from `i` when other
        // elements were skipped.
        if (s.accountRow < 0 && score->GetAttribute("account") == "true")
            s.accountRow = static_cast<int>(s.downloaded.size());
        s.downloaded.push_back(row);
    }
    return true;
}

// Returns 1 while the request runs, 0 when it finished well and 2 when it failed; the message
// buffer is written only for 2. `scoreAccepted` may be null and is set only by a submission that
// returns 0, so the caller should give it a starting value.
int TQmHiscores::Poll(char* message, int messageLen, char* scoreAccepted)
{
    HiscoreState& s = *mState;
    HiscoreLocalServer& local = s.localServer;
    int status = local.IsLoaded() ? local.getStatus(local.server) : s.http.GetStatus();
    if (status == 0)
        return 1;
    if (status != 1)
    {
        CopyToBuffer(message, messageLen,
                     s.defaultError.Length() > 0 ? s.defaultError : TString(kBuiltInError));
        return 2;
    }
    const char* contents = local.IsLoaded() ? local.getContents(local.server) : s.http.GetContents();
    // The state keeps its own copy, because the raw text is searched again after parsing. Null
    // contents become an empty text.
    s.reply = contents ? contents : "";
    const char* reply = s.reply.CStr();
    switch (s.requestKind)
    {
    case kHiscoreScores:
        if (ParseScores(reply))
            return 0;
        // Both texts replace whatever message the reply left. The raw reply is searched, so the
        // phrase is found in whichever element it stands. The second case fits a request made
        // before any table list came, which RequestScores sends without a table.
        if (s.reply.Find("Missing required parameter: type") >= 0)
            s.message = "Score request failed because game mode is not valid";
        else if (s.categories.empty())
            s.message = "Score request failed because no category information has been received yet";
        CopyToBuffer(message, messageLen, UserText());
        return 2;
    case kHiscoreTables:
        if (ParseTables(reply))
            return 0;
        CopyToBuffer(message, messageLen, UserText());
        return 2;
    case kHiscoreSubmission:
    {
        TXmlNode document;
        ParseReply(document, reply);
        TXmlNode* root = CheckDocument(document);
        if (!root)
        {
            CopyToBuffer(message, messageLen, UserText());
            // The rejected account is forgotten under the same player key that RememberAccount
            // used, so a wrong password is not kept for the next submission.
            if (s.reply.Find("hiscore.error.invalidUsernameOrPassword") >= 0)
            {
                s.accounts.erase(s.player);
                SaveChange();
            }
            return 2;
        }
        // A reply with a "medals" element leaves the score table as it is and reports no accepted
        // score. Without one, the score counts as accepted only if the reply has a "score"
        // element.
        if (!root->FindChild("medals"))
        {
            auto table = s.tables.find(s.submitMode);
            if (table != s.tables.end())
                for (HiscoreRow& row : table->second.rows)
                    if (row.name == s.player)
                        row.submitted = true;
            SaveChange();
            if (scoreAccepted)
                *scoreAccepted = root->FindChild("score") ? 1 : 0;
        }
        else if (scoreAccepted)
            *scoreAccepted = 0;
        auto medals = s.medals.find(s.pendingMedalPlayer);
        // The list may have become shorter while the request ran, so both limits are checked: with
        // three pending and two left, two are marked. The count is cleared afterwards, so polling
        // the same reply again marks no medal added since.
        if (s.pendingMedalCount > 0 && medals != s.medals.end())
            for (size_t i = 0; i < s.pendingMedalCount && i < medals->second.size(); ++i)
                medals->second[i].submitted = true;
        s.pendingMedalCount = 0;
        SaveChange();
        return 0;
    }
    // Also reached before any request was made, when the kind is still -1.
    default:
        return 0;
    }
}
