/*
 * Runs a real HTTP/1.1 server inside the test program, so that the client talks to true sockets.
 * The constructor binds a loopback port, prepares TLS when asked and starts a thread that accepts
 * connections and gives each its own worker. A worker reads one request, records it, asks the
 * handler for a reply and plays that reply out, delays included. The threads share the request
 * list and the open descriptors under one mutex, and an atomic flag tells them to stop.
 */
#include "loopbackserver.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A connection that may speak TLS.
struct Stream
{
    int fd;
    SSL* ssl = nullptr;

    int Read(char* buffer, int n)
    {
        return ssl ? SSL_read(ssl, buffer, n) : static_cast<int>(recv(fd, buffer, n, 0));
    }
    bool Write(const std::string& data)
    {
        // One send may take just part of the data, so the loop goes on from the first unsent byte.
        // MSG_NOSIGNAL covers the plain branch; SSL_write has no such flag and relies on the
        // constructor having ignored SIGPIPE.
        size_t done = 0;
        while (done < data.size())
        {
            int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                        : static_cast<int>(send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

// Reads up to the blank line, then as many body bytes as Content-Length announces. Returns false
// when the peer closes or a read fails before that, and the caller then sends no reply.
bool ReadRequest(Stream& s, LoopbackRequest& request)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        int n = s.Read(buffer, sizeof buffer);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    std::string head = data.substr(0, headerEnd);
    // The last read may have gone past the blank line, so the start of the body can already be
    // here.
    std::string rest = data.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // The path lies between the first and the last space. In "POST /p HTTP/1.1" a is 4 and b is 7,
    // so the path is the 2 characters from 5.
    size_t a = first.find(' '), b = first.rfind(' ');
    request.method = first.substr(0, a);
    request.path = first.substr(a + 1, b - a - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size())
    {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
            request.headers.emplace_back(Lower(line.substr(0, colon)), value);
        }
        pos = end + 2;
    }
    // A missing header gives an empty string, which atol turns into 0, so no body is awaited.
    size_t length = static_cast<size_t>(atol(request.Header("content-length").c_str()));
    while (rest.size() < length)
    {
        int n = s.Read(buffer, sizeof buffer);
        if (n <= 0)
            return false;
        rest.append(buffer, static_cast<size_t>(n));
    }
    request.body = rest.substr(0, length);
    return true;
}

// A self-signed certificate for 127.0.0.1 and localhost and its key.
bool MakeCertificate(SSL_CTX* ctx, const std::string& certFile, const std::string& host)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert)
        return false;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    std::string names = host.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + host;
    // CA:TRUE and keyCertSign let a client load this same certificate as its authority. The
    // subjectAltName is what a client matches against the host of the address.
    const char* exts[][2] = {{"subjectAltName", names.c_str()},
                             {"basicConstraints", "critical,CA:TRUE"},
                             {"keyUsage", "critical,keyCertSign,digitalSignature"}};
    for (auto& e : exts)
    {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &v3, e[0], e[1]);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    FILE* f = fopen(certFile.c_str(), "wb");
    bool ok = f && PEM_write_X509(f, cert) == 1;
    if (f)
        fclose(f);
    ok = ok && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

std::string LoopbackRequest::Header(const std::string& name) const
{
    // Stored names are already lower case, so lowering the argument makes the lookup ignore case.
    // With duplicates the first one wins.
    for (const auto& h : headers)
        if (h.first == Lower(name))
            return h.second;
    return std::string();
}

LoopbackServer::LoopbackServer(Handler handler, bool tls, const std::string& certHost, bool ipv6)
    : mHandler(std::move(handler)), mTls(tls), mIpv6(ipv6)
{
    // A client that hangs up mid-reply must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    if (ipv6)
    {
        mListen = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof addr;
        // Port 0 from the zeroed address lets the system choose, and getsockname reads the choice
        // back. If a step fails mPort keeps its 0, by which a test knows to skip.
        if (mListen >= 0 && bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            mPort = ntohs(addr.sin6_port);
    }
    else
    {
        mListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
    }
    listen(mListen, 16);
    if (mTls)
    {
        char pattern[] = "/tmp/qmloopbackXXXXXX";
        mFolder = mkdtemp(pattern);
        mCertFile = mFolder + "/ca.pem";
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        MakeCertificate(ctx, mCertFile, certHost);
        mSslContext = ctx;
    }
    // Started last, since Run and Serve use the socket, the handler and the TLS context.
    mThread = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag is set before any waking, so that a thread coming out of poll, recv or a sleep sees
    // it and ends.
    mStopping.store(true);
    shutdown(mListen, SHUT_RDWR);
    close(mListen);
    mThread.join();
    {
        // Shutting down the sockets wakes workers blocked in a read. The lock is dropped before
        // the joins because a worker takes it to remove its descriptor; holding it would deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        for (int fd : mOpen)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : mWorkers)
        t.join();
    if (mSslContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(mSslContext));
    if (!mFolder.empty())
        std::filesystem::remove_all(mFolder);
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return std::string(mTls ? "https" : "http") + (mIpv6 ? "://[::1]:" : "://127.0.0.1:") +
           std::to_string(mPort) + path;
}

std::vector<LoopbackRequest> LoopbackServer::Requests()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void LoopbackServer::Run()
{
    while (!mStopping.load())
    {
        pollfd p{mListen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        int fd = accept(mListen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++mConnections;
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen.push_back(fd);
        mWorkers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackServer::Serve(int fd)
{
    Stream s{fd};
    if (mTls)
    {
        s.ssl = SSL_new(static_cast<SSL_CTX*>(mSslContext));
        SSL_set_fd(s.ssl, fd);
        if (SSL_accept(s.ssl) != 1)
        {
            SSL_free(s.ssl);
            close(fd);
            return;
        }
    }
    LoopbackRequest request;
    if (ReadRequest(s, request))
    {
        {
            // Recorded before the handler runs, so a test can see the request while the reply is
            // still pending. The handler runs without the lock, so calls for several connections
            // may overlap.
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(request);
        }
        LoopbackReply reply = mHandler(request);
        if (reply.silent)
        {
            // Bytes are read and thrown away until the client closes or the destructor shuts the
            // socket down, either of which ends recv.
            char c;
            while (!mStopping.load() && recv(fd, &c, 1, 0) > 0)
            {
            }
        }
        else
        {
            // Content-Length names the whole body even if part or all of it is held back below, so
            // the client can tell a cut reply from a finished one.
            std::string head =
                "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\nContent-Type: text/xml\r\n" +
                "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            if (reply.stallAfterHeaders)
            {
                s.Write(head);
                char c;
                while (!mStopping.load() && recv(fd, &c, 1, 0) > 0)
                {
                }
            }
            else if (reply.pauseMs > 0)
            {
                // An odd length puts the extra byte in the second half: 5 bytes go as 2 and 3. The
                // pause is slept in 10 ms steps so that stopping the server cuts it short.
                size_t half = reply.body.size() / 2;
                s.Write(head + reply.body.substr(0, half));
                for (int waited = 0; waited < reply.pauseMs && !mStopping.load(); waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                s.Write(reply.body.substr(half));
            }
            else
                s.Write(head + reply.body);
        }
    }
    if (s.ssl)
    {
        SSL_shutdown(s.ssl);
        SSL_free(s.ssl);
    }
    // Removal and close share one lock, so the destructor cannot shut down this number after the
    // system has given it to another socket.
    std::lock_guard<std::mutex> lock(mMutex);
    for (size_t i = 0; i < mOpen.size(); ++i)
        if (mOpen[i] == fd)
            mOpen.erase(mOpen.begin() + static_cast<long>(i));
    close(fd);
}

int UnusedLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body)
{
    auto decode = [](const std::string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
        {
            // An escape needs two characters after the sign; a shorter tail such as "%2" is copied
            // as it stands.
            if (s[i] == '%' && i + 2 < s.size())
            {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            else if (s[i] == '+')
                out += ' ';
            else
                out += s[i];
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The test with <= gives a trailing '&' one more, empty field: "a=1&" has size 4 and start
    // becomes 4. An empty body is excluded, or it would yield such a field too.
    while (start <= body.size() && !body.empty())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string field = body.substr(start, end - start);
        size_t eq = field.find('=');
        // Split first and decoded afterwards, so %26 and %3D stay part of a value. Without '=' the
        // whole field is the name and the value is empty.
        fields.emplace_back(decode(field.substr(0, eq)),
                            eq == std::string::npos ? "" : decode(field.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}
