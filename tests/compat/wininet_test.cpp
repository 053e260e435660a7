/*
 * Exercises the WinINet-style calls through their public interface: taking URLs apart, then the
 * errors given for handles that are closed or of the wrong kind. Cracking is driven by a table of
 * URLs, with a separate test for buffer capacity and for where the query ends up. A failing call
 * is judged by its return value first and by GetLastError straight after, before another call can
 * replace that error. No request is sent in these tests.
 */
#include <string>

#include <gtest/gtest.h>

#include "compat/inet/wininet.h"

namespace
{

TEST(WinInetTest, CrackUrlSplitsAddresses)
{
    const struct
    {
        const char* url;
        bool ok;
        INTERNET_SCHEME scheme;
        const char* host;
        INTERNET_PORT port;
        const char* path;
        DWORD error;
    } cases[] = {
        {"http://scores.example/go/hiscore", true, INTERNET_SCHEME_HTTP, "scores.example", 80, "/go/hiscore",
         0},
        {"https://127.0.0.1:8443/a?b=c", true, INTERNET_SCHEME_HTTPS, "127.0.0.1", 8443, "/a?b=c", 0},
        {"HTTP://h", true, INTERNET_SCHEME_HTTP, "h", 80, "", 0},
        {"gopher://h/x", true, INTERNET_SCHEME_UNKNOWN, "h", 0, "/x", 0},
        {"no scheme", false, 0, "", 0, "", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http://", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://h:0/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://h:65536/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://h:8x/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://user@h/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        // IPv6 literals keep their brackets; the colons inside are not a port's.
        {"http://[::1]:18950/go/hiscore", true, INTERNET_SCHEME_HTTP, "[::1]", 18950, "/go/hiscore", 0},
        {"https://[2001:db8::7]/x", true, INTERNET_SCHEME_HTTPS, "[2001:db8::7]", 443, "/x", 0},
        {"http://[::ffff:127.0.0.1]:81?q", true, INTERNET_SCHEME_HTTP, "[::ffff:127.0.0.1]", 81, "?q", 0},
        {"http://[::1]:/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://[::1]x/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://[::1/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://[]:80/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://[h@x]/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
        {"http://h]:80/", false, 0, "", 0, "", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases)
    {
        // Fresh zeroed buffers for each row keep one URL's text from passing as the next one's
        // result.
        char host[260] = {}, path[260] = {};
        URL_COMPONENTSA parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        // The length fields work both ways: they carry the buffer's capacity in and the text's
        // length out, which for "[::1]" is 5, brackets included.
        parts.dwHostNameLength = sizeof host;
        // No extra-info buffer is offered here, so the query stays attached to the path, as in
        // "/a?b=c".
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = sizeof path;
        BOOL ok = InternetCrackUrlA(c.url, 0, 0, &parts);
        EXPECT_EQ(ok != FALSE, c.ok) << c.url;
        if (!c.ok)
        {
            EXPECT_EQ(GetLastError(), c.error) << c.url;
            continue;
        }
        EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(parts.nPort, c.port) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
        EXPECT_EQ(parts.dwHostNameLength, strlen(c.host)) << c.url;
    }
}

TEST(WinInetTest, CrackUrlRefusesASmallBufferAndSplitsOffTheQueryWhenAsked)
{
    // 300 characters cannot fit the 260-byte host buffer, so the call must fail rather than cut
    // the name short.
    std::string longHost(300, 'h');
    char host[260], path[260], extra[260];
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    EXPECT_FALSE(InternetCrackUrlA(("http://" + longHost + "/").c_str(), 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // The capacity is set again because the refused call may have changed this in-out field.
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    ASSERT_TRUE(InternetCrackUrlA("http://h/p?q=1", 0, 0, &parts));
    EXPECT_STREQ(path, "/p");
    EXPECT_STREQ(extra, "?q=1");
}

TEST(WinInetTest, ClosedAndWrongHandlesAreRefused)
{
    HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    DWORD value = 1234, got = 0, size = sizeof got;
    EXPECT_TRUE(InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value));
    EXPECT_TRUE(InternetQueryOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &got, &size));
    EXPECT_EQ(got, 1234u);
    EXPECT_FALSE(InternetSetOptionA(session, 31, &value, sizeof value));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
    // The session is open, but a request needs a connection handle, so the error is about the
    // handle's type and not its validity.
    EXPECT_EQ(HttpOpenRequestA(session, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(session));
    // From here the closed handle's old value is reused; each call must recognise it as dead,
    // including a second close.
    EXPECT_EQ(InternetConnectA(session, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(InternetCloseHandle(session));
    EXPECT_EQ(InternetOpenUrlA(session, "http://h/", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
