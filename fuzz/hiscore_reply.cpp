// Feeds arbitrary bytes to the high-score client as a server's reply, through
// the path the game takes: a request is started, the HTTP stand-in answers
// with the bytes instead of the network, and Poll takes the reply in. The
// first byte picks the request (table list, scores, score or medal
// submission); the rest is the reply.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/tplatform.h"
#include "compat/inet/wininet.h"
#include "files/assetindex.h"
#include "online/tqmhiscores.h"

namespace
{

TQmHiscores& Client()
{
    static TQmHiscores* client = []
    {
        TPlatform::SetSetting("encryptionkey", "FuzzKey12345");
        TPlatform::SetSetting("qmgamehandle", "fuzz");
        TPlatform::SetSetting("hiscoreserver", "http://127.0.0.1:9/go/hiscore");
        TPlatform::SetSetting("hiscoreverbose", "1");
        auto* c = new TQmHiscores(false);
        c->SetParameter(1, "ann");
        c->SetParameter(2, "story");
        c->AddLocalScore(100, false, "data");
        c->AddMedal("gold", 1, "");
        return c;
    }();
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TQmHiscores& client = Client();
    compat::test::SetInternetCannedReply(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 3)
    {
    case 0:
        client.RequestCategoryInformation();
        break;
    case 1:
        client.RequestScores(data[0] >> 2);
        break;
    case 2:
        client.Submit("ann", "pw", 1, 3);
        break;
    default:
        client.Submit("ann", "pw", 1, 2);
        break;
    }
    char message[64];
    char accepted = 0;
    while (client.Poll(message, sizeof message, &accepted) == 1)
        std::this_thread::yield();
    char name[16];
    int rank, score;
    for (int i = 0; i < client.GetScoreCount(false); ++i)
        client.GetScore(false, i, &rank, name, sizeof name, nullptr, &score, nullptr, 0);
    for (int i = 0; i < client.GetCategoryCount(); ++i)
        client.GetCategoryName(i, name, sizeof name);
    client.GetPlayerScore(1, &score, &rank, nullptr, 0);
    return 0;
}
