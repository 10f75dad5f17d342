/*
 * Runs a set of small mail servers for tests in one Python child process and reads back what they
 * saw. Start has openssl make a CA and a server certificate, writes the embedded script, launches
 * it and waits for one JSON line that maps server names to ports. From then on the script appends
 * a JSON object per event to a log file, which Events reads afresh at each call. The ports stay 0
 * until that first line is read, so Start must succeed before a port or UseStartTls is of use.
 * Closing the child's stdin ends it.
 */
#include "SmtpTestServer.h"

#include "TestPaths.h"
#include "Common/ConfigFileFormat.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// Binding port 0 lets the system pick free ports, so runs side by side do not collide. The ports
// are printed after the last server listens, which makes that line the sign that all of them
// accept connections. The log is line buffered, and Handler emits its "data" event before it
// answers 250: a client that has the reply finds the event already in the file. The raw string
// leaves \n and \x05 for Python to interpret.
const char kScript[] = R"PY(import asyncio, base64, email, json, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# Mail servers refuse a line longer than 998 characters and its CR LF
# ("500 Line too long"); the module's own limit lets one more through.
SMTP.line_length_limit = 1000

log_path, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
SLOW_DELAY = float(sys.argv[4])
log = open(log_path, "a", buffering=1)

def emit(**event):
    log.write(json.dumps(event) + "\n")

def is_tls(server):
    return server._tls_protocol is not None or server.transport.get_extra_info("ssl_object") is not None

def text_part(content):
    # The first text part as a mail reader decodes it (its transfer
    # encoding undone), and the charset it names.
    for part in email.message_from_bytes(content).walk():
        if part.get_content_type() == "text/plain":
            return part.get_payload(decode=True) or b"", part.get_content_charset() or ""
    return b"", ""

class Handler:
    def __init__(self, name):
        self.name = name
    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content or envelope.content
        text, charset = text_part(content)
        emit(ev="data", server=self.name, tls=is_tls(server), mail_from=envelope.mail_from,
             rcpt=list(envelope.rcpt_tos), content=base64.b64encode(content).decode(),
             text=base64.b64encode(text).decode(), charset=charset)
        return "250 OK"

class Stalling(Handler):
    # Takes the whole message in and never answers it.
    async def handle_DATA(self, server, session, envelope):
        emit(ev="stall", server=self.name)
        await asyncio.Event().wait()  # until the client goes
        return "250 OK"

class Refusing(Handler):
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address

class Full(Handler):
    # Takes the whole message, then finds the recipient's mailbox full.
    async def handle_DATA(self, server, session, envelope):
        return "552 5.2.2 <%s>: Mailbox full" % envelope.rcpt_tos[0]

class TooBig(Handler):
    # Takes the whole message, then finds it over the system's limit.
    async def handle_DATA(self, server, session, envelope):
        return "552 5.3.4 Message too big for system"

class Greylisting(Handler):
    # Asks every new sender to come back later, as greylisting servers do.
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        return "451 4.7.1 <%s>: Recipient address rejected: Greylisted, try again later" % address

class CramOnly(Handler):
    # The one log-in method this server offers, and none the client speaks.
    async def auth_CRAM__MD5(self, server, args):
        emit(ev="auth", server=self.name, tls=is_tls(server), mechanism="CRAM-MD5", ok=False)
        return AuthResult(success=False, handled=False)

class Slow(SMTP):
    # Every reply, the greeting included, comes SLOW_DELAY seconds late (the
    # lines of a reply then follow at once).
    in_reply = False
    async def push(self, status):
        line = status if isinstance(status, str) else status.decode()
        if not self.in_reply:
            await asyncio.sleep(SLOW_DELAY)
        self.in_reply = len(line) > 3 and line[3] == "-"
        await super().push(status)

class NoAuth(SMTP):
    # Offers no log-in at all: the AUTH line is left out of every EHLO reply.
    async def push(self, status):
        line = status if isinstance(status, str) else status.decode()
        if not line.startswith("250-AUTH"):
            await super().push(status)

class Dropping(SMTP):
    # Takes the first part of the message, then drops the connection.
    async def smtp_DATA(self, arg):
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await self._reader.read(2048)
        emit(ev="drop", server="drop")
        self.transport.abort()

class Closing(SMTP):
    # Shuts down while the recipient is given: 421 and the connection closed.
    async def smtp_RCPT(self, arg):
        await self.push("421 4.3.2 mail.test Service shutting down")
        self.transport.close()

class ClosingHeld(SMTP):
    # Says it shuts down while the recipient is given (421), then keeps the
    # connection open and answers nothing more, QUIT included.
    async def smtp_RCPT(self, arg):
        await self.push("421 4.3.2 mail.test Service shutting down")
        emit(ev="held", server="closingheld")
        await asyncio.Event().wait()  # until the client goes

def authenticator(name):
    def check(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == b"doctor" and data.password == b"secret"
        emit(ev="auth", server=name, tls=is_tls(server), mechanism=mechanism, ok=ok)
        # handled=False: aiosmtpd answers a refused log-in with 535 itself
        # (by default it leaves the client waiting for an answer).
        return AuthResult(success=ok, handled=False)
    return check

def context():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx

async def socks5(reader, writer):
    try:
        head = await reader.readexactly(2)
        await reader.readexactly(head[1])
        writer.write(b"\x05\x00")
        req = await reader.readexactly(4)
        if req[3] == 1:
            host = ".".join(str(b) for b in await reader.readexactly(4))
        elif req[3] == 3:
            n = (await reader.readexactly(1))[0]
            host = (await reader.readexactly(n)).decode()
        else:
            writer.close(); return
        port = int.from_bytes(await reader.readexactly(2), "big")
        emit(ev="socks", host=host, port=port)
        r2, w2 = await asyncio.open_connection(host, port)
        writer.write(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
        async def pipe(a, b):
            try:
                while data := await a.read(65536):
                    b.write(data); await b.drain()
            finally:
                b.close()
        await asyncio.gather(pipe(reader, w2), pipe(r2, writer))
    except Exception:
        writer.close()

async def silent(reader, writer):
    await asyncio.sleep(3600)

async def busy(reader, writer):
    # Not taking mail now: the greeting itself is the refusal.
    writer.write(b"421 4.3.2 mail.test Service not available, try again later\r\n")
    await writer.drain()
    writer.close()

async def main():
    loop = asyncio.get_running_loop()
    ports = {}
    def smtp(name, cls=SMTP, handler=Handler, **kw):
        return lambda: cls(handler(name), hostname="mail.test", authenticator=authenticator(name), **kw)
    servers = {
        "starttls": (smtp("starttls", tls_context=context()), None),
        "implicit": (smtp("implicit", auth_require_tls=False), context()),
        "plain": (smtp("plain", auth_require_tls=False), None),
        # Announces SIZE and refuses larger messages at MAIL with 552.
        "limited": (smtp("limited", tls_context=context(), data_size_limit=4096), None),
        "stall": (smtp("stall", handler=Stalling, tls_context=context()), None),
        "slow": (smtp("slow", cls=Slow, tls_context=context()), None),
        "plainonly": (smtp("plainonly", tls_context=context(), auth_exclude_mechanism=["LOGIN"]), None),
        "nomethod": (smtp("nomethod", handler=CramOnly, tls_context=context(),
                          auth_exclude_mechanism=["LOGIN", "PLAIN"]), None),
        "drop": (smtp("drop", cls=Dropping, tls_context=context()), None),
        "refuse": (smtp("refuse", handler=Refusing, tls_context=context()), None),
        "greylist": (smtp("greylist", handler=Greylisting, tls_context=context()), None),
        "full": (smtp("full", handler=Full, tls_context=context()), None),
        "toobig": (smtp("toobig", handler=TooBig, tls_context=context()), None),
        "noauth": (smtp("noauth", cls=NoAuth, tls_context=context()), None),
        "closing": (smtp("closing", cls=Closing, tls_context=context()), None),
        "closingheld": (smtp("closingheld", cls=ClosingHeld, tls_context=context()), None),
    }
    for name, (factory, ctx) in servers.items():
        srv = await loop.create_server(factory, "127.0.0.1", 0, ssl=ctx)
        ports[name] = srv.sockets[0].getsockname()[1]
    for name, cb in (("socks", socks5), ("silent", silent), ("busy", busy)):
        srv = await asyncio.start_server(cb, "127.0.0.1", 0)
        ports[name] = srv.sockets[0].getsockname()[1]
    print(json.dumps(ports), flush=True)
    # Ends with the test: its stdin closes when the test process goes.
    await loop.run_in_executor(None, sys.stdin.read)

asyncio.run(main())
)PY";

// Runs openssl in `dir`, so the bare file names in `args` resolve there. On failure `error` gets
// the command line and whatever the tool wrote to stderr, which is nothing when it could not be
// started.
bool RunOpenssl(const QString &dir, const QStringList &args, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    // False from waitForFinished covers a tool that never started as well as one still running
    // after 30 s, which the destructor of `p` then kills. The exit status is tested before the
    // code because the code means nothing after a crash.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

// LogFile is built from Dir, so Dir must stay declared before it in the class: members are
// initialised in the order of declaration.
TSmtpTestServer::TSmtpTestServer() : Dir(TestPaths::ScratchDir()), LogFile(Dir + QStringLiteral("/events.jsonl")) {}

// Closing the write channel gives the script end of file on stdin, where its main() waits, so it
// can leave by itself. A child still there after 3 s is killed, and the second wait lets QProcess
// see the exit before the member is destroyed.
TSmtpTestServer::~TSmtpTestServer()
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.closeWriteChannel();
    if (!Process.waitForFinished(3000)) {
        Process.kill();
        Process.waitForFinished(3000);
    }
}

// Each step needs the files of the one before, so the first failure sets `error`, which must not
// be null, and ends the start.
bool TSmtpTestServer::Start(QString *error)
{
    const QString ext = Dir + QStringLiteral("/ext.cnf");
    QFile extFile(ext);
    // A client compares the host it connects to with subjectAltName, so both the address and the
    // name localhost are listed.
    if (!extFile.open(QIODevice::WriteOnly)
        || extFile.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n") < 0) {
        *error = QStringLiteral("cannot write ") + ext;
        return false;
    }
    // Closing flushes QFile's buffer; openssl could otherwise find the file still empty.
    extFile.close();
    const QString subj = QStringLiteral("-subj");
    // The three runs make a self-signed CA, then a key and signing request for the server, then
    // the certificate signed by that CA with ext.cnf added. `||` stops at the first failure, so
    // `error` keeps that run's message. -nodes leaves the keys without a passphrase, which nobody
    // would be there to type.
    if (!RunOpenssl(Dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                          "-days", "2", subj, "/CN=VornDesk Test CA"}, error)
        || !RunOpenssl(Dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", subj,
                             "/CN=127.0.0.1"}, error)
        || !RunOpenssl(Dir, {"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                             "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"}, error))
        return false;
    // This CA is in no system store, so a client that checks certificates has to be given this
    // file.
    CaFile = Dir + QStringLiteral("/ca.pem");

    const QString script = Dir + QStringLiteral("/smtp_server.py");
    QFile scriptFile(script);
    // This write takes the text up to its terminating zero. Each \x00 in the script is four plain
    // characters inside the raw string, so none of them cuts it short.
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kScript) < 0) {
        *error = QStringLiteral("cannot write ") + script;
        return false;
    }
    scriptFile.close();
    // Debian's interpreter: the module is a Debian package.
    Process.setProgram(QStringLiteral("/usr/bin/python3"));
    // The order must match sys.argv[1] to [4] in the script. The delay goes over in seconds: 200 /
    // 1000.0 is passed as "0.2".
    Process.setArguments({script, LogFile, Dir + QStringLiteral("/srv.pem"), Dir + QStringLiteral("/srv.key"),
                          QString::number(kSlowReplyMs / 1000.0)});
    Process.start();
    // Shows that the interpreter runs, not that the servers listen; the line read below tells
    // that.
    if (!Process.waitForStarted(10000)) {
        *error = QStringLiteral("python3 did not start");
        return false;
    }
    QByteArray line;
    // The line may come in pieces, so they are joined until its end is in. The wait fails after 20
    // s without output, but also when the child ends early, as on a failed Python import; stderr
    // then holds the traceback.
    while (!line.contains('\n')) {
        if (!Process.waitForReadyRead(20000)) {
            *error = QStringLiteral("server did not start: ") + QString::fromLocal8Bit(Process.readAllStandardError());
            return false;
        }
        line += Process.readAllStandardOutput();
    }
    // Text that is not JSON gives an empty object: every lookup below then yields 0, and the check
    // at the end reports the line.
    const QJsonObject ports = QJsonDocument::fromJson(line.trimmed()).object();
    // The keys must match the names in the script; a missing one reads as 0, which is no port a
    // server can listen on.
    StartTlsPort = ports.value(QStringLiteral("starttls")).toInt();
    // TLS comes from create_server's ssl argument here, not from STARTTLS, which is why is_tls in
    // the script also asks the transport for its ssl_object.
    ImplicitPort = ports.value(QStringLiteral("implicit")).toInt();
    PlainPort = ports.value(QStringLiteral("plain")).toInt();
    // The relay logs the host as the client sent it, so a name left to the proxy can be told from
    // an address the client resolved itself.
    SocksPort = ports.value(QStringLiteral("socks")).toInt();
    SilentPort = ports.value(QStringLiteral("silent")).toInt();
    LimitedPort = ports.value(QStringLiteral("limited")).toInt();
    StallPort = ports.value(QStringLiteral("stall")).toInt();
    // Slow waits once per reply, not per line: "-" as the fourth character, as in "250-SIZE",
    // means more lines follow. An EHLO reply of five lines thus comes 200 ms late, not 1 s.
    SlowPort = ports.value(QStringLiteral("slow")).toInt();
    PlainOnlyPort = ports.value(QStringLiteral("plainonly")).toInt();
    NoMethodPort = ports.value(QStringLiteral("nomethod")).toInt();
    DropPort = ports.value(QStringLiteral("drop")).toInt();
    RefusePort = ports.value(QStringLiteral("refuse")).toInt();
    NoAuthPort = ports.value(QStringLiteral("noauth")).toInt();
    GreylistPort = ports.value(QStringLiteral("greylist")).toInt();
    BusyPort = ports.value(QStringLiteral("busy")).toInt();
    // Full and TooBig answer without calling emit, so a message sent to them leaves no "data"
    // event.
    FullPort = ports.value(QStringLiteral("full")).toInt();
    TooBigPort = ports.value(QStringLiteral("toobig")).toInt();
    ClosingPort = ports.value(QStringLiteral("closing")).toInt();
    ClosingHeldPort = ports.value(QStringLiteral("closingheld")).toInt();
    if (!StartTlsPort || !ImplicitPort || !PlainPort || !SocksPort || !SilentPort || !LimitedPort || !StallPort
        || !SlowPort || !PlainOnlyPort || !NoMethodPort || !DropPort || !RefusePort
        || !NoAuthPort || !GreylistPort || !BusyPort || !FullPort || !TooBigPort || !ClosingPort
        || !ClosingHeldPort) {
        *error = QStringLiteral("no ports: ") + QString::fromUtf8(line);
        return false;
    }
    return true;
}

namespace {
// Null while no shared server exists. There is one for the whole process, so suites have to use it
// in turn.
TSmtpTestServer *SharedServer = nullptr;
}

// Returns the object even when Start failed, so callers must test `error`, not the pointer. A
// server left from an earlier call is stopped first, which makes that call's pointer invalid. The
// object stays owned here: callers must not delete it.
TSmtpTestServer *TSmtpTestServer::StartShared(QString &error)
{
    StopShared();
    SharedServer = new TSmtpTestServer;
    error.clear();
    // Keeps an empty `error` a sure sign of success, even if Start fails without giving a reason.
    if (!SharedServer->Start(&error) && error.isEmpty())
        error = QStringLiteral("the mail servers did not start");
    return SharedServer;
}

void TSmtpTestServer::StopShared()
{
    // Deleting null does nothing, so a stop without a start, or a second stop, is fine.
    delete SharedServer;
    SharedServer = nullptr;
}

// Holds everything since the server started, earlier tests of a shared server included. An absent
// log gives an empty list.
QList<QJsonObject> TSmtpTestServer::Events() const
{
    QList<QJsonObject> events;
    QFile file(LogFile);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    // Every event ends in a newline, so split leaves an empty last piece, which is skipped.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            events << QJsonDocument::fromJson(line).object();
    return events;
}

QList<QJsonObject> TSmtpTestServer::Events(const QString &kind) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &e : Events())
        if (e.value(QStringLiteral("ev")).toString() == kind)
            found << e;
    return found;
}

// The bytes travel in base64 because a JSON string cannot carry arbitrary bytes. An event without
// "content", such as "auth", gives an empty array.
QByteArray TSmtpTestServer::Content(const QJsonObject &event)
{
    return QByteArray::fromBase64(event.value(QStringLiteral("content")).toString().toLatin1());
}

// The bytes are still in the part's own charset, so the caller has to decode them by `charset`,
// which is empty when the part names none.
QByteArray TSmtpTestServer::Text(const QJsonObject &event, QByteArray *charset)
{
    if (charset)
        *charset = event.value(QStringLiteral("charset")).toString().toLatin1();
    return QByteArray::fromBase64(event.value(QStringLiteral("text")).toString().toLatin1());
}

// The log-in must match the pair that the script's authenticator compares with. CaFile is not set
// here: trusting the CA is left to the caller.
void TSmtpTestServer::UseStartTls(TMailConfig &mail, const QString &senderAddress) const
{
    mail.MailSenderAddress = senderAddress;
    mail.MailServer = QStringLiteral("127.0.0.1");
    mail.MailPort = StartTlsPort;
    mail.MailLogin = QStringLiteral("doctor");
    mail.MailPassword = QStringLiteral("secret");
    mail.MailAuthentication = true;
    mail.UseSSL = 0;
}
