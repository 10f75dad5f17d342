#pragma once
// One message to an SMTP server over libcurl (OpenSSL). GUI-free and
// blocking: callers run it on a worker thread. The server's certificate and
// host name are always checked; a CA bundle may replace the system's.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace SmtpTransport {

enum class TTls {
    StartTlsIfOffered, // plain only when the server offers no STARTTLS
    StartTlsRequired,  // the connect fails when the server offers none
    Implicit,          // TLS from the first byte
};

enum class TProxy { None, Socks4, Socks4a, Socks5 };

struct TSettings {
    QString Host;
    int Port = 25;
    TTls Tls = TTls::StartTlsRequired;
    bool Authentication = false; // AUTH LOGIN when offered, else AUTH PLAIN
    QString Login;
    QString Password;
    TProxy Proxy = TProxy::None;
    QString ProxyHost;
    int ProxyPort = 1080;
    bool ProxyAuthentication = false;
    QString ProxyLogin;
    QString ProxyPassword;
    QString CaFile; // empty: the system's trusted certificates
    // Until the connection stands: the names' look-up, TCP, the proxy and TLS
    // from the first byte.
    int ConnectTimeoutMs = 30000;
    // Each later wait on the server on its own (a reply, or the server taking
    // in the message): a slow server that keeps answering is never cut off.
    int ReplyTimeoutMs = 120000;
};

enum class TStep { None, Connect, Send };

struct TResult {
    TStep FailedStep = TStep::None; // None: the message went
    QString Error;                  // the cause in Russian, then the server's own reply when it refused
    bool Ok() const { return FailedStep == TStep::None; }
};

// Ends a running Send from another thread: at once while it waits on the
// server (its sockets are shut down), else at the transport's next look.
class TCancel {
public:
    TCancel() = default;
    TCancel(const TCancel &) = delete;
    TCancel &operator=(const TCancel &) = delete;

    void Cancel();
    bool IsCancelled() const { return Flag.load(); }

private:
    friend struct TSocketHooks;
    std::atomic<bool> Flag{false};
    std::mutex Mutex;
    std::vector<int> Sockets; // open sockets of the send, guarded by Mutex
};

// Envelope sender and recipients are plain addr-specs, apart from the
// message text (which must already use CR LF). `onSending` runs on the
// calling thread once the connection stands and the first AUTH or MAIL
// command goes out.
TResult Send(const TSettings &settings, const QString &from, const QStringList &recipients, const QByteArray &message,
             const std::function<void()> &onSending = {}, TCancel *cancel = nullptr);

// A host name, IPv4 or bracket-less IPv6 literal: nothing that could change
// what the URL built from it means.
bool IsValidHostName(const QString &host);

} // namespace SmtpTransport
