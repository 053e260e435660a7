// Splitting addresses into their parts, as InternetCrackUrlA does.
#include "compat/inet/wininet.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{

// A null buffer means the part is not wanted and succeeds. Otherwise the text needs room for its
// terminating zero: "example.org" has 11 characters, so length must be at least 12 on entry and is
// 11 on return.
bool CopyPart(const char* text, size_t n, LPSTR buffer, DWORD& length)
{
    if (!buffer)
        return true;
    if (n + 1 > length)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    memcpy(buffer, text, n);
    buffer[n] = 0;
    length = static_cast<DWORD>(n);
    return true;
}

} // namespace

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD, LPURL_COMPONENTSA c)
{
    if (!url || !c)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Length 0 stands for zero-terminated text; with any other length, a zero byte before it still
    // ends the address.
    std::string s = urlLength == 0 ? std::string(url) : std::string(url, strnlen(url, urlLength));
    size_t colon = s.find("://");
    if (colon == std::string::npos || colon == 0)
    {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::string scheme = s.substr(0, colon);
    for (char& ch : scheme)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    // An unknown scheme is no error here: it is reported as such, with port 0 unless the address
    // names one.
    INTERNET_SCHEME kind = scheme == "http"    ? INTERNET_SCHEME_HTTP
                           : scheme == "https" ? INTERNET_SCHEME_HTTPS
                                               : INTERNET_SCHEME_UNKNOWN;
    size_t hostStart = colon + 3;
    size_t pathStart = s.find_first_of("/?", hostStart);
    if (pathStart == std::string::npos)
        pathStart = s.size();
    std::string authority = s.substr(hostStart, pathStart - hostStart);
    if (authority.find('@') != std::string::npos || authority.empty())
    {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    INTERNET_PORT port = kind == INTERNET_SCHEME_HTTPS  ? INTERNET_DEFAULT_HTTPS_PORT
                         : kind == INTERNET_SCHEME_HTTP ? INTERNET_DEFAULT_HTTP_PORT
                                                        : INTERNET_INVALID_PORT_NUMBER;
    // An IPv6 literal keeps its brackets in the host, so that the host can go
    // back into an address as it stands; its colons are not a port's.
    std::string host = authority, portText;
    bool hasPort = false;
    if (authority[0] == '[')
    {
        // For "[::1]:8080" close is 4, the host is "[::1]" and the port text starts at 6. The
        // first character outside the address set must be that bracket, which also refuses zone
        // names such as "%eth0".
        size_t close = authority.find(']');
        if (close == std::string::npos || close == 1 ||
            authority.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close)
        {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size())
        {
            if (authority[close + 1] != ':')
            {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return FALSE;
            }
            hasPort = true;
            portText = authority.substr(close + 2);
        }
    }
    else if (authority.find_first_of("[]") != std::string::npos)
    {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    else if (size_t portColon = authority.rfind(':'); portColon != std::string::npos)
    {
        host = authority.substr(0, portColon);
        hasPort = true;
        portText = authority.substr(portColon + 1);
    }
    if (hasPort)
    {
        unsigned long value = 0;
        // The order matters: only one to five digits reach stoul, so it can neither throw nor
        // overflow. "99999" gets that far and fails the range check, while "host:" fails on its
        // empty port text.
        if (portText.empty() || portText.size() > 5 ||
            portText.find_first_not_of("0123456789") != std::string::npos ||
            (value = std::stoul(portText)) == 0 || value > 65535)
        {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        port = static_cast<INTERNET_PORT>(value);
    }
    if (host.empty())
    {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    std::string path = s.substr(pathStart), extra;
    size_t query = path.find('?');
    // The question mark goes with the query: "/a?b=1" becomes "/a" and "?b=1".
    if (c->lpszExtraInfo && query != std::string::npos)
    {
        extra = path.substr(query);
        path = path.substr(0, query);
    }
    // Stops at the first part that does not fit; earlier buffers are then already written, while
    // the scheme number and port are set only once all parts fit.
    if (!CopyPart(scheme.data(), scheme.size(), c->lpszScheme, c->dwSchemeLength) ||
        !CopyPart(host.data(), host.size(), c->lpszHostName, c->dwHostNameLength) ||
        !CopyPart(path.data(), path.size(), c->lpszUrlPath, c->dwUrlPathLength) ||
        !CopyPart(extra.data(), extra.size(), c->lpszExtraInfo, c->dwExtraInfoLength))
        return FALSE;
    c->nScheme = kind;
    c->nPort = port;
    return TRUE;
}
