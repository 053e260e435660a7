// The WinINet subset the HTTP client calls, implemented over libcurl. Handles,
// flags, option numbers and error codes keep their Windows values because the
// client logs and compares them. Each request handle owns one libcurl transfer
// that the calling thread drives: HttpSendRequestA returns once the reply's
// headers are in, InternetQueryDataAvailable and InternetReadFile wait for the
// body as it arrives. Certificate chains and host names are always checked
// (the flags that would switch the checks off are accepted and have no
// effect); only http and https are spoken and redirects are not followed.
#pragma once

#include <atomic>
#include <cstddef>

#include "compat/window/windows.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

// ---- Errors ----------------------------------------------------------------------

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// The last error of the calling thread, as the calls below set it.
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Opening -----------------------------------------------------------------------

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0; // the proxy the environment names, if any
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;

constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connect, LPCSTR verb, LPCSTR objectName, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength, DWORD modifiers);
// Sends the request and waits for the reply's headers (any HTTP status).
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// Opens an http or https address with a GET request and waits for its headers.
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);
BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD bytesAvailable, DWORD flags, DWORD_PTR context);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
BOOL InternetCloseHandle(HINTERNET handle);

// ---- Addresses ------------------------------------------------------------------------

typedef int INTERNET_SCHEME;
constexpr INTERNET_SCHEME INTERNET_SCHEME_UNKNOWN = -1;
constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 1;
constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 4;

typedef struct
{
    DWORD dwStructSize;
    LPSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPSTR lpszUserName;
    DWORD dwUserNameLength;
    LPSTR lpszPassword;
    DWORD dwPasswordLength;
    LPSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
} URL_COMPONENTSA, *LPURL_COMPONENTSA;

// Splits an address "scheme://host[:port]/path[?query]" into the parts whose
// buffers are given (a part's length is its buffer size on entry and its text
// length on return). Without an extra-info buffer the query stays in the path.
// The port is the scheme's default when the address names none.
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA components);

// ---- Options ---------------------------------------------------------------------------

// Milliseconds, a DWORD; set on the session or on a request before it is sent.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
// This stand-in's own: the longest a whole transfer may take (ms, a DWORD; 0
// for no limit), and a file of further certificate authorities to trust for
// https (a zero-terminated path; the system's authorities stay trusted).
constexpr DWORD INTERNET_OPTION_QM_TOTAL_TIMEOUT = 0x7F000001;
constexpr DWORD INTERNET_OPTION_QM_CA_FILE = 0x7F000002;

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength);
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);

// While the flag is set, the calling thread's waiting calls above give up with
// ERROR_INTERNET_OPERATION_CANCELLED, so a worker whose owner no longer wants
// its reply ends soon. Null (the default) never cancels.
void InternetSetThreadCancelFlag(const std::atomic<bool>* flag);

namespace compat::test
{
// While set, every request started answers with this body at once and
// nothing goes over the network (for the fuzz targets of reply readers).
// Null switches it off.
void SetInternetCannedReply(const char* body, size_t length);
} // namespace compat::test
