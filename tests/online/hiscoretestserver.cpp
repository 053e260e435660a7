/*
 * Plays the server's side of the high-score protocol for tests. Each request reaches Answer, which
 * decodes the form, deciphers its document, records both and picks a reply: the scripted one if
 * set, otherwise one chosen by the "action" field. The request handler and the test's own calls
 * share the records, accounts and script, so these are used under mMutex.
 */
#include "hiscoretestserver.h"

#include <vector>

#include "data/cipher.h"
#include "data/xml.h"

// The handler uses the other members through this. mServer is declared last in the class, so it
// starts after they exist and is destroyed before them.
HiscoreTestServer::HiscoreTestServer(const std::string& key, bool tls)
    : mKey(key), mServer([this](const LoopbackRequest& r) { return Answer(r); }, tls)
{
}

// Returns a copy, so a caller can walk it without the lock while more requests arrive.
std::vector<HiscoreTestServer::Received> HiscoreTestServer::Requests()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

std::vector<std::string> HiscoreTestServer::FieldNames(size_t i)
{
    std::vector<std::string> names;
    auto all = Requests();
    if (i < all.size())
        for (const auto& f : all[i].fields)
            names.push_back(f.first);
    return names;
}

// Gives the first field of that name; "<missing>" tells an absent field or request from an empty
// value.
std::string HiscoreTestServer::Field(size_t i, const std::string& name)
{
    auto all = Requests();
    if (i < all.size())
        for (const auto& f : all[i].fields)
            if (f.first == name)
                return f.second;
    return "<missing>";
}

void HiscoreTestServer::Script(const std::string& body, bool silent, int pauseMs)
{
    std::lock_guard<std::mutex> lock(mMutex);
    LoopbackReply reply;
    reply.body = body;
    reply.silent = silent;
    reply.pauseMs = pauseMs;
    mScripted = reply;
}

void HiscoreTestServer::Unscript()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mScripted.reset();
}

void HiscoreTestServer::AddAccount(const std::string& name, const std::string& password)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAccounts[name] = password;
}

std::string HiscoreTestServer::Decipher(const std::string& text)
{
    TCipher cipher(TString(mKey.c_str()));
    // The first call has no output buffer and only yields the size; the second fills a buffer of
    // that size. A size of zero or less gives an empty text.
    int size = cipher.Decrypt(text.data(), static_cast<int>(text.size()), nullptr, 0, true);
    if (size <= 0)
        return std::string();
    std::vector<char> out(static_cast<size_t>(size));
    cipher.Decrypt(text.data(), static_cast<int>(text.size()), out.data(), size, true);
    return std::string(out.data(), out.size());
}

LoopbackReply HiscoreTestServer::Answer(const LoopbackRequest& request)
{
    Received seen;
    seen.fields = DecodeForm(request.body);
    seen.wellFormed = request.method == "POST" && request.path == "/go/hiscore" &&
                      request.Header("content-type") == "application/x-www-form-urlencoded";
    std::string action;
    for (const auto& f : seen.fields)
    {
        if (f.first == "action")
            action = f.second;
        if (f.first == "score" || f.first == "medals")
            seen.document = Decipher(f.second);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Recorded before any reply is chosen, so malformed and scripted requests can be inspected
    // too.
    mReceived.push_back(seen);
    if (mScripted)
        return *mScripted;
    LoopbackReply reply;
    if (!seen.wellFormed)
    {
        reply.status = 400;
        reply.body = "<hiscore><protocolError>malformed request</protocolError></hiscore>";
    }
    else if (action == "tables")
        reply.body = tablesReply;
    else if (action == "get")
        reply.body = scoresReply;
    else if (action == "submit" || action == "medals")
    {
        TXmlNode document;
        document.ParseString(seen.document.c_str(), static_cast<int>(seen.document.size()));
        TXmlNode* root = document.FindChild(action == "submit" ? "score" : "medals");
        std::string name = root ? root->GetAttribute("name").CStr() : "";
        bool quoted = false;
        std::string password = root ? root->GetAttribute("password", &quoted).CStr() : "";
        // Refusal needs a nonempty password, a known name and a different stored password.
        auto account = mAccounts.find(name);
        if (!root)
            reply.body = "<hiscore><protocolError>unreadable document</protocolError></hiscore>";
        else if (!password.empty() && account != mAccounts.end() && account->second != password)
            reply.body = "<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>";
        else
        {
            // The first password sent for an unknown name creates its account: after "ann" with
            // "x", "ann" with "y" is refused.
            if (!password.empty())
                mAccounts[name] = password;
            reply.body = action == "submit" ? "<hiscore><score/></hiscore>" : "<hiscore><medals/></hiscore>";
        }
    }
    else
        reply.body = "<hiscore><protocolError>Missing required parameter: action</protocolError></hiscore>";
    return reply;
}
