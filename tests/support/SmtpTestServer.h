#pragma once
// Mail servers on 127.0.0.1 for tests, run by Debian's aiosmtpd in a child
// process, each refusing a line over 998 characters as mail servers do: one with STARTTLS, one with TLS from the first byte, one plain
// (offers AUTH in clear, no STARTTLS), one with STARTTLS that takes no
// message over 4 KiB, a SOCKS 5 relay and a port that accepts and never
// answers. With STARTTLS and the same log-in, servers that go wrong: one
// takes the message and never answers it ("stall"), one answers every
// command kSlowReplyMs late, one offers only AUTH PLAIN, one only CRAM-MD5,
// one no log-in at all,
// one drops the connection early in the message, one refuses every
// recipient with 550, one asks to try every recipient again later (451,
// greylisting), one finds the mailbox full after the message (552 5.2.2),
// one finds the message too big after it (552 5.3.4), one shuts down while
// the recipient is given (421 at RCPT, then closes), one says the same and
// keeps the connection open, answering nothing more; and a port that answers
// the connection with 421 (not taking mail now) and closes it. The certificates come from a CA made for the
// run with the openssl tool; log-in "doctor" / "secret". The child ends
// with the object (and with the test process, whose pipe it reads).
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

struct TMailConfig;

class TSmtpTestServer {
public:
    TSmtpTestServer();
    ~TSmtpTestServer();

    // False with the reason when a tool is missing or a server did not start.
    bool Start(QString *error);

    // One set of servers for a test suite: started by SetUpTestSuite,
    // stopped by TearDownTestSuite; `error` says why it did not start.
    static TSmtpTestServer *StartShared(QString &error);
    static void StopShared();

    int StartTlsPort = 0, ImplicitPort = 0, PlainPort = 0, SocksPort = 0, SilentPort = 0, LimitedPort = 0;
    int StallPort = 0, SlowPort = 0, PlainOnlyPort = 0, NoMethodPort = 0, DropPort = 0, RefusePort = 0,
        NoAuthPort = 0, GreylistPort = 0, BusyPort = 0, FullPort = 0, TooBigPort = 0, ClosingPort = 0,
        ClosingHeldPort = 0;
    static constexpr int kSlowReplyMs = 200;
    QString CaFile; // the CA that signed the servers' certificate

    // Points the mail settings at the STARTTLS server with its log-in and
    // the given sender (other settings stay as they are).
    void UseStartTls(TMailConfig &mail, const QString &senderAddress) const;

    // What the servers saw, in order: {"ev": "auth"|"data"|"socks"|"stall"|"drop"|"held", ...}.
    QList<QJsonObject> Events() const;
    QList<QJsonObject> Events(const QString &kind) const;
    // The message bytes of a "data" event.
    static QByteArray Content(const QJsonObject &event);
    // Its text part as a mail reader (Python's) decodes it, and the charset
    // the part names.
    static QByteArray Text(const QJsonObject &event, QByteArray *charset = nullptr);

private:
    QString Dir;
    QString LogFile;
    QProcess Process;
};
