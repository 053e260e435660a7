// TSimpleHttp: the engine's minimal HTTP client. An owner composes one request
// at a time (address, method, form fields), sends it and polls its status
// from the main thread; each sent request runs on a worker thread of its own,
// which keeps the reply until the owner lets the request go.
//
// Limits the worker keeps: connect and total time-outs (settings
// "httpconnecttimeout" and "httptimeout", in ms, read when a request is sent),
// a reply of at most kMaxReplyBytes, and https with the certificate chain and
// host name checked (the setting "httpcafile" may name a further authority).
#pragma once

#include <atomic>

#include "base/tstring.h"

// Request status.
enum
{
    kHttpRunning = 0,
    kHttpFinished = 1,
    kHttpFailed = 2,
    kHttpOutputFailed = 3
};

class TSimpleHttpRequest;

class TSimpleHttp
{
public:
    TSimpleHttp();
    virtual ~TSimpleHttp();
    TSimpleHttp(const TSimpleHttp&) = delete;
    TSimpleHttp& operator=(const TSimpleHttp&) = delete;

    // Starts composing: releases the current request, keeps the address, the
    // method and the logical name of a file for the reply (null: in memory).
    void BeginRequest(const char* url, bool post, const char* outputFile);
    // A form field: into the body for POST, onto the address for GET. The
    // value is URL-encoded, the name is not.
    void AddParameter(const char* name, const char* value);
    void AddIntParameter(const char* name, int value);
    // Hands a copy of the request to a new worker (flags: bit 0 no cache
    // write for GET, bit 1 is accepted and ignored: host names are always
    // checked) and keeps it as the current request. Where the system gives
    // the worker no thread there is no current request: the status is
    // kHttpFailed at once.
    void Send(int flags);

    // The current request's status; kHttpFailed when there is none.
    int GetStatus() const;
    // The reply when the status is kHttpFinished, else null; valid until the
    // request is released.
    const char* GetContents() const;

    // The address and body as composed so far.
    const TString& GetUrl() const { return mUrl; }
    const TString& GetBody() const { return mBody; }

    // Workers not yet ended (finished and released requests end on their own).
    static int GetRunningWorkers();

    // The largest reply a worker keeps; a longer one fails the request.
    static const int kMaxReplyBytes = 1 << 20;
    // Time-outs when the settings name none.
    static const int kDefaultConnectTimeoutMs = 10000;
    static const int kDefaultTotalTimeoutMs = 30000;

private:
    void ReleaseRequest();

    TString mUrl;
    TString mOutputFile;
    TString mBody;
    TString mHeaders;
    bool mFirstParameter = true;
    bool mPost = false;
    TSimpleHttpRequest* mRequest = nullptr;
};

// The form encoding of a value: space, '"', '#', '$', '%', '&', '+', ',', '/',
// ':', ';', '<', '=', '>', '?', '@', '[', '\\', ']', '^', '`', '{', '|' and '}'
// become "%XX" (upper-case hex); every other byte is copied as it is.
TString HttpUrlEncode(const char* value);
