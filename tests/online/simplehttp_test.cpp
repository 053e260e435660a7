/*
 * Tests TSimpleHttp, for the most part against a LoopbackServer in the same process. A test calls
 * BeginRequest, adds fields, calls Send and then polls GetStatus until the request is no longer
 * running; the contents are checked after that. One object may carry several requests in turn, and
 * a new BeginRequest drops what the former one left. The time limit and the certificate authority
 * come from TPlatform settings, which a test writes before the request they are meant for.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hiscorefixture.h"
#include "loopbackserver.h"
#include "compat/system/threadstart.h"
#include "online/tsimplehttp.h"

namespace
{

class SimpleHttpTest : public HiscoreFixture
{
protected:
    // Waits for the request to leave kHttpRunning.
    static int Wait(TSimpleHttp& http, int limitMs = 15000)
    {
        // At the limit the status is returned as it is, so a request that hangs shows up as
        // kHttpRunning in the caller's check and does not block the test run.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (http.GetStatus() == kHttpRunning && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return http.GetStatus();
    }
};

LoopbackReply Echo(const LoopbackRequest& r)
{
    LoopbackReply reply;
    // With a GET the body is empty, so the echoed text ends in the second space.
    reply.body = r.method + " " + r.path + " " + r.body;
    return reply;
}

TEST(HttpUrlEncodeTest, EncodesOnlyTheFixedSet)
{
    EXPECT_STREQ(HttpUrlEncode("a b&c=d/\xE9").CStr(), "a%20b%26c%3Dd%2F\xE9");
    // A percent sign is itself encoded, so text that is already encoded changes again: "%20" would
    // become "%2520". Control characters and bytes from 0x7f up pass unchanged.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {" \"#$%&+,/:;<=>?@", "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40"},
        {"[\\]^`{|}", "%5B%5C%5D%5E%60%7B%7C%7D"},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"\t\n\x7f\x80\xff", "\t\n\x7f\x80\xff"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(HttpUrlEncode(c.in).CStr(), c.out) << c.in;
}

TEST_F(SimpleHttpTest, FieldsGoOntoTheAddressForGetAndIntoTheBodyForPost)
{
    TSimpleHttp http;
    http.BeginRequest("http://127.0.0.1:1/p", false, nullptr);
    http.AddParameter("x", "1");
    http.AddIntParameter("y", 2);
    EXPECT_STREQ(http.GetUrl().CStr(), "http://127.0.0.1:1/p?x=1&y=2");
    EXPECT_EQ(http.GetBody().Length(), 0);

    // The same object is used again, and the query of the first request must be gone from the
    // address. Values are encoded while names go out as given, so "n a" keeps its space.
    http.BeginRequest("http://127.0.0.1:1/p", true, nullptr);
    http.AddParameter("x", "1");
    http.AddIntParameter("y", 2);
    http.AddParameter("n a", "v w");
    EXPECT_STREQ(http.GetUrl().CStr(), "http://127.0.0.1:1/p");
    EXPECT_STREQ(http.GetBody().CStr(), "x=1&y=2&n a=v%20w");
}

TEST_F(SimpleHttpTest, StatusIsFailedBeforeAnySend)
{
    TSimpleHttp http;
    // Failed is also the state of a request not yet sent; the status alone does not tell the two
    // apart.
    EXPECT_EQ(http.GetStatus(), kHttpFailed);
    EXPECT_EQ(http.GetContents(), nullptr);
    http.BeginRequest("http://127.0.0.1:1/", true, nullptr);
    EXPECT_EQ(http.GetStatus(), kHttpFailed);
}

TEST_F(SimpleHttpTest, PostsAFormAndKeepsTheReply)
{
    LoopbackServer server(Echo);
    TSimpleHttp http;
    http.BeginRequest(server.Url("/go/x").c_str(), true, nullptr);
    http.AddParameter("a", "1 2");
    http.AddParameter("b", "&");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    // Echo returns the body undecoded, so the client's escapes are visible: the '&' in a value is
    // sent as %26, which keeps it from splitting the field.
    EXPECT_STREQ(http.GetContents(), "POST /go/x a=1%202&b=%26");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("user-agent"), "qmlib");
}

std::vector<std::string> gRefusals;

// A request the system gives no thread fails at once, sends nothing and
// leaves no worker; the refusal is told once however many requests meet it,
// and the next request after it is given a thread again.
TEST_F(SimpleHttpTest, ARequestWithoutAThreadFailsAtOnce)
{
    gRefusals.clear();
    compat::SetRefusalLog([](const char* line) { gRefusals.push_back(line); });
    LoopbackServer server(Echo);
    TSimpleHttp http;
    // Workers of earlier tests may still be ending, so the count is compared with this one and not
    // with 0.
    const int workers = TSimpleHttp::GetRunningWorkers();
    compat::test::RefuseThreadStarts(EAGAIN, 0, 2);
    for (int i = 0; i < 2; ++i)
    {
        http.BeginRequest(server.Url("/q").c_str(), false, nullptr);
        http.Send(1);
        EXPECT_EQ(http.GetStatus(), kHttpFailed);
        EXPECT_EQ(http.GetContents(), nullptr);
        EXPECT_EQ(TSimpleHttp::GetRunningWorkers(), workers);
    }
    const std::vector<std::string> told = {"No thread could be started for a network request (Resource "
                                           "temporarily unavailable): the request fails"};
    EXPECT_EQ(gRefusals, told);

    http.BeginRequest(server.Url("/q").c_str(), false, nullptr);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFinished);
    EXPECT_EQ(server.Requests().size(), 1u) << "a refused request was sent";
    compat::test::RefuseThreadStarts(0);
    compat::SetRefusalLog(nullptr);
}

TEST_F(SimpleHttpTest, GetsWithTheQueryOnTheAddress)
{
    LoopbackServer server(Echo);
    TSimpleHttp http;
    http.BeginRequest(server.Url("/q").c_str(), false, nullptr);
    http.AddParameter("x", "1");
    http.AddParameter("y", "a/b");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    // The server keeps the query as part of the path and does not decode it, so the '/' in the
    // value shows as %2F.
    EXPECT_STREQ(http.GetContents(), "GET /q?x=1&y=a%2Fb ");
}

TEST_F(SimpleHttpTest, EmptyReplyFinishesWithTheEmptyText)
{
    LoopbackServer server([](const LoopbackRequest&) { return LoopbackReply(); });
    TSimpleHttp http;
    http.BeginRequest(server.Url("/").c_str(), true, nullptr);
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    // A finished empty reply is an empty string, whereas a failed request gives a null pointer.
    ASSERT_NE(http.GetContents(), nullptr);
    EXPECT_STREQ(http.GetContents(), "");
}

TEST_F(SimpleHttpTest, ReplyGoesIntoTheOutputFile)
{
    LoopbackServer server(Echo);
    TSimpleHttp http;
    http.BeginRequest(server.Url("/f").c_str(), false, "user:reply.txt");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    std::ifstream in(UserFile("reply.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "GET /f ");

    // An output name that is refused ends in its own status, distinct from kHttpFailed.
    http.BeginRequest(server.Url("/f").c_str(), false, "::../outside.txt");
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpOutputFailed);
    EXPECT_EQ(http.GetContents(), nullptr);
}

TEST_F(SimpleHttpTest, RefusedConnectionFails)
{
    std::string url = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
    TSimpleHttp http;
    http.BeginRequest(url.c_str(), true, nullptr);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);
    EXPECT_EQ(http.GetContents(), nullptr);

    http.BeginRequest(url.c_str(), false, nullptr);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);
    EXPECT_NE(Log().find("Error creating connection (InternetOpenUrl) 12029"), std::string::npos) << Log();
}

TEST_F(SimpleHttpTest, SilentServerEndsAtTheTimeOut)
{
    TPlatform::SetSetting("httptimeout", "400");
    LoopbackServer server(
        [](const LoopbackRequest&)
        {
            LoopbackReply r;
            r.silent = true;
            return r;
        });
    TSimpleHttp http;
    http.BeginRequest(server.Url("/").c_str(), true, nullptr);
    http.Send(1);
    // Send returns without waiting for the reply. The server stays silent, so the request is still
    // running here and has no contents.
    EXPECT_EQ(http.GetStatus(), kHttpRunning);
    EXPECT_EQ(http.GetContents(), nullptr);
    auto start = std::chrono::steady_clock::now();
    // The wait of 10 s is longer than the 5 s bound below, so a time-out that comes late is caught
    // by that bound.
    EXPECT_EQ(Wait(http, 10000), kHttpFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SimpleHttpTest, ReplyThatStallsAfterItsHeadersFailsAtTheTimeOut)
{
    // The headers promise a body that never comes: the request fails, it
    // does not finish with an empty reply.
    TPlatform::SetSetting("httptimeout", "400");
    LoopbackServer server(
        [](const LoopbackRequest&)
        {
            LoopbackReply r;
            r.body = "<hiscore/>";
            // The server announces 10 bytes and sends none. A reply with Content-Length 0 would
            // finish normally, so the client has to keep the two cases apart.
            r.stallAfterHeaders = true;
            return r;
        });
    for (bool post : {true, false})
    {
        TSimpleHttp http;
        http.BeginRequest(server.Url("/").c_str(), post, nullptr);
        http.Send(1);
        EXPECT_EQ(Wait(http, 10000), kHttpFailed) << post;
        EXPECT_EQ(http.GetContents(), nullptr) << post;
    }
}

TEST_F(SimpleHttpTest, ReachesAnIpv6LiteralWithItsPort)
{
    // The address has its host in brackets, and the client must look for the port after the
    // closing one, not after the first colon.
    LoopbackServer server(Echo, false, std::string(), true);
    if (server.Port() == 0)
        GTEST_SKIP() << "no IPv6 loopback";
    for (bool post : {true, false})
    {
        TSimpleHttp http;
        http.BeginRequest(server.Url("/v6").c_str(), post, nullptr);
        http.AddParameter("k", "v");
        http.Send(1);
        ASSERT_EQ(Wait(http), kHttpFinished) << server.Url("/v6");
        EXPECT_STREQ(http.GetContents(), post ? "POST /v6 k=v" : "GET /v6?k=v ");
    }
}

TEST_F(SimpleHttpTest, OverlongReplyFails)
{
    LoopbackServer server(
        [](const LoopbackRequest&)
        {
            LoopbackReply r;
            // One byte over the limit is the shortest reply that must fail.
            r.body.assign(TSimpleHttp::kMaxReplyBytes + 1, 'x');
            return r;
        });
    TSimpleHttp http;
    http.BeginRequest(server.Url("/").c_str(), true, nullptr);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);
    EXPECT_NE(Log().find("HTTP reply longer than"), std::string::npos);
}

TEST_F(SimpleHttpTest, ReleaseDuringATransferLetsANewRequestStartAtOnce)
{
    LoopbackServer server(
        [](const LoopbackRequest& r)
        {
            LoopbackReply reply;
            // The slow reply goes out as 10000 bytes, a pause of 8000 ms and the other 10000, so
            // the client can be caught in the middle of it.
            reply.body = r.path == "/slow" ? std::string(20000, 's') : "quick";
            reply.pauseMs = r.path == "/slow" ? 8000 : 0;
            return reply;
        });
    TSimpleHttp http;
    http.BeginRequest(server.Url("/slow").c_str(), true, nullptr);
    http.Send(1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The server records a request before it replies, so this extra wait gives the first half time
    // to arrive before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(http.GetStatus(), kHttpRunning);

    auto start = std::chrono::steady_clock::now();
    http.BeginRequest(server.Url("/quick").c_str(), true, nullptr);
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    EXPECT_STREQ(http.GetContents(), "quick");
    // The released worker gave up its transfer instead of waiting out the server.
    while (TSimpleHttp::GetRunningWorkers() > 1 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(6))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 3 s is well under the 8000 ms pause, so the old worker cannot have waited for the second
    // half. The loop above gives up after 6 s, so a worker that hangs fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(SimpleHttpTest, HttpsChecksTheCertificateAgainstTheConfiguredAuthority)
{
    LoopbackServer server(Echo, true);
    TSimpleHttp http;
    http.BeginRequest(server.Url("/s").c_str(), true, nullptr);
    http.AddParameter("k", "v");
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);

    // The certificate is its own issuer, so naming its file as the authority makes the same
    // request succeed. The file exists as long as the server does.
    TPlatform::SetSetting("httpcafile", server.CertificateFile().c_str());
    http.BeginRequest(server.Url("/s").c_str(), true, nullptr);
    http.AddParameter("k", "v");
    http.Send(1);
    ASSERT_EQ(Wait(http), kHttpFinished);
    EXPECT_STREQ(http.GetContents(), "POST /s k=v");
}

TEST_F(SimpleHttpTest, HttpsRefusesACertificateForAnotherHost)
{
    // A trusted certificate that names some other host.
    LoopbackServer server(Echo, true, "other.invalid");
    // With the authority accepted, the name is the one thing left to refuse: the certificate says
    // other.invalid and the address 127.0.0.1. Without this setting the request would fail even if
    // names went unchecked.
    TPlatform::SetSetting("httpcafile", server.CertificateFile().c_str());
    TSimpleHttp http;
    http.BeginRequest(server.Url("/").c_str(), true, nullptr);
    http.Send(1);
    EXPECT_EQ(Wait(http), kHttpFailed);
}

} // namespace
