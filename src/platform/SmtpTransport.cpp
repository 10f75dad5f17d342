#include "SmtpTransport.h"

#include <QFile>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace SmtpTransport {

namespace {

struct TUpload {
    const QByteArray *Data = nullptr;
    qsizetype Offset = 0;
};

size_t ReadMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<TUpload *>(user);
    const size_t room = size * count;
    const qsizetype left = upload->Data->size() - upload->Offset;
    const size_t n = std::min(room, size_t(left));
    std::memcpy(buffer, upload->Data->constData() + upload->Offset, n);
    upload->Offset += qsizetype(n);
    return n;
}

// What the conversation has reached: a failure before the first AUTH or
// MAIL command belongs to connecting (TCP, proxy, TLS, greeting, EHLO,
// STARTTLS), anything later to sending.
struct TTrace {
    const std::function<void()> *OnSending = nullptr;
    bool CommandsStarted = false;
    // The last reply before QUIT: the goodbye would hide a refusal.
    bool Quitting = false;
    QByteArray LastReply;
};

int Trace(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *trace = static_cast<TTrace *>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray line = QByteArray(data, qsizetype(size)).toUpper();
        if (line.startsWith("QUIT"))
            trace->Quitting = true;
        if (!trace->CommandsStarted && (line.startsWith("AUTH") || line.startsWith("MAIL"))) {
            trace->CommandsStarted = true;
            if (*trace->OnSending)
                (*trace->OnSending)();
        }
    } else if (type == CURLINFO_HEADER_IN && !trace->Quitting) {
        trace->LastReply = QByteArray(data, qsizetype(size)).trimmed();
    }
    return 0;
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray Bracketed(const QString &addr)
{
    return "<" + addr.toUtf8() + ">";
}

QByteArray UrlHost(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1();
}

// The usual causes in the user's words; empty when the library's own text
// (English, with the server's reply) has to do.
QString CauseText(CURLcode code, const TSettings &s)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Сервер не ответил за отведённое время");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Сервер %1 (порт %2) не принимает подключение").arg(s.Host).arg(s.Port);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Сервер не найден: ") + s.Host;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Proxy сервер не найден: ") + s.ProxyHost;
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Сервер не поддерживает шифрование (STARTTLS)");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Сервер не принял имя пользователя или пароль");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Сертификат сервера не прошёл проверку");
    default:
        return QString();
    }
}

// Refusals the server states by its reply code, whatever the library makes
// of them.
QString RefusalText(const QByteArray &reply)
{
    // 552: the message is over the size the server takes (announced with
    // SIZE and checked at MAIL) or over the mailbox's room.
    if (reply.startsWith("552"))
        return QStringLiteral("Сервер отказался принять письмо: размер письма больше допустимого");
    return QString();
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
             const std::function<void()> &onSending)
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

    CURL *curl = curl_easy_init();
    if (!curl)
        return fail(TStep::Connect, QStringLiteral("Невозможно создать подключение"));

    const QByteArray url = (s.Tls == TTls::Implicit ? QByteArray("smtps://") : QByteArray("smtp://")) + UrlHost(s.Host)
        + ":" + QByteArray::number(s.Port);
    const QByteArray fromBytes = Bracketed(from);
    curl_slist *rcpt = nullptr;
    for (const QString &r : recipients)
        rcpt = curl_slist_append(rcpt, Bracketed(r).constData());
    const QByteArray login = s.Login.toUtf8(), password = s.Password.toUtf8();
    const QByteArray caFile = QFile::encodeName(s.CaFile);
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

    TUpload upload{&message, 0};
    TTrace trace;
    trace.OnSending = &onSending;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &trace);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(s.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, s.ResponseTimeoutMs / 1000)));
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
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    // An empty proxy also keeps proxy variables of the environment out.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty() && s.ProxyAuthentication) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyLogin.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return result;

    const TStep step = trace.CommandsStarted ? TStep::Send : TStep::Connect;
    QString cause = CauseText(code, s);
    if (cause.isEmpty())
        cause = RefusalText(trace.LastReply);
    if (!cause.isEmpty())
        return fail(step, cause);
    QString text = QString::fromUtf8(errorBuffer).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    // The server's own words say most about a refusal.
    if (trace.LastReply.startsWith('4') || trace.LastReply.startsWith('5'))
        text += QLatin1Char('\n') + QString::fromUtf8(trace.LastReply);
    return fail(step, text);
}

} // namespace SmtpTransport
