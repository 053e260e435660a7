// Splitting addresses into their parts, as InternetCrackUrlA does.
#include "compat/wininet.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{

// On entry length is the buffer's room including the terminator; on success it becomes the text
// length without it. "http" needs a length of at least 5 and leaves 4. A null buffer means the
// part is not wanted and succeeds.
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
    // A length of 0 means the text runs to its terminator. Otherwise it ends at the length or at
    // an earlier terminator.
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
    std::string host = authority;
    // An unknown scheme has no default port, but an explicit one below still counts.
    INTERNET_PORT port = kind == INTERNET_SCHEME_HTTPS  ? INTERNET_DEFAULT_HTTPS_PORT
                         : kind == INTERNET_SCHEME_HTTP ? INTERNET_DEFAULT_HTTP_PORT
                                                        : INTERNET_INVALID_PORT_NUMBER;
    size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']') == std::string::npos)
    {
        host = authority.substr(0, portColon);
        std::string digits = authority.substr(portColon + 1);
        unsigned long value = 0;
        // The order matters: the digit and length checks keep std::stoul from throwing. 99999
        // passes them and is then refused as above 65535, and 0 is refused too.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            (value = std::stoul(digits)) == 0 || value > 65535)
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
    // The query is split off only for a caller that asked for it: "/a?b=1" becomes "/a" and
    // "?b=1", else it stays whole in the path.
    if (c->lpszExtraInfo && query != std::string::npos)
    {
        extra = path.substr(query);
        path = path.substr(0, query);
    }
    // Copying stops at the first buffer that is too small, so earlier parts may already be
    // written. Scheme kind and port are set only on full success.
    if (!CopyPart(scheme.data(), scheme.size(), c->lpszScheme, c->dwSchemeLength) ||
        !CopyPart(host.data(), host.size(), c->lpszHostName, c->dwHostNameLength) ||
        !CopyPart(path.data(), path.size(), c->lpszUrlPath, c->dwUrlPathLength) ||
        !CopyPart(extra.data(), extra.size(), c->lpszExtraInfo, c->dwExtraInfoLength))
        return FALSE;
    c->nScheme = kind;
    c->nPort = port;
    return TRUE;
}
