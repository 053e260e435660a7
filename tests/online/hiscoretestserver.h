// A high-score server for the tests, over the loopback server: it checks that
// every request is a form post to "/go/hiscore", deciphers the score and medal
// documents with the project's cipher, keeps accounts (name and password) and
// answers as a real server would. A scripted reply replaces its answers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loopbackserver.h"

class HiscoreTestServer
{
public:
    struct Received
    {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string document;   // the deciphered "score" or "medals" field
        bool wellFormed = true; // method, path and content type as the protocol wants
    };

    HiscoreTestServer(const std::string& key, bool tls = false);

    std::string Url() const { return mServer.Url("/go/hiscore"); }
    const std::string& CertificateFile() const { return mServer.CertificateFile(); }
    std::vector<Received> Requests();

    // Fields' names of request i, in order.
    std::vector<std::string> FieldNames(size_t i);
    std::string Field(size_t i, const std::string& name);

    // Every later request is answered with this body (or never, when silent).
    void Script(const std::string& body, bool silent = false, int pauseMs = 0);
    void Unscript();

    void AddAccount(const std::string& name, const std::string& password);
    std::string tablesReply = "<?xml version=\"1.0\"?><hiscore><tables><table table=\"t1\" name=\"Story\"/>"
                              "<table table=\"t2\" name=\"Weekly\"/></tables></hiscore>";
    std::string scoresReply;

private:
    LoopbackReply Answer(const LoopbackRequest& request);
    std::string Decipher(const std::string& text);

    std::string mKey;
    std::mutex mMutex;
    std::vector<Received> mReceived;
    std::map<std::string, std::string> mAccounts;
    std::optional<LoopbackReply> mScripted;
    LoopbackServer mServer;
};
