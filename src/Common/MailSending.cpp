/*
 * Turns the stored mail settings into the record the SMTP transport takes and keeps history lists
 * with the newest entry first. The CA file and time-outs come from one tuning record shared by the
 * whole program; it is read at each TransportSettings call, so SetTuning changes only settings
 * built after it.
 */
#include "MailSending.h"

namespace MailSending {

namespace {
TTuning &Current()
{
    static TTuning tuning;
    return tuning;
}

// Only the Latin letters fold, as the older program compared them.
QString LatinLower(const QString &text)
{
    // 'A' (65) becomes 'a' (97); Cyrillic letters stay, so history entries that differ in their
    // case remain separate.
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}
} // namespace

void SetTuning(const TTuning &tuning)
{
    Current() = tuning;
}

TTuning Tuning()
{
    return Current();
}

SmtpTransport::TSettings TransportSettings(const TMailConfig &c)
{
    using namespace SmtpTransport;
    TSettings s;
    s.Host = c.MailServer;
    s.Port = c.MailPort;
    s.Authentication = c.MailAuthentication;
    s.Login = c.MailLogin;
    s.Password = c.MailPassword;
    // Out-of-range values are pulled in: 7 counts as 4, and -1 as 0, which selects STARTTLS.
    const int ssl = std::clamp(c.UseSSL, 0, 4);
    if (ssl != 0)
        s.Tls = TTls::Implicit;
    else
        s.Tls = c.MailAuthentication ? TTls::StartTlsRequired : TTls::StartTlsIfOffered;
    if (c.UseProxy) {
        switch (c.ProxyVersion) {
        case 0: s.Proxy = TProxy::Socks4; break;
        case 1: s.Proxy = TProxy::Socks4a; break;
        case 2: s.Proxy = TProxy::Socks5; break;
        default: s.Proxy = TProxy::None; break;
        }
        s.ProxyHost = c.ProxyServer;
        s.ProxyPort = c.ProxyPort;
        s.ProxyAuthentication = c.ProxyAuthentication;
        s.ProxyLogin = c.ProxyLogin;
        s.ProxyPassword = c.ProxyPassword;
    }
    s.CaFile = Current().CaFile;
    s.ConnectTimeoutMs = Current().ConnectTimeoutMs;
    s.ReplyTimeoutMs = Current().ReplyTimeoutMs;
    return s;
}

void AddToHistory(const QString &value, QStringList &list)
{
    const QString key = LatinLower(value);
    // Walking from the end keeps the indices still to be visited valid after a removal.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (LatinLower(list.at(i)) == key)
            list.removeAt(i);
    list.insert(0, value);
    while (list.size() > 100)
        list.removeLast();
}

} // namespace MailSending
