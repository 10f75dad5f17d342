#include "SmtpTransport.h"

#include <QFile>
#include <QRegularExpression>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace SmtpTransport {

struct TSocketHooks {
    static curl_socket_t Open(void *user, curlsocktype, curl_sockaddr *addr)
    {
        auto *cancel = static_cast<TCancel *>(user);
        std::lock_guard<std::mutex> lock(cancel->Mutex);
        if (cancel->Flag.load())
            return CURL_SOCKET_BAD;
        const int fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
        if (fd >= 0)
            cancel->Sockets.push_back(fd);
        return fd;
    }
    // Closed under the lock, so Cancel never shuts down a number the system
    // has already given to another file.
    static int Close(void *user, curl_socket_t fd)
    {
        auto *cancel = static_cast<TCancel *>(user);
        std::lock_guard<std::mutex> lock(cancel->Mutex);
        std::erase(cancel->Sockets, fd);
        return ::close(fd);
    }
};

void TCancel::Cancel()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Flag.store(true);
    // Wakes the library out of any wait on the server, including the ones it
    // does not interrupt for a progress callback.
    for (int fd : Sockets)
        ::shutdown(fd, SHUT_RDWR);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 100;
constexpr int kGoodbyeMs = 2000;
constexpr long kLibraryLimitS = 24L * 3600;

// What the conversation has reached, from the library's trace.
struct TTrace {
    const std::function<void()> *OnSending = nullptr;
    bool RequireLogIn = false;
    // A failure before the first AUTH or MAIL command belongs to connecting
    // (TCP, proxy, TLS, greeting, EHLO, STARTTLS), anything later to sending.
    bool CommandsStarted = false;
    // The last reply before QUIT: the goodbye would hide a refusal.
    bool Quitting = false;
    QByteArray LastReply;
    QByteArray LastCommand;   // its verb: EHLO, AUTH, MAIL, RCPT, DATA...
    QByteArray LastRecipient; // of the last RCPT
    bool MessageGoing = false; // DATA was answered with 354
    bool AuthSent = false;
    bool LoggedIn = false;
    bool LogInMissing = false; // the message would have gone without the log-in asked for
    QByteArrayList Mechanisms; // log-in methods the last EHLO offered
    Clock::time_point LastActivity = Clock::now();
};

QByteArray Verb(const QByteArray &line)
{
    static const QByteArrayList verbs{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET"};
    const QByteArray word = line.simplified().split(' ').value(0).toUpper();
    return verbs.contains(word) ? word : QByteArray();
}

void TraceCommand(TTrace &trace, const QByteArray &line)
{
    const QByteArray verb = Verb(line);
    if (verb.isEmpty())
        return; // a log-in's continuation lines
    if (verb == "QUIT") {
        trace.Quitting = true;
        return;
    }
    trace.LastCommand = verb;
    if (verb == "EHLO")
        trace.Mechanisms.clear();
    else if (verb == "AUTH")
        trace.AuthSent = true;
    else if (verb == "RCPT") {
        const qsizetype open = line.indexOf('<'), close = line.lastIndexOf('>');
        trace.LastRecipient = open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QByteArray();
    } else if (verb == "MAIL" && trace.RequireLogIn && !trace.LoggedIn)
        trace.LogInMissing = true;
    if (!trace.CommandsStarted && (verb == "AUTH" || verb == "MAIL")) {
        trace.CommandsStarted = true;
        if (*trace.OnSending)
            (*trace.OnSending)();
    }
}

void TraceReply(TTrace &trace, const QByteArray &line)
{
    if (trace.Quitting)
        return;
    trace.LastReply = line;
    if (trace.LastCommand == "AUTH" && line.startsWith("235"))
        trace.LoggedIn = true;
    else if (trace.LastCommand == "DATA" && line.startsWith("354"))
        trace.MessageGoing = true;
    else if (trace.LastCommand == "EHLO" && line.size() > 4 && line.startsWith("250")) {
        // "250-AUTH LOGIN PLAIN", or the older "250-AUTH=LOGIN".
        const QByteArray capability = line.mid(4).trimmed();
        if (capability.toUpper().startsWith("AUTH") && capability.size() > 4
            && (capability.at(4) == ' ' || capability.at(4) == '='))
            for (const QByteArray &m : capability.mid(5).simplified().split(' '))
                if (!m.isEmpty() && !trace.Mechanisms.contains(m.toUpper()))
                    trace.Mechanisms << m.toUpper();
    }
}

int Trace(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *trace = static_cast<TTrace *>(user);
    switch (type) {
    case CURLINFO_HEADER_OUT: TraceCommand(*trace, QByteArray(data, qsizetype(size))); break;
    case CURLINFO_HEADER_IN: TraceReply(*trace, QByteArray(data, qsizetype(size)).trimmed()); break;
    default: break;
    }
    if (type != CURLINFO_TEXT)
        trace->LastActivity = Clock::now();
    return 0;
}

struct TUpload {
    const QByteArray *Data = nullptr;
    TTrace *Trace = nullptr;
    qsizetype Offset = 0;
};

size_t ReadMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<TUpload *>(user);
    // A server that offers no log-in still gets no message from a user who
    // asked to log in.
    if (upload->Trace->RequireLogIn && !upload->Trace->LoggedIn) {
        upload->Trace->LogInMissing = true;
        return CURL_READFUNC_ABORT;
    }
    const size_t room = size * count;
    const qsizetype left = upload->Data->size() - upload->Offset;
    const size_t n = std::min(room, size_t(left));
    std::memcpy(buffer, upload->Data->constData() + upload->Offset, n);
    upload->Offset += qsizetype(n);
    return n;
}

// Why a send stops short of the library: the user, or a server that let a
// time-out run out. Looked at between the library's steps and from its
// progress callback, which it also calls while it blocks on a reply.
struct TWatch {
    const TSettings *Settings = nullptr;
    TCancel *Cancel = nullptr;
    TTrace *Trace = nullptr;
    CURL *Curl = nullptr;
    Clock::time_point Start = Clock::now();
    bool Connected = false;
    Clock::time_point QuitAt{};
    // Goodbye: QUIT went out and its answer is not waited for; the outcome
    // was known before it.
    enum class TStop { None, Cancelled, TimedOut, NoLogIn, Goodbye } Stop = TStop::None;

    bool ShouldStop()
    {
        if (Stop != TStop::None)
            return true;
        if (Cancel->IsCancelled())
            Stop = TStop::Cancelled;
        else if (Trace->LogInMissing)
            Stop = TStop::NoLogIn;
        if (Stop != TStop::None)
            return true;
        const Clock::time_point now = Clock::now();
        if (Trace->Quitting) {
            if (QuitAt == Clock::time_point{})
                QuitAt = now;
            // A server that said it closes the connection (421) owes no
            // answer to QUIT, and may keep the connection open without one:
            // its reply is the outcome. Any other server gets a moment.
            if (Trace->LastReply.startsWith("421") || now - QuitAt > std::chrono::milliseconds(kGoodbyeMs)) {
                Stop = TStop::Goodbye;
                return true;
            }
        }
        if (!Connected) {
            curl_off_t tcp = 0, tls = 0;
            curl_easy_getinfo(Curl, CURLINFO_CONNECT_TIME_T, &tcp);
            curl_easy_getinfo(Curl, CURLINFO_APPCONNECT_TIME_T, &tls);
            Connected = tcp > 0 && (Settings->Tls != TTls::Implicit || tls > 0);
            if (Connected)
                Trace->LastActivity = now;
            else if (now - Start > std::chrono::milliseconds(Settings->ConnectTimeoutMs))
                Stop = TStop::TimedOut;
        } else if (now - Trace->LastActivity > std::chrono::milliseconds(Settings->ReplyTimeoutMs)) {
            Stop = TStop::TimedOut;
        }
        return Stop != TStop::None;
    }
};

int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<TWatch *>(user)->ShouldStop() ? 1 : 0;
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Host names are looked up before the library connects, each on a thread of
// its own that nobody ever waits for. getaddrinfo cannot be interrupted, and
// the library, given a name, waits for its own resolver thread when a
// transfer is taken down: a name server that never answers would hold
// "Отмена" and the connect time-out for the resolver's own time-outs
// (attempts times time-out, a minute and more). The abandoned thread keeps
// what it fills alive itself and ends whenever the resolver gives up.
struct TLookupState {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Found = false;
    QByteArrayList Addresses; // numeric, IPv6 in brackets, as the library's resolve list takes them
};

enum class TLookup { Found, NotFound, TimedOut, Cancelled };

void RunLookup(const std::shared_ptr<TLookupState> &state, const QByteArray &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    QByteArrayList addresses;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &list) == 0) {
        for (const addrinfo *a = list; a; a = a->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            QByteArray address;
            if (a->ai_family == AF_INET
                && ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr, text, sizeof text))
                address = text;
            else if (a->ai_family == AF_INET6
                     && ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr, text,
                                    sizeof text))
                address = "[" + QByteArray(text) + "]";
            if (!address.isEmpty() && !addresses.contains(address))
                addresses << address;
        }
        ::freeaddrinfo(list);
    }
    std::lock_guard<std::mutex> lock(state->Mutex);
    state->Addresses = addresses;
    state->Found = !addresses.isEmpty();
    state->Finished = true;
    state->Done.notify_all();
}

TLookup LookUp(const QString &host, Clock::time_point deadline, const TCancel &cancel, QByteArrayList &addresses)
{
    auto state = std::make_shared<TLookupState>();
    try {
        std::thread(RunLookup, state, host.toLatin1()).detach();
    } catch (const std::system_error &) {
        return TLookup::NotFound;
    }
    std::unique_lock<std::mutex> lock(state->Mutex);
    while (!state->Finished) {
        if (cancel.IsCancelled())
            return TLookup::Cancelled;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return TLookup::TimedOut;
        state->Done.wait_for(lock, std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(kPollMs)));
    }
    addresses = state->Addresses;
    return state->Found ? TLookup::Found : TLookup::NotFound;
}

bool IsAddressLiteral(const QString &host)
{
    const QByteArray bytes = host.toLatin1();
    unsigned char binary[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, bytes.constData(), binary) == 1 || ::inet_pton(AF_INET6, bytes.constData(), binary) == 1;
}

QByteArray Bracketed(const QString &addr)
{
    return "<" + addr.toUtf8() + ">";
}

QByteArray UrlHost(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1();
}

bool IsRefusal(const QByteArray &reply)
{
    return reply.startsWith('4') || reply.startsWith('5');
}

// The cause an enhanced status code (RFC 3463) names, after the reply's own
// code ("552 5.2.2 Mailbox full"): only the causes a user can act on; empty
// for a reply without one or with another.
QString EnhancedCause(const QByteArray &reply, const QByteArray &command)
{
    static const QRegularExpression code(QStringLiteral("^[245]\\d\\d[ -]([245])\\.(\\d{1,3})\\.(\\d{1,3})(\\s|$)"));
    const QRegularExpressionMatch m = code.match(QString::fromLatin1(reply));
    if (!m.hasMatch() || m.captured(1).at(0) != QLatin1Char(reply.at(0)))
        return QString();
    const QString detail = m.captured(2) + QLatin1Char('.') + m.captured(3);
    if (detail == QStringLiteral("2.2"))
        return QStringLiteral("почтовый ящик получателя переполнен");
    if (detail == QStringLiteral("2.3") || detail == QStringLiteral("3.4"))
        return QStringLiteral("размер письма больше допустимого");
    if (detail == QStringLiteral("3.1"))
        return QStringLiteral("на почтовом сервере не хватает места");
    if (detail == QStringLiteral("2.1"))
        return QStringLiteral("почтовый ящик получателя закрыт");
    // "Bad destination mailbox address" speaks of a recipient.
    if (detail == QStringLiteral("1.1") && command == "RCPT")
        return QStringLiteral("такого почтового ящика нет");
    return QString();
}

// What the server turned down, by the step it answered: the greeting
// (no command sent yet) or the command, with the cause its enhanced status
// code names. A reply of the 4xx class is no refusal but a temporary
// failure: the server asks to try again later.
QString RefusalText(const TTrace &trace)
{
    const QByteArray &command = trace.LastCommand;
    // 421 is the server closing the connection, whatever it was asked
    // ("Service not available, closing transmission channel"): at the
    // greeting or at any later command when it shuts down. Nothing was
    // refused; the same send may go through later.
    if (trace.LastReply.startsWith("421"))
        return QStringLiteral("Сервер закрыл соединение и просит повторить попытку позже");
    QString cause = EnhancedCause(trace.LastReply, command);
    if (trace.LastReply.startsWith('4')) {
        const QString later = (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')'))
            + QStringLiteral(" и просит повторить попытку позже");
        if (command.isEmpty())
            return QStringLiteral("Сервер сейчас не принимает почту") + later;
        if (command == "AUTH")
            return QStringLiteral("Сервер временно не может проверить имя пользователя и пароль") + later;
        if (command == "MAIL")
            return QStringLiteral("Сервер временно не принял адрес отправителя") + later;
        if (command == "RCPT")
            return QStringLiteral("Сервер временно не принял адрес получателя ") + QString::fromUtf8(trace.LastRecipient)
                + later;
        if (command == "DATA")
            return QStringLiteral("Сервер временно не принял письмо") + later;
        if (command == "STARTTLS")
            return QStringLiteral("Сервер временно не может включить шифрование (STARTTLS)") + later;
        return QStringLiteral("Сервер временно не выполнил команду ") + QString::fromLatin1(command) + later;
    }
    // 552 at MAIL answers the size announced with SIZE: the message is over
    // what the server takes. Later, without an enhanced code, it may as well
    // be the recipient's mailbox that is full.
    if (trace.LastReply.startsWith("552")) {
        if (cause.isEmpty())
            cause = command == "MAIL"
                ? QStringLiteral("размер письма больше допустимого")
                : QStringLiteral("размер письма больше допустимого или почтовый ящик получателя переполнен");
        if (command == "MAIL")
            return QStringLiteral("Сервер отказался принять письмо: ") + cause;
    }
    QString text;
    if (command.isEmpty())
        text = QStringLiteral("Сервер отказался принять подключение");
    else if (command == "AUTH")
        text = QStringLiteral("Сервер не принял имя пользователя или пароль");
    else if (command == "MAIL")
        text = QStringLiteral("Сервер отказался принять адрес отправителя");
    else if (command == "RCPT")
        text = QStringLiteral("Сервер отказался принять адрес получателя ") + QString::fromUtf8(trace.LastRecipient);
    else if (command == "DATA")
        text = QStringLiteral("Сервер отказался принять письмо");
    else if (command == "STARTTLS")
        text = QStringLiteral("Сервер не поддерживает шифрование (STARTTLS)");
    else
        text = QStringLiteral("Сервер отказался выполнить команду ") + QString::fromLatin1(command);
    return cause.isEmpty() ? text : text + QStringLiteral(": ") + cause;
}

QString NoLogInText()
{
    return QStringLiteral("Сервер не предлагает способа входа, известного программе (LOGIN или PLAIN)");
}

// Every way the library can end a send, in the user's words.
QString CauseText(CURLcode code, const TSettings &s, const TTrace &trace)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Сервер не ответил за отведённое время");
    case CURLE_COULDNT_CONNECT:
        // Through a proxy the connection is the proxy's; a server behind it
        // that refuses is the proxy's refusal (CURLE_PROXY).
        if (s.Proxy != TProxy::None)
            return QStringLiteral("Proxy сервер %1 (порт %2) не принимает подключение").arg(s.ProxyHost).arg(s.ProxyPort);
        return QStringLiteral("Сервер %1 (порт %2) не принимает подключение").arg(s.Host).arg(s.Port);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Сервер не найден: ") + s.Host;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Proxy сервер не найден: ") + s.ProxyHost;
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Сервер не поддерживает шифрование (STARTTLS)");
    case CURLE_LOGIN_DENIED:
        // The library says the same when no method it may use was offered.
        return trace.AuthSent ? QStringLiteral("Сервер не принял имя пользователя или пароль") : NoLogInText();
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Сертификат сервера не прошёл проверку");
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
        return QStringLiteral("Невозможно прочитать файл доверенных сертификатов");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером");
    case CURLE_PROXY:
        return QStringLiteral("Proxy сервер отказал в подключении");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return trace.MessageGoing ? QStringLiteral("Сервер разорвал соединение во время передачи письма")
                                  : QStringLiteral("Сервер разорвал соединение");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Сервер прислал непонятный ответ");
    case CURLE_READ_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Не удалось передать текст письма");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Недостаточно памяти");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
    case CURLE_FAILED_INIT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return QStringLiteral("Почтовая библиотека не поддерживает нужные параметры подключения");
    default:
        return QStringLiteral("Ошибка почтового подключения (код %1)").arg(int(code));
    }
}

struct TAttempt {
    CURLcode Code = CURLE_OK;
    TWatch::TStop Stop = TWatch::TStop::None;
    TTrace Trace;
};

// `resolved`: the names already looked up, as the library's resolve list
// takes them; `start`: when connecting began (the look-up counts).
TAttempt Attempt(const TSettings &s, const QString &from, const QStringList &recipients, const QByteArray &message,
                 const std::function<void()> &onSending, TCancel &cancel, const char *mechanism,
                 const QByteArrayList &resolved, Clock::time_point start)
{
    TAttempt attempt;
    CURL *curl = curl_easy_init();
    CURLM *multi = curl_multi_init();
    if (!curl || !multi) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        attempt.Code = CURLE_OUT_OF_MEMORY;
        return attempt;
    }

    const QByteArray url = (s.Tls == TTls::Implicit ? QByteArray("smtps://") : QByteArray("smtp://")) + UrlHost(s.Host)
        + ":" + QByteArray::number(s.Port);
    const QByteArray fromBytes = Bracketed(from);
    curl_slist *rcpt = nullptr;
    for (const QString &r : recipients)
        rcpt = curl_slist_append(rcpt, Bracketed(r).constData());
    const QByteArray login = s.Login.toUtf8(), password = s.Password.toUtf8();
    const QByteArray caFile = QFile::encodeName(s.CaFile);
    const QByteArray loginOptions = QByteArray("AUTH=") + mechanism;
    QByteArray proxy;
    switch (s.Proxy) {
    case TProxy::Socks4: proxy = "socks4://"; break;
    case TProxy::Socks4a: proxy = "socks4a://"; break;
    // The proxy resolves the server's name, as SOCKS 5 clients usually let it.
    case TProxy::Socks5: proxy = "socks5h://"; break;
    case TProxy::None: break;
    }
    if (!proxy.isEmpty())
        proxy += UrlHost(s.ProxyHost) + ":" + QByteArray::number(s.ProxyPort);
    const QByteArray proxyLogin = s.ProxyLogin.toUtf8(), proxyPassword = s.ProxyPassword.toUtf8();

    TTrace &trace = attempt.Trace;
    trace.OnSending = &onSending;
    trace.RequireLogIn = s.Authentication;
    TUpload upload{&message, &trace, 0};
    TWatch watch{&s, &cancel, &trace, curl, start};
    curl_slist *resolve = nullptr;
    for (const QByteArray &entry : resolved)
        resolve = curl_slist_append(resolve, entry.constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &trace);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, TSocketHooks::Open);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &cancel);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, TSocketHooks::Close);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &cancel);
    // The library's connect time-out would also cover greeting, EHLO,
    // STARTTLS and the log-in, and its reply time-out a whole reply however
    // many lines keep arriving; the watch times connecting and each wait on
    // the server itself, so the library's own limits are out of its way.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kLibraryLimitS * 1000);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kLibraryLimitS);
    // QUIT goes out while this send's callbacks can still end its wait.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    // TLS 1.2 or later, the certificate and the host name checked, whichever way it starts.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.CaFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (s.Tls == TTls::StartTlsRequired)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    else if (s.Tls == TTls::StartTlsIfOffered)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (s.Authentication) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
    }
    // An empty proxy also keeps proxy variables of the environment out.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty() && s.ProxyAuthentication) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyLogin.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    // The library takes these names from its cache and never starts its own
    // look-up; the certificate is still checked against the name.
    if (resolve)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    curl_multi_add_handle(multi, curl);
    bool finished = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                attempt.Code = msg->data.result;
                finished = true;
            }
        if (finished || running == 0 || watch.ShouldStop())
            break;
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    if (!finished)
        attempt.Code = CURLE_ABORTED_BY_CALLBACK;
    // The watch's verdict counts only for a send that did not go, and not
    // when it only ended the goodbye.
    attempt.Stop = attempt.Code == CURLE_OK || watch.Stop == TWatch::TStop::Goodbye ? TWatch::TStop::None : watch.Stop;
    // Taken out mid-way, the connection closes without waiting for QUIT.
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    curl_slist_free_all(rcpt);
    curl_slist_free_all(resolve);
    return attempt;
}

} // namespace

bool IsValidHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool colon = false;
    for (QChar c : host) {
        const ushort u = c.unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (u == ':')
            colon = true;
        else if (!alnum && u != '.' && u != '-')
            return false;
    }
    // An IPv6 literal holds only hexadecimal digits, dots and colons.
    if (colon)
        for (QChar c : host)
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF:.").contains(c))
                return false;
    return !host.startsWith(QLatin1Char('-'));
}

TResult Send(const TSettings &s, const QString &from, const QStringList &recipients, const QByteArray &message,
             const std::function<void()> &onSending, TCancel *cancel)
{
    GlobalInit();
    TResult result;
    auto fail = [&result](TStep step, const QString &text) {
        result.FailedStep = step;
        result.Error = text;
        return result;
    };
    if (!IsValidHostName(s.Host))
        return fail(TStep::Connect, QStringLiteral("Неверное имя почтового сервера: ") + s.Host);
    if (s.Port < 1 || s.Port > 65535)
        return fail(TStep::Connect, QStringLiteral("Неверный порт почтового сервера: ") + QString::number(s.Port));
    if (s.Proxy != TProxy::None && (!IsValidHostName(s.ProxyHost) || s.ProxyPort < 1 || s.ProxyPort > 65535))
        return fail(TStep::Connect, QStringLiteral("Неверный адрес Proxy сервера: ") + s.ProxyHost);

    TCancel own;
    TCancel &stop = cancel ? *cancel : own;
    // The connect time-out covers looking the names up.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(s.ConnectTimeoutMs);
    QByteArrayList resolved;
    struct TName {
        const QString &Host;
        int Port;
        bool Proxy;
    };
    std::vector<TName> names;
    if (s.Proxy != TProxy::None)
        names.push_back({s.ProxyHost, s.ProxyPort, true});
    // SOCKS 4a and 5 hand the server's name to the proxy, which looks it up
    // where it stands; SOCKS 4 takes an address, looked up here.
    if (s.Proxy == TProxy::None || s.Proxy == TProxy::Socks4)
        names.push_back({s.Host, s.Port, false});
    for (const TName &name : names) {
        if (IsAddressLiteral(name.Host))
            continue;
        QByteArrayList addresses;
        const QString proxy = name.Proxy ? QStringLiteral("Proxy сервер") : QStringLiteral("Сервер");
        switch (LookUp(name.Host, deadline, stop, addresses)) {
        case TLookup::Found: break;
        case TLookup::Cancelled: return fail(TStep::Connect, QStringLiteral("Отправка прервана пользователем"));
        case TLookup::TimedOut:
            return fail(TStep::Connect, proxy + QStringLiteral(" не найден за отведённое время: ") + name.Host);
        case TLookup::NotFound: return fail(TStep::Connect, proxy + QStringLiteral(" не найден: ") + name.Host);
        }
        resolved << name.Host.toLatin1() + ":" + QByteArray::number(name.Port) + ":" + addresses.join(',');
    }

    TAttempt attempt = Attempt(s, from, recipients, message, onSending, stop, "LOGIN", resolved, start);
    // The library prefers PLAIN to LOGIN when it may use both; so LOGIN is
    // asked for alone, and PLAIN only from a server that offered no LOGIN.
    // Nothing was sent to it yet: the same secret goes the same encrypted way.
    const QByteArrayList &offered = attempt.Trace.Mechanisms;
    if (s.Authentication && attempt.Code == CURLE_LOGIN_DENIED && !attempt.Trace.AuthSent
        && attempt.Stop == TWatch::TStop::None && offered.contains("PLAIN") && !offered.contains("LOGIN"))
        attempt = Attempt(s, from, recipients, message, onSending, stop, "PLAIN", resolved, Clock::now());
    if (attempt.Code == CURLE_OK)
        return result;

    const TTrace &trace = attempt.Trace;
    TStep step = trace.CommandsStarted ? TStep::Send : TStep::Connect;
    const bool refused = attempt.Stop == TWatch::TStop::None && attempt.Code != CURLE_OPERATION_TIMEDOUT
        && IsRefusal(trace.LastReply);
    const bool noLogIn = attempt.Stop == TWatch::TStop::NoLogIn || trace.LogInMissing
        || (attempt.Code == CURLE_LOGIN_DENIED && !trace.AuthSent && attempt.Stop == TWatch::TStop::None);
    QString text;
    if (attempt.Stop == TWatch::TStop::Cancelled)
        text = QStringLiteral("Отправка прервана пользователем");
    else if (attempt.Stop == TWatch::TStop::TimedOut)
        text = CauseText(CURLE_OPERATION_TIMEDOUT, s, trace);
    else if (noLogIn) {
        // A log-in that could not be tried fails as a refused one does,
        // while sending; what the server offers instead follows.
        step = TStep::Send;
        text = NoLogInText();
        if (!offered.isEmpty())
            text += QStringLiteral("\nAUTH ") + QString::fromLatin1(offered.join(' '));
    } else if (refused) {
        // The server's own words say most about a refusal.
        text = RefusalText(trace) + QLatin1Char('\n') + QString::fromUtf8(trace.LastReply);
    } else {
        text = CauseText(attempt.Code, s, trace);
    }
    return fail(step, text);
}

} // namespace SmtpTransport
