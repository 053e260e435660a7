/*
 * Sends HTTP GETs and form posts on background threads, one detached worker per request. The owner
 * collects a URL, parameters and an optional output file, then Send copies them into a request
 * object and starts a worker that opens it, reads the reply into memory or the file, and publishes
 * the outcome through an atomic status. The owner polls that status and reads the reply once it is
 * finished. Calls go in the order BeginRequest, parameters, Send. Abandoning a request only sets
 * its released flag; the worker frees the object. The workers share one internet handle, guarded
 * by a mutex.
 */
#include "online/tsimplehttp.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tplatform.h"
#include "base/log.h"
#include "compat/inet/wininet.h"
#include "compat/system/threadstart.h"
#include "files/tfile.h"

// One sent request, owned by its worker thread once started. The owner only
// sets the released flag and, after status kHttpFinished, reads the reply.
class TSimpleHttpRequest
{
public:
    void Release() { mReleased.store(true); }

    std::string mUrl;
    std::string mOutputFile;
    std::string mHeaders;
    std::vector<char> mBody;
    bool mPost = false;
    int mSendFlags = 0;
    DWORD mConnectTimeout = 0;
    DWORD mTotalTimeout = 0;
    std::string mCaFile;

    HINTERNET mInternet = nullptr;
    HINTERNET mConnection = nullptr;
    HINTERNET mRequest = nullptr;

    // Zero-terminated reply text, null when the reply goes to a file. The worker writes it, so the
    // owner may look at it only once mStatus says kHttpFinished.
    char* mReply = nullptr;
    // Allocated bytes, which include room for the terminator; mUsed leaves the terminator out, so
    // mUsed stays below mCapacity.
    size_t mCapacity = 0;
    size_t mUsed = 0;

    std::atomic<bool> mReleased{false};
    std::atomic<int> mStatus{kHttpRunning};
};

namespace
{

// Counts requests from just before their thread starts until their memory is freed, so a finished
// request its owner still holds is counted too.
std::atomic<int> gRunningWorkers{0};

// The process-wide internet handle every request starts from.
std::mutex gInternetMutex;
HINTERNET gInternet = nullptr;

HINTERNET OpenInternet()
{
    return InternetOpenA("qmlib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

HINTERNET SharedInternet()
{
    std::lock_guard<std::mutex> lock(gInternetMutex);
    // A failed open leaves the handle null, so the next caller tries again.
    if (!gInternet)
        gInternet = OpenInternet();
    return gInternet;
}

// After an invalid-handle error: a new shared handle, unless another worker
// has replaced the failed one already.
HINTERNET ReplaceInternet(HINTERNET failed)
{
    std::lock_guard<std::mutex> lock(gInternetMutex);
    // If two workers fail with the same handle, the first swaps it for a new one. The second then
    // finds a different handle here and takes that one, instead of closing what the first has
    // begun to use.
    if (gInternet == failed)
    {
        if (gInternet)
            InternetCloseHandle(gInternet);
        gInternet = OpenInternet();
    }
    return gInternet;
}

void ApplyLimits(TSimpleHttpRequest* r, HINTERNET handle)
{
    InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &r->mConnectTimeout, sizeof(DWORD));
    InternetSetOptionA(handle, INTERNET_OPTION_QM_TOTAL_TIMEOUT, &r->mTotalTimeout, sizeof(DWORD));
    InternetSetOptionA(handle, INTERNET_OPTION_QM_CA_FILE, r->mCaFile.data(),
                       static_cast<DWORD>(r->mCaFile.size()));
}

// Connection and request handles for a form post (or an https GET). False
// with the connection step's error when it could not be made.
bool OpenConnected(TSimpleHttpRequest* r, const char* host, INTERNET_PORT port, const char* path, bool secure)
{
    r->mConnection =
        InternetConnectA(r->mInternet, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!r->mConnection)
        return false;
    DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (secure)
        flags |= INTERNET_FLAG_SECURE;
    r->mRequest = HttpOpenRequestA(r->mConnection, r->mPost ? "POST" : "GET", path, nullptr, nullptr, nullptr,
                                   flags, 0);
    // Only a failed connection returns false. A null mRequest with a true result is not retried or
    // logged; the worker turns it into kHttpFailed.
    if (!r->mRequest)
        return true;
    ApplyLimits(r, r->mRequest);
    const void* body = nullptr;
    DWORD bodyLength = 0;
    if (r->mPost)
    {
        // Headers set by the owner replace the default content type rather than add to it.
        const char* headers =
            r->mHeaders.empty() ? "Content-Type: application/x-www-form-urlencoded" : r->mHeaders.c_str();
        // The length 0xFFFFFFFF tells WinINet that the header text is zero-terminated.
        HttpAddRequestHeadersA(r->mRequest, headers, 0xFFFFFFFFu, HTTP_ADDREQ_FLAG_ADD);
        body = r->mBody.data();
        bodyLength = static_cast<DWORD>(r->mBody.size());
    }
    if (!HttpSendRequestA(r->mRequest, nullptr, 0, const_cast<void*>(body), bodyLength))
    {
        // Closing and clearing the handle makes a failed send look like a request that never
        // opened, which is how the worker recognises failure.
        InternetCloseHandle(r->mRequest);
        r->mRequest = nullptr;
    }
    return true;
}

// Step 2 of the worker: opens the request, retrying once with a new shared
// handle when the old one turned out invalid.
void OpenRequest(TSimpleHttpRequest* r)
{
    char host[260] = {};
    char path[260] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrlA(r->mUrl.c_str(), 0, 0, &parts))
    {
        // Whatever a failed parse left in the buffers is dropped. A plain GET is not affected,
        // since it passes the whole URL on and uses none of these parts.
        host[0] = 0;
        path[0] = 0;
        parts.nPort = INTERNET_INVALID_PORT_NUMBER;
    }
    // The scheme must stand at the very start, in either case; "https:" later in the URL, as in a
    // parameter, does not count.
    bool secure = TString(r->mUrl.c_str()).Find("https:", TString::kNoCase) == 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        DWORD error = ERROR_SUCCESS;
        const char* what;
        if (secure || r->mPost)
        {
            what = secure ? "HTTPS" : "POST";
            INTERNET_PORT port = parts.nPort;
            if (port == INTERNET_INVALID_PORT_NUMBER)
                port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
            if (!OpenConnected(r, host, port, path, secure))
                error = GetLastError();
        }
        else
        {
            what = "InternetOpenUrl";
            {
                // The session's limits are what InternetOpenUrlA's request starts with.
                std::lock_guard<std::mutex> lock(gInternetMutex);
                // Another worker may have replaced and closed this handle meanwhile, so options
                // are set only while it is still the shared one, and the lock keeps it from being
                // closed during the calls. A stale handle goes on to the open below, where an
                // invalid-handle error leads to the retry.
                if (r->mInternet == gInternet)
                    ApplyLimits(r, r->mInternet);
            }
            r->mRequest = InternetOpenUrlA(r->mInternet, r->mUrl.c_str(), nullptr, 0,
                                           (r->mSendFlags & 1) ? INTERNET_FLAG_NO_CACHE_WRITE : 0, 0);
            if (!r->mRequest)
                error = GetLastError();
        }
        if (error == ERROR_SUCCESS)
            return;
        // Only the first attempt is repeated. A second invalid handle is logged like any other
        // error and leaves mRequest null.
        if (error == ERROR_INVALID_HANDLE && attempt == 0)
        {
            r->mInternet = ReplaceInternet(r->mInternet);
            continue;
        }
        WriteLog("Error creating connection (%s) %u", what, error);
        return;
    }
}

// Adds n bytes and keeps the reply zero-terminated; false, with the reply unchanged, when it would
// pass kMaxReplyBytes. The buffer must exist already with a capacity of at least 1, because growth
// works by doubling.
bool AppendReply(TSimpleHttpRequest* r, const char* bytes, size_t n)
{
    if (r->mUsed + n > static_cast<size_t>(TSimpleHttp::kMaxReplyBytes))
    {
        WriteLog("HTTP reply longer than %d bytes refused", TSimpleHttp::kMaxReplyBytes);
        return false;
    }
    if (r->mCapacity < r->mUsed + n + 1)
    {
        size_t capacity = r->mCapacity;
        // The extra byte is for the terminator: 5 bytes added to an empty reply of capacity 1 need
        // 6, so the capacity goes 1, 2, 4, 8.
        while (capacity < r->mUsed + n + 1)
            capacity *= 2;
        char* grown = new char[capacity];
        // One byte more than mUsed is copied to take the terminator along.
        memcpy(grown, r->mReply, r->mUsed + 1);
        delete[] r->mReply;
        r->mReply = grown;
        r->mCapacity = capacity;
    }
    memcpy(r->mReply + r->mUsed, bytes, n);
    r->mUsed += n;
    r->mReply[r->mUsed] = 0;
    return true;
}

// Reads the reply to its end and stores the final status as its last step. Needs an open mRequest.
void Transfer(TSimpleHttpRequest* r)
{
    TFile* output = nullptr;
    if (!r->mOutputFile.empty())
    {
        output = FileOpen(r->mOutputFile.c_str(), kFileWriteBinary);
        if (!output)
        {
            r->mStatus.store(kHttpOutputFailed);
            return;
        }
    }
    else
    {
        // Starting with an empty string lets a reply without a body finish as "", and gives
        // AppendReply the capacity it doubles.
        r->mReply = new char[1];
        r->mReply[0] = 0;
        r->mCapacity = 1;
    }
    const DWORD kChunk = 32768;
    std::vector<char> chunk(kChunk);
    int status = kHttpRunning;
    // A release ends the loop with the status still kHttpRunning; nothing is stored then, as the
    // owner no longer looks.
    while (!r->mReleased.load() && status == kHttpRunning)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DWORD available = 0;
        if (!InternetQueryDataAvailable(r->mRequest, &available, 0, 0))
        {
            status = kHttpFailed;
            break;
        }
        // No bytes available after a successful query means the end of the reply, not a pause in
        // it.
        if (available == 0)
        {
            status = kHttpFinished;
            break;
        }
        // Takes what was announced in pieces of at most 32768 bytes: 70000 available bytes are
        // read as 32768, 32768 and 4464 when each read is filled. A read that gives nothing
        // although bytes were announced counts as a failure.
        while (available > 0 && status == kHttpRunning)
        {
            DWORD got = 0;
            if (!InternetReadFile(r->mRequest, chunk.data(), std::min(available, kChunk), &got) || got == 0)
                status = kHttpFailed;
            else if (output)
            {
                if (FileWrite(output, chunk.data(), static_cast<int>(got)) != static_cast<int>(got))
                    status = kHttpOutputFailed;
            }
            else if (!AppendReply(r, chunk.data(), got))
                status = kHttpFailed;
            available -= std::min(available, got);
        }
    }
    // The file is closed before the status is stored, so an owner that sees kHttpFinished can open
    // it at once.
    if (output)
        FileClose(output);
    if (status != kHttpRunning)
        r->mStatus.store(status);
}

// The worker's whole life: open, transfer, close the handles, wait for the owner, free the
// request.
void HttpRequestThreadProc(TSimpleHttpRequest* r)
{
    InternetSetThreadCancelFlag(&r->mReleased);
    OpenRequest(r);
    if (!r->mRequest)
        r->mStatus.store(kHttpFailed);
    else
        Transfer(r);
    if (r->mRequest)
        InternetCloseHandle(r->mRequest);
    if (r->mConnection)
        InternetCloseHandle(r->mConnection);
    // The thread's cancel flag points into the request, so it is taken back before the request is
    // deleted.
    InternetSetThreadCancelFlag(nullptr);
    // The owner may still be reading the status and the reply, so the request outlives its
    // transfer until released. The flag is checked every 100 ms.
    while (!r->mReleased.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    delete[] r->mReply;
    delete r;
    // Comes last, so a count of zero means that no request memory is left in use.
    gRunningWorkers.fetch_sub(1);
}

bool IsEncoded(unsigned char c)
{
    // strchr also finds the terminator of its string, so a zero byte has to be ruled out first.
    return c != 0 && strchr(" \"#$%&+,/:;<=>?@[\\]^`{|}", c) != nullptr;
}

} // namespace

// Replaces each reserved character by a percent sign and its two hex digits: '&' is 0x26 and
// becomes "%26", a space becomes "%20". Null gives an empty string.
TString HttpUrlEncode(const char* value)
{
    static const char kHex[] = "0123456789ABCDEF";
    TString out;
    if (!value)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p)
    {
        if (IsEncoded(*p))
        {
            char code[3] = {'%', kHex[*p >> 4], kHex[*p & 15]};
            out.Append(code, 3);
        }
        else
            out += static_cast<char>(*p);
    }
    return out;
}

TSimpleHttp::TSimpleHttp() = default;

TSimpleHttp::~TSimpleHttp()
{
    ReleaseRequest();
}

void TSimpleHttp::ReleaseRequest()
{
    if (mRequest)
        mRequest->Release();
    // Once released, the worker may delete the request at any moment, so the pointer must not be
    // used again. Text obtained from GetContents ends with it.
    mRequest = nullptr;
}

void TSimpleHttp::BeginRequest(const char* url, bool post, const char* outputFile)
{
    SharedInternet();
    ReleaseRequest();
    mUrl = url ? url : "";
    mPost = post;
    mOutputFile = outputFile ? outputFile : "";
    mBody = TString();
    mHeaders = TString();
    mFirstParameter = true;
}

// Appends to the body of a post or to the URL of a GET, where the fields a=1 and b=2 give
// "?a=1&b=2". Only the value is encoded; the name goes in as it is.
void TSimpleHttp::AddParameter(const char* name, const char* value)
{
    TString field = TString(name ? name : "") + "=" + HttpUrlEncode(value);
    if (mPost)
    {
        if (!mFirstParameter)
            mBody += '&';
        mBody += field;
    }
    else
    {
        mUrl += mFirstParameter ? '?' : '&';
        mUrl += field;
    }
    mFirstParameter = false;
}

void TSimpleHttp::AddIntParameter(const char* name, int value)
{
    AddParameter(name, TString::Format("%d", value).CStr());
}

void TSimpleHttp::Send(int flags)
{
    ReleaseRequest();
    // The worker gets its own copies of everything, so the owner may change its strings or start
    // another request while this one runs.
    TSimpleHttpRequest* r = new TSimpleHttpRequest;
    r->mUrl = mUrl.CStr();
    r->mOutputFile = mOutputFile.CStr();
    r->mHeaders = mHeaders.CStr();
    r->mBody.assign(mBody.CStr(), mBody.CStr() + mBody.Length());
    r->mPost = mPost;
    r->mSendFlags = flags;
    r->mInternet = SharedInternet();
    int connect = TPlatform::GetSetting("httpconnecttimeout").ToInt();
    int total = TPlatform::GetSetting("httptimeout").ToInt();
    // A setting that is missing, zero or negative falls back to the default.
    r->mConnectTimeout = static_cast<DWORD>(connect > 0 ? connect : kDefaultConnectTimeoutMs);
    r->mTotalTimeout = static_cast<DWORD>(total > 0 ? total : kDefaultTotalTimeoutMs);
    r->mCaFile = TPlatform::GetSetting("httpcafile").CStr();
    // Counted before the thread starts, as a quick worker could otherwise subtract itself first.
    gRunningWorkers.fetch_add(1);
    // A request the system gives no thread to fails at once; the next one
    // asks again, as a process limit may have room by then.
    if (!compat::StartDetachedThread("a network request", "the request fails",
                                     [r] { HttpRequestThreadProc(r); }))
    {
        gRunningWorkers.fetch_sub(1);
        delete r;
        return;
    }
    // Set only once the thread runs. After a failed start it stays null, which GetStatus reports
    // as kHttpFailed.
    mRequest = r;
}

int TSimpleHttp::GetStatus() const
{
    return mRequest ? mRequest->mStatus.load() : kHttpFailed;
}

const char* TSimpleHttp::GetContents() const
{
    if (!mRequest || mRequest->mStatus.load() != kHttpFinished)
        return nullptr;
    // A reply written to a file has no text in memory and gives "", so null always means not
    // finished. The pointer is valid until the request is released by BeginRequest, Send or the
    // destructor.
    return mRequest->mReply ? mRequest->mReply : "";
}

int TSimpleHttp::GetRunningWorkers()
{
    return gRunningWorkers.load();
}
