/*
 * Serves WinINet-style calls with libcurl transfers. A session handle hands copies of its options
 * and agent to connections, a connection hands them on to requests, and each request owns one easy
 * handle inside its own multi handle. Start sets the transfer up and Drive runs it, but only while
 * some call on that request is waiting; libcurl's callbacks then fill the request's buffer, which
 * InternetReadFile empties. Open handles sit in one mutex-guarded table, while the last error and
 * the cancel flag belong to the calling thread.
 */
#include "compat/inet/wininet.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{

// A successful request call does not reset this, so it means something only right after a failure.
thread_local DWORD tLastError = ERROR_SUCCESS;
// Borrowed, not owned: the flag must outlive its use here or be replaced by null first. It stops
// whatever request this thread is driving, whichever handle that is.
thread_local const std::atomic<bool>* tCancelFlag = nullptr;

// Body bytes held per transfer before libcurl is asked to pause it, so a fast
// server cannot make the stand-in buffer more than the reader takes.
const size_t kPendingLimit = 64 * 1024;

struct Options
{
    DWORD connectTimeout = 0;
    DWORD totalTimeout = 0;
    std::string caFile;
    bool direct = false; // no proxy, whatever the environment names
};

enum class Kind
{
    Session,
    Connect,
    Request
};

// One type serves all three kinds. It frees nothing itself, so a request must go through
// FreeRequest, while a session or connection, whose libcurl members stay null, can simply be
// deleted or live on the stack as a carrier for CopyFrom.
struct Handle
{
    explicit Handle(Kind k) : kind(k) {}

    Kind kind;
    Options options;
    std::string agent;
    // Connect handles: where requests go.
    std::string host;
    INTERNET_PORT port = 0;
    // Request handles.
    std::string url;
    std::string verb;
    curl_slist* headers = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::string pending;
    bool paused = false;
    bool headersDone = false;
    bool started = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    int lastStatus = 0;
};

// Process-wide state lives as long as the process: a worker that was let go
// may still close its handles while the program ends.
struct Globals
{
    std::mutex cannedMutex;
    bool canned = false;
    std::string cannedBody;
    std::mutex handlesMutex;
    std::unordered_map<void*, Handle*> handles;
};

Globals& G()
{
    static Globals* globals = new Globals;
    return *globals;
}

// Tells a handle that is not open (6) from one of the wrong kind (12018), such as a session given
// to InternetReadFile. The lock ends with this function, so the returned pointer holds only while
// no other thread closes that request.
Handle* Lookup(HINTERNET h, Kind kind)
{
    std::lock_guard<std::mutex> lock(G().handlesMutex);
    auto it = G().handles.find(h);
    if (it == G().handles.end())
    {
        tLastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (it->second->kind != kind)
    {
        tLastError = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return it->second;
}

// A copy of a session's or connection's options and agent, taken under the
// lock so that the handle may be closed by another thread at any time.
bool CopyFrom(HINTERNET h, Kind kind, Handle& into)
{
    std::lock_guard<std::mutex> lock(G().handlesMutex);
    auto it = G().handles.find(h);
    if (it == G().handles.end() || it->second->kind != kind)
    {
        tLastError = it == G().handles.end() ? ERROR_INVALID_HANDLE : ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return false;
    }
    into.options = it->second->options;
    into.agent = it->second->agent;
    into.host = it->second->host;
    into.port = it->second->port;
    return true;
}

HINTERNET Register(Handle* h)
{
    std::lock_guard<std::mutex> lock(G().handlesMutex);
    G().handles[h] = h;
    return h;
}

// The easy handle leaves the multi handle before either is destroyed, and the header list goes
// after them because libcurl uses it without copying. The null checks let NewRequest call this
// when only one of the two handles could be made.
void FreeRequest(Handle* h)
{
    if (h->multi && h->easy)
        curl_multi_remove_handle(h->multi, h->easy);
    if (h->easy)
        curl_easy_cleanup(h->easy);
    if (h->multi)
        curl_multi_cleanup(h->multi);
    curl_slist_free_all(h->headers);
    delete h;
}

// Codes with no counterpart here come out as an aborted connection. The callback abort maps to the
// code Drive sets itself, so a cancel looks alike whichever of the two notices it.
DWORD ErrorFromCurl(CURLcode code)
{
    switch (code)
    {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// The limit is tested before the append, so the buffer may pass it by one chunk: with 65,000 bytes
// held, 16,000 more are accepted and make 81,000, and the next chunk is refused. libcurl keeps a
// refused chunk and delivers it again after the pause, so nothing is lost.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Handle* h = static_cast<Handle*>(user);
    size_t n = size * count;
    if (h->pending.size() >= kPendingLimit)
    {
        h->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    h->pending.append(data, n);
    return n;
}

// Marks the headers of the final reply (not of a 1xx interim one) as in.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Handle* h = static_cast<Handle*>(user);
    size_t n = size * count;
    // libcurl passes one header line per call without a terminating zero, so the search and the
    // three status digits are kept within n. Twelve bytes are what "HTTP/1.1 200" takes.
    if (n >= 12 && memcmp(data, "HTTP/", 5) == 0)
    {
        const char* blank = static_cast<const char*>(memchr(data, ' ', n));
        h->lastStatus = blank && blank + 4 <= data + n ? atoi(std::string(blank + 1, 3).c_str()) : 0;
    }
    else if ((n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n'))
    {
        // After "HTTP/1.1 100 Continue" the blank line finds 100 and is passed over; the next
        // status line sets, say, 204, and its blank line counts.
        if (h->lastStatus >= 200)
            h->headersDone = true;
    }
    return n;
}

// A non-zero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which catches a cancel
// inside curl_multi_perform, between the checks Drive makes.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return tCancelFlag && tCancelFlag->load() ? 1 : 0;
}

bool Cancelled()
{
    return tCancelFlag && tCancelFlag->load();
}

// Runs the transfer until the condition holds or the transfer ends. False
// when it ended in failure or was cancelled (the last error tells which).
template <typename Ready> bool Drive(Handle* h, Ready ready)
{
    // A transfer that ended well without meeting the condition also returns true; for the readers
    // that means the end of the body, with an empty buffer. Nothing moves between calls to this
    // function, since no other thread runs the transfer.
    while (!ready())
    {
        if (h->done)
            break;
        if (Cancelled())
        {
            tLastError = ERROR_INTERNET_OPERATION_CANCELLED;
            return false;
        }
        // The flag is cleared first because curl_easy_pause may call OnBody at once, and that call
        // may set it again.
        if (h->paused && h->pending.size() < kPendingLimit)
        {
            h->paused = false;
            curl_easy_pause(h->easy, CURLPAUSE_CONT);
        }
        int running = 0;
        curl_multi_perform(h->multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(h->multi, &left))
        {
            if (msg->msg == CURLMSG_DONE)
            {
                h->done = true;
                h->result = msg->data.result;
            }
        }
        if (ready() || h->done)
            break;
        // Returns early on network activity; the 10 ms cap bounds how long a cancel waits to be
        // noticed.
        curl_multi_poll(h->multi, nullptr, 0, 10, nullptr);
    }
    // An error counts even when the condition holds, so a broken transfer is not taken for a
    // complete one.
    if (h->done && h->result != CURLE_OK)
    {
        tLastError = ErrorFromCurl(h->result);
        return false;
    }
    return true;
}

Handle* NewRequest(const Handle& from, const std::string& url, const std::string& verb)
{
    Handle* h = new Handle(Kind::Request);
    h->options = from.options;
    h->agent = from.agent;
    h->url = url;
    h->verb = verb;
    h->easy = curl_easy_init();
    h->multi = curl_multi_init();
    if (!h->easy || !h->multi)
    {
        FreeRequest(h);
        tLastError = ERROR_INTERNET_OUT_OF_HANDLES;
        return nullptr;
    }
    return h;
}

// The request is marked as started before anything can fail, so it can be sent once only, even
// after an error.
bool Start(Handle* h, const void* body, DWORD bodyLength)
{
    if (h->started)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    h->started = true;
    {
        // The canned body is copied under its lock, since another thread may change it. With done
        // set and the result still CURLE_OK, the readers hand out the body and then report its end
        // without touching libcurl.
        std::lock_guard<std::mutex> lock(G().cannedMutex);
        if (G().canned)
        {
            h->pending = G().cannedBody;
            h->headersDone = true;
            h->done = true;
            return true;
        }
    }
    CURL* e = h->easy;
    curl_easy_setopt(e, CURLOPT_URL, h->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!h->options.caFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, h->options.caFile.c_str());
    if (!h->agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, h->agent.c_str());
    if (h->options.direct)
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(h->options.connectTimeout));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(h->options.totalTimeout));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, h);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, h);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    if (h->verb == "POST")
    {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size goes in before the body: COPYPOSTFIELDS copies that many bytes, where without a
        // size it would stop at the first zero byte. Because of the copy, the caller's buffer is
        // not needed once this returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body ? static_cast<const char*>(body) : "");
        // No "Expect: 100-continue" round trip for form bodies.
        h->headers = curl_slist_append(h->headers, "Expect:");
    }
    else if (h->verb == "GET")
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, h->verb.c_str());
    // Set after the last append, since the first append to an empty list changes its head.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h->headers);
    curl_multi_add_handle(h->multi, e);
    return Drive(h, [h] { return h->headersDone; });
}

// Cuts the text at CR and LF: for "A: 1\r\nB: 2" the first cut is at 4, the search from 5 meets
// the LF at once and skips the empty piece, and the text from 6 is the second header. A length of
// 0xFFFFFFFF means zero-terminated text.
bool AddHeaders(Handle* h, const char* headers, DWORD length)
{
    std::string all = length == 0xFFFFFFFFu ? std::string(headers) : std::string(headers, length);
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            h->headers = curl_slist_append(h->headers, all.substr(start, end - start).c_str());
        start = end + 1;
    }
    return true;
}

} // namespace

DWORD GetLastError()
{
    return tLastError;
}

void SetLastError(DWORD error)
{
    tLastError = error;
}

void InternetSetThreadCancelFlag(const std::atomic<bool>* flag)
{
    tCancelFlag = flag;
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR, LPCSTR, DWORD)
{
    // libcurl's global set-up runs once for the process. Its result is kept, so after a failure
    // each later call fails too.
    static std::once_flag once;
    static CURLcode initResult = CURLE_OK;
    std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK)
    {
        tLastError = ERROR_INTERNET_INTERNAL_ERROR;
        return nullptr;
    }
    Handle* h = new Handle(Kind::Session);
    h->agent = agent ? agent : "";
    h->options.direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    return Register(h);
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port, LPCSTR, LPCSTR,
                           DWORD service, DWORD, DWORD_PTR)
{
    // A stack copy, so the session may be closed meanwhile. Options changed on the session later
    // do not reach this connection.
    Handle session{Kind::Session};
    if (!CopyFrom(internet, Kind::Session, session))
        return nullptr;
    if (!serverName || !*serverName || service != INTERNET_SERVICE_HTTP)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    Handle* h = new Handle(Kind::Connect);
    h->options = session.options;
    h->agent = session.agent;
    h->host = serverName;
    h->port = port;
    return Register(h);
}

HINTERNET HttpOpenRequestA(HINTERNET connect, LPCSTR verb, LPCSTR objectName, LPCSTR, LPCSTR, LPCSTR*,
                           DWORD flags, DWORD_PTR)
{
    Handle from{Kind::Connect};
    if (!CopyFrom(connect, Kind::Connect, from))
        return nullptr;
    bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
    INTERNET_PORT port = from.port;
    if (port == INTERNET_INVALID_PORT_NUMBER)
        port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    std::string path = objectName && *objectName ? objectName : "/";
    if (path[0] != '/')
        path = "/" + path;
    // An IPv6 literal goes into the address in brackets, whether or not the
    // caller gave them.
    std::string host = from.host;
    if (host.find(':') != std::string::npos && host[0] != '[')
        host = "[" + host + "]";
    std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
    Handle* h = NewRequest(from, url, verb && *verb ? verb : "GET");
    if (!h)
        return nullptr;
    if (flags & INTERNET_FLAG_PRAGMA_NOCACHE)
        h->headers = curl_slist_append(h->headers, "Pragma: no-cache");
    return Register(h);
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength, DWORD)
{
    Handle* h = Lookup(request, Kind::Request);
    if (!h)
        return FALSE;
    if (!headers || h->started)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return AddHeaders(h, headers, headersLength) ? TRUE : FALSE;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength)
{
    Handle* h = Lookup(request, Kind::Request);
    if (!h)
        return FALSE;
    if (headers && headersLength != 0)
        AddHeaders(h, headers, headersLength);
    return Start(h, optional, optional ? optionalLength : 0) ? TRUE : FALSE;
}

HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD,
                           DWORD_PTR)
{
    Handle session{Kind::Session};
    if (!CopyFrom(internet, Kind::Session, session))
        return nullptr;
    if (!url)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // Used only as a check: with no buffers given, no part is copied out. A user name in the
    // address or a bad port ends here, while an unknown scheme passes and is left to the protocol
    // limit set in Start.
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    if (!InternetCrackUrlA(url, 0, 0, &parts))
        return nullptr;
    Handle* h = NewRequest(session, url, "GET");
    if (!h)
        return nullptr;
    if (headers && headersLength != 0)
        AddHeaders(h, headers, headersLength);
    if (!Start(h, nullptr, 0))
    {
        // Kept across the clean-up so that the caller learns why the start failed. The request is
        // not registered yet, so no table entry has to go.
        DWORD error = tLastError;
        FreeRequest(h);
        tLastError = error;
        return nullptr;
    }
    return Register(h);
}

BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD bytesAvailable, DWORD, DWORD_PTR)
{
    Handle* h = Lookup(file, Kind::Request);
    if (!h)
        return FALSE;
    if (!h->started)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (!Drive(h, [h] { return !h->pending.empty(); }))
        return FALSE;
    if (bytesAvailable)
        *bytesAvailable = static_cast<DWORD>(h->pending.size());
    return TRUE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead)
{
    Handle* h = Lookup(file, Kind::Request);
    if (!h)
        return FALSE;
    if (!bytesRead || (!buffer && bytesToRead != 0) || !h->started)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *bytesRead = 0;
    if (bytesToRead == 0)
        return TRUE;
    // Waits only while the buffer is empty, so a read returns what is there rather than filling
    // the caller's buffer: 10 bytes held and 4096 asked for gives 10. TRUE with 0 bytes read then
    // marks the end of the body.
    if (!Drive(h, [h] { return !h->pending.empty(); }))
        return FALSE;
    size_t n = std::min<size_t>(bytesToRead, h->pending.size());
    memcpy(buffer, h->pending.data(), n);
    h->pending.erase(0, n);
    *bytesRead = static_cast<DWORD>(n);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    Handle* h = nullptr;
    {
        // Taking the entry out under the lock means only one of two racing closers gets the
        // object; it is freed after the lock so that a slow clean-up does not hold up other
        // handles. Requests made from a closed session live on, as they hold copies.
        std::lock_guard<std::mutex> lock(G().handlesMutex);
        auto it = G().handles.find(handle);
        if (it == G().handles.end())
        {
            tLastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
        h = it->second;
        G().handles.erase(it);
    }
    if (h->kind == Kind::Request)
        FreeRequest(h);
    else
        delete h;
    return TRUE;
}

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
    std::lock_guard<std::mutex> lock(G().handlesMutex);
    auto it = G().handles.find(internet);
    if (it == G().handles.end())
    {
        tLastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (!bufferLength)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    Options& o = it->second->options;
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_QM_TOTAL_TIMEOUT)
    {
        if (!buffer || *bufferLength < sizeof(DWORD))
        {
            *bufferLength = sizeof(DWORD);
            tLastError = ERROR_INSUFFICIENT_BUFFER;
            return FALSE;
        }
        DWORD value = option == INTERNET_OPTION_CONNECT_TIMEOUT ? o.connectTimeout : o.totalTimeout;
        memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    if (option == INTERNET_OPTION_QM_CA_FILE)
    {
        // The size asked for counts the terminating zero, the length returned does not: a
        // 7-character path needs 8 bytes and reports 7.
        DWORD need = static_cast<DWORD>(o.caFile.size() + 1);
        if (!buffer || *bufferLength < need)
        {
            *bufferLength = need;
            tLastError = ERROR_INSUFFICIENT_BUFFER;
            return FALSE;
        }
        memcpy(buffer, o.caFile.c_str(), need);
        *bufferLength = need - 1;
        return TRUE;
    }
    tLastError = ERROR_INTERNET_INVALID_OPTION;
    return FALSE;
}

BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    std::lock_guard<std::mutex> lock(G().handlesMutex);
    auto it = G().handles.find(internet);
    if (it == G().handles.end())
    {
        tLastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    Handle* h = it->second;
    // Start has already given the options to libcurl, so a change now would come too late.
    // Sessions and connections are never started and can be changed at any time, for the handles
    // opened from them afterwards.
    if (h->started)
    {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_QM_TOTAL_TIMEOUT)
    {
        if (!buffer || bufferLength < sizeof(DWORD))
        {
            tLastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        DWORD value;
        memcpy(&value, buffer, sizeof value);
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? h->options.connectTimeout : h->options.totalTimeout) =
            value;
        return TRUE;
    }
    if (option == INTERNET_OPTION_QM_CA_FILE)
    {
        // The path may come with or without a terminating zero within bufferLength; a null buffer
        // clears it.
        h->options.caFile = buffer ? std::string(static_cast<const char*>(buffer),
                                                 strnlen(static_cast<const char*>(buffer), bufferLength))
                                   : "";
        return TRUE;
    }
    tLastError = ERROR_INTERNET_INVALID_OPTION;
    return FALSE;
}

// Null, not a zero length, switches the canned reply off, so a reply without a body can be canned
// too. Requests already started keep the body they copied.
void compat::test::SetInternetCannedReply(const char* body, size_t length)
{
    std::lock_guard<std::mutex> lock(G().cannedMutex);
    G().canned = body != nullptr;
    G().cannedBody = body ? std::string(body, length) : std::string();
}
