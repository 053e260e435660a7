// A small HTTP/1.1 server for the online tests, on 127.0.0.1 (or ::1) and a port the
// system gives it, optionally speaking TLS with a certificate made at start.
// Each connection carries one request; a handler decides the reply.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct LoopbackRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // names lower-cased
    std::string body;

    std::string Header(const std::string& name) const;
};

struct LoopbackReply
{
    std::string body;
    int status = 200;
    // Never answer (the connection stays open until the server stops).
    bool silent = false;
    // Send the body in two halves with this pause between them (ms).
    int pauseMs = 0;
    // Send the headers (announcing the body's length) and then nothing more
    // until the server stops.
    bool stallAfterHeaders = false;
};

class LoopbackServer
{
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

    // tls: serve https with a new self-signed certificate, whose PEM file
    // CertificateFile() names, for 127.0.0.1 and "localhost" (or for the host
    // name given instead). ipv6: listen on ::1 instead of 127.0.0.1; Port() is
    // 0 when the machine has no IPv6 loopback.
    explicit LoopbackServer(Handler handler, bool tls = false, const std::string& certHost = std::string(),
                            bool ipv6 = false);
    ~LoopbackServer();

    int Port() const { return mPort; }
    std::string Url(const std::string& path) const;
    const std::string& CertificateFile() const { return mCertFile; }
    std::vector<LoopbackRequest> Requests();
    int Connections() const { return mConnections.load(); }

private:
    void Run();
    void Serve(int fd);

    Handler mHandler;
    bool mTls;
    bool mIpv6;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mConnections{0};
    std::thread mThread;
    std::vector<std::thread> mWorkers;
    std::mutex mMutex;
    std::vector<LoopbackRequest> mRequests;
    std::vector<int> mOpen;
    void* mSslContext = nullptr;
    std::string mCertFile;
    std::string mFolder;
};

// A free port on 127.0.0.1 with nothing listening on it (for refused
// connections).
int UnusedLoopbackPort();

// Decodes a form body "a=1&b=2" into its fields in order (%XX and '+').
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body);
