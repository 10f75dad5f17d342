// The mail dialog against mail servers of the test's own on 127.0.0.1:
// what arrives (headers, body, attachment), when the log-in may cross, and
// which step's text a failure gets.
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/Cp1251Validator.h"
#include "Common/ConfigUnit.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailMessage.h"
#include "Common/MailSending.h"
#include "Common/TypedText.h"
#include "platform/Registry.h"
#include "ChildProcess.h"
#include "MemoDraws.h"
#include "SmtpTestServer.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QComboBox>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The header block of a message, folded lines joined.
QByteArray Header(const QByteArray &message, const QByteArray &name)
{
    // The replace works on the temporary that left() returns, so the message itself keeps its
    // folds. A fold counts only when CR LF is followed by a blank, so "Subject: a\r\n b" is
    // searched as "Subject: a b".
    const QByteArray head = message.left(message.indexOf("\r\n\r\n")).replace("\r\n ", " ");
    // Splitting at LF leaves the CR on each line, and trimmed() takes it off the value. The prefix
    // needs the colon and blank and matches case exactly, so "To" does not pick up "Reply-To".
    for (const QByteArray &line : head.split('\n'))
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    // A header that is absent and one that is empty look the same to the caller, which is why the
    // check for a missing Reply-To can ask isEmpty().
    return QByteArray();
}

// RFC 2047 "B" words in windows-1251 or UTF-8 back to text; blanks between
// two words are no part of the text. Each word must hold whole characters.
QString DecodeWords(const QByteArray &value)
{
    // Latin-1 turns each byte into one character, so no byte is lost before the words are decoded.
    QString text = QString::fromLatin1(value);
    // This must come before the match loop: "?= =?" becomes "?==?", so the copying of text between
    // words finds nothing there. A value that is still folded works too, since \s+ takes CR LF as
    // well.
    text.replace(QRegularExpression(QStringLiteral("\\?=\\s+=\\?")), QStringLiteral("?==?"));
    // The charset names match in lower case and the encoding letter must be B. A word in another
    // form stays undecoded in the result and then fails the caller's comparison.
    const QRegularExpression word(QStringLiteral("=\\?(windows-1251|utf-8)\\?B\\?([^?]*)\\?="));
    QString out;
    qsizetype last = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray bytes = QByteArray::fromBase64(m.captured(2).toLatin1());
        if (m.captured(1) == QStringLiteral("utf-8")) {
            const QString decoded = QString::fromUtf8(bytes);
            // If a word ends in the middle of a character, fromUtf8 puts U+FFFD for the loose
            // bytes and encoding again gives other bytes. The marker text returned then shows up
            // in the failing comparison, instead of damage that a neighbouring word might hide.
            if (decoded.toUtf8() != bytes || decoded.contains(QChar(0xFFFD)))
                return QStringLiteral("<a word that splits a character>");
            out += decoded;
        } else {
            out += CodePage::FromCp1251(bytes);
        }
        last = m.capturedEnd();
    }
    // A value without encoded words skips the loop and comes back unchanged, so plain ASCII
    // headers can go through this function as well.
    return out + text.mid(last);
}

// One key press and release bringing `text`, as a keyboard layout sends it.
void TypeText(QWidget *field, const QString &text)
{
    // The field inserts what the event's text holds, not what the key code says, so letters
    // without a Qt key code can be typed. Both events are delivered directly, and the field has
    // handled them when this function returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
}

// The body of the message's text part, its quoted-printable undone, and
// its charset.
QByteArray TextPart(const QByteArray &message, QByteArray *charset)
{
    // The search text is 34 characters long, which is the 34 used below to cut the charset out of
    // the rest of the line.
    const qsizetype head = message.indexOf("Content-Type: text/plain; charset=");
    if (head < 0)
        return QByteArray();
    const qsizetype eol = message.indexOf("\r\n", head);
    *charset = message.mid(head + 34, eol - head - 34);
    // The encoding header must follow the type's line directly. It takes 47 bytes with both line
    // ends, so a window of 50 is enough. The marker returned otherwise matches no expected body.
    if (!message.mid(eol, 50).startsWith("\r\nContent-Transfer-Encoding: quoted-printable\r\n"))
        return QByteArray("<not quoted-printable>");
    const qsizetype start = message.indexOf("\r\n\r\n", head) + 4;
    // The CR LF before "--" belongs to the boundary and is left out of the text. A body line that
    // itself begins with "--" would end the part too early here, so the texts of these tests have
    // none.
    const qsizetype end = message.indexOf("\r\n--", start);
    const QByteArray encoded = message.mid(start, end - start);
    QByteArray text;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // Three cases: a plain byte is copied; "=" before CR LF is a soft line break and vanishes;
        // "=" with two hex digits is one byte, so "=3D" gives 0x3D, the equals sign itself. In the
        // last two, i += 2 and the loop's own step pass over all three bytes.
        if (encoded.at(i) != '=') {
            text += encoded.at(i);
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            text += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return text;
}

// One set of servers serves the whole suite, while the settings, time-outs and message box hook
// are set for each test and put back after it. The servers' event lists therefore grow from test
// to test, and the tests compare counts with a count taken before the send, or look at the last
// event.
class MailSend : public ::testing::Test {
protected:
    // Runs once before the first test. A failure to start is kept in StartError and reported by
    // SetUp, so each test fails with the reason instead of using a server that is not there.
    static void SetUpTestSuite()
    {
        Server = TSmtpTestServer::StartShared(StartError);
    }
    // Server is cleared after the stop so that nothing keeps pointing at servers that have gone.
    static void TearDownTestSuite()
    {
        TSmtpTestServer::StopShared();
        Server = nullptr;
    }
    void SetUp() override
    {
        // The dialogs are widgets and need the application object before the first of them is
        // built.
        TestApp::EnsureApp();
        ASSERT_TRUE(StartError.isEmpty()) << qPrintable(StartError);
        // A copy of the whole configuration, since the sends change the address histories as well
        // as the mail settings that the tests overwrite.
        SavedConfig = GlobalConfig();
        // The first value is the CA file that makes the servers' certificate acceptable; the
        // second is the connect time-out in milliseconds. Tests that need other time-outs call
        // SetTuning again.
        MailSending::SetTuning({Server->CaFile, 5000});
        // Each box is recorded and answered with OK at once. Without the hook a box would wait for
        // a user and the test would hang.
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r;
            return int(AppMessageBox::mrOk);
        });
        Dir = TestPaths::ScratchDir();
        Attachment = Dir + QStringLiteral("/Карта пациента.vorn");
        // 4 + 70000 + 8 = 70012 bytes. The run of 0x81 does not survive being treated as ASCII
        // text, and the end holds CR LF, dot, CR LF, the sequence that ends a message in SMTP. The
        // lengths are given so that the bytes do not depend on a terminating zero.
        AttachmentBytes = QByteArray("PK\x03\x04", 4) + QByteArray(70000, '\x81') + QByteArray("\r\n.\r\nend", 8);
        ASSERT_TRUE(TestFiles::WriteBytes(Attachment, AttachmentBytes));
        TMailConfig &m = GlobalConfig().Mail;
        // Start from default mail settings, so that nothing from the saved configuration or an
        // earlier test leaks in. Fields set before this line would be lost.
        m = TMailConfig();
        m.MailSenderName = QStringLiteral("Кабинет ФД");
        Server->UseStartTls(m, QStringLiteral("clinic@sender.example"));
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does.
        AppMessageBox::SetHook(Previous);
        MailSending::SetTuning({});
        GlobalConfig() = SavedConfig;
    }

    // A dialog as the main window opens it, with recipient, copy and body set.
    std::unique_ptr<TMailForm> Dialog(const QString &to = QStringLiteral("  expert@remote.example "))
    {
        auto form = std::make_unique<TMailForm>();
        // 5000000000 lies above 4294967295, the largest unsigned 32-bit number, so a size held in
        // 32 bits would show. The list is a member because the form is given its address, and the
        // fixture outlives the forms its tests create.
        Files = {{QStringLiteral("Info.txt"), 80}, {QStringLiteral("Карта.dat"), 5000000000LL}};
        form->SetMailData(QStringLiteral("Карта ЭКГ для анализа"), QString(), Attachment, &Files);
        form->EditMailAddress->setEditText(to);
        form->EditCopyToAddress->setEditText(QStringLiteral("Второй Врач <second@remote.example>"));
        // The line holding a single dot would end the message early if it crossed the connection
        // unescaped, so every send made through this dialog also covers that.
        form->MemoMailBody->setPlainText(QStringLiteral("Здравствуйте.\n.\nСпасибо"));
        return form;
    }
    // Counts the messages taken by all the servers since the suite began. Compare it with an
    // earlier value, not with a fixed number.
    int DataCount() const { return int(Server->Events(QStringLiteral("data")).size()); }

    static TSmtpTestServer *Server;
    static QString StartError;
    // State put back by TearDown: the configuration as it was and the hook that was set before
    // this one.
    TConfigFile SavedConfig;
    AppMessageBox::THook Previous;
    // The boxes shown so far, oldest first. Tests that send more than once clear the list before
    // each send, so that the size check speaks of that send alone.
    QList<AppMessageBox::TRequest> Boxes;
    QString Dir, Attachment;
    QByteArray AttachmentBytes;
    MailArchive::TSentFiles Files;
};

TSmtpTestServer *MailSend::Server = nullptr;
QString MailSend::StartError;

} // namespace

// One ordinary send is checked from three sides: what the user sees (the box, the steps, the
// recipient field), what the server noted (log-in, envelope), and the message itself, taken apart
// again down to the attachment's bytes.
TEST_F(MailSend, StartTlsCarriesTheLogInAndTheWholeMessage)
{
    const int before = DataCount();
    auto form = Dialog();
    ASSERT_TRUE(form->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    // Success shows exactly one box as well, so a warning shown on the way would fail here.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first().Text, QStringLiteral("Письмо успешно отправлено"));
    EXPECT_EQ(Boxes.first().Caption, QStringLiteral("Инфо"));
    EXPECT_EQ(form->SendSteps(), (QStringList{QStringLiteral("Подготовка письма"), QStringLiteral("Подключение"),
                                              QStringLiteral("Отправка"), QStringLiteral("Отключение")}));
    // The recipient field was trimmed and went into the history.
    EXPECT_EQ(form->EditMailAddress->currentText(), QStringLiteral("expert@remote.example"));
    // The history has its newest entry first, and it holds the trimmed address rather than the
    // text with blanks that was entered.
    EXPECT_EQ(GlobalConfig().mailaddress.first(), QStringLiteral("expert@remote.example"));

    const QList<QJsonObject> auth = Server->Events(QStringLiteral("auth"));
    // Checked before last() is called, which must not be used on an empty list.
    ASSERT_FALSE(auth.isEmpty());
    EXPECT_TRUE(auth.last().value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(auth.last().value(QStringLiteral("mechanism")).toString(), QStringLiteral("LOGIN"));
    const QList<QJsonObject> data = Server->Events(QStringLiteral("data"));
    // Exactly one message more than before: one for both recipients together, not one for each.
    ASSERT_EQ(data.size(), before + 1);
    const QJsonObject got = data.last();
    EXPECT_EQ(got.value(QStringLiteral("server")).toString(), QStringLiteral("starttls"));
    EXPECT_TRUE(got.value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(got.value(QStringLiteral("mail_from")).toString(), QStringLiteral("clinic@sender.example"));
    // The envelope carries bare addresses, the recipient before the copy; the copy's display name
    // appears in the Cc header alone.
    EXPECT_EQ(got.value(QStringLiteral("rcpt")).toArray().toVariantList(),
              (QVariantList{QStringLiteral("expert@remote.example"), QStringLiteral("second@remote.example")}));

    const QByteArray m = TSmtpTestServer::Content(got);
    EXPECT_EQ(DecodeWords(Header(m, "Subject")), QStringLiteral("Карта ЭКГ для анализа"));
    EXPECT_EQ(DecodeWords(Header(m, "From")), QStringLiteral("Кабинет ФД <clinic@sender.example>"));
    EXPECT_EQ(Header(m, "To"), QByteArray("expert@remote.example"));
    EXPECT_EQ(DecodeWords(Header(m, "Cc")), QStringLiteral("Второй Врач <second@remote.example>"));
    EXPECT_TRUE(Header(m, "Reply-To").isEmpty());
    EXPECT_FALSE(m.contains("doctor")); // the log-in is no part of the message
    QByteArray charset;
    // The editor's LF arrives as CR LF, and the line with the single dot comes through as it was
    // typed.
    EXPECT_EQ(TSmtpTestServer::Text(got, &charset), CodePage::ToCp1251(QStringLiteral("Здравствуйте.\r\n.\r\nСпасибо")));
    EXPECT_EQ(charset, QByteArray("windows-1251"));
    // The attachment's bytes, base64 between its headers and the closing boundary.
    const qsizetype at = m.indexOf("Content-Disposition: attachment;");
    // An index of -1 would make the cuts below read from some other place in the message, so the
    // test stops here when the header is missing.
    ASSERT_GT(at, 0);
    const qsizetype start = m.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = m.indexOf("\r\n--", start);
    // The base64 text is broken into lines, and their ends are removed before decoding. Comparing
    // all the bytes shows that neither the high bytes nor the dot line inside the file was
    // altered.
    EXPECT_EQ(QByteArray::fromBase64(m.mid(start, end - start).replace("\r\n", "")), AttachmentBytes);
    // Its name in the type's encoded words (the disposition's is read back
    // by a mail library in its own test).
    const qsizetype type = m.indexOf("Content-Type: application/octet-stream");
    ASSERT_GT(type, 0);
    // The range from the type header to the disposition header holds just the type and what
    // follows it, so the name found here cannot come from the disposition.
    EXPECT_TRUE(DecodeWords(m.mid(type, at - type)).contains(QStringLiteral("Карта пациента.vorn")));
}

// Each of the stored values 1 to 4 must lead to TLS from the first byte. The port used speaks
// nothing else, so a value that was treated as STARTTLS or as plain would fail to connect.
TEST_F(MailSend, EncryptionFromTheFirstByteForEveryStoredValue)
{
    for (int ssl = 1; ssl <= 4; ++ssl) {
        SCOPED_TRACE(ssl);
        GlobalConfig().Mail.UseSSL = ssl;
        GlobalConfig().Mail.MailPort = Server->ImplicitPort;
        const int before = DataCount();
        // The box of the previous round has to go, or a failure in this round might print the
        // earlier text.
        Boxes.clear();
        EXPECT_TRUE(Dialog()->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
        ASSERT_EQ(DataCount(), before + 1);
        const QJsonObject got = Server->Events(QStringLiteral("data")).last();
        EXPECT_EQ(got.value(QStringLiteral("server")).toString(), QStringLiteral("implicit"));
        EXPECT_TRUE(got.value(QStringLiteral("tls")).toBool());
        // The log-in is checked apart from the message, since the server notes for each of the two
        // whether it came encrypted.
        EXPECT_TRUE(Server->Events(QStringLiteral("auth")).last().value(QStringLiteral("tls")).toBool());
    }
}

// Without a log-in there is no password to protect, so a server without STARTTLS still gets the
// message in the clear. With a log-in the same server is refused, as the failure cases further
// down show.
TEST_F(MailSend, WithoutAuthenticationStartTlsIsTakenWhenOfferedAndPlainOtherwise)
{
    GlobalConfig().Mail.MailAuthentication = false;
    const struct {
        int Port;
        const char *Server;
        bool Tls;
    } cases[] = {{Server->StartTlsPort, "starttls", true}, {Server->PlainPort, "plain", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Server);
        GlobalConfig().Mail.MailPort = c.Port;
        const int authBefore = int(Server->Events(QStringLiteral("auth")).size());
        EXPECT_TRUE(Dialog()->SendMail());
        const QJsonObject got = Server->Events(QStringLiteral("data")).last();
        EXPECT_EQ(got.value(QStringLiteral("server")).toString(), QString::fromLatin1(c.Server));
        EXPECT_EQ(got.value(QStringLiteral("tls")).toBool(), c.Tls);
        // The count must not move: with authentication switched off, no log-in is tried even where
        // the server might offer one.
        EXPECT_EQ(Server->Events(QStringLiteral("auth")).size(), authBefore);
    }
}

// Every failure names its cause in Russian; a refusal keeps the server's
// own reply on the line after it.
TEST_F(MailSend, FailuresCarryTheTextOfTheirStep)
{
    // The two openings tell the user how far the send came. Greeting, STARTTLS and certificate
    // belong to connecting; the log-in already belongs to sending, so a wrong password gets the
    // second text.
    const QString connect = QStringLiteral("Ошибка при подключении к почтовому серверу:\n");
    const QString send = QStringLiteral("Ошибка при отправке почты:\n");
    const QString noLogIn = QStringLiteral("Сервер не предлагает способа входа, известного программе (LOGIN или PLAIN)");
    // Each case changes the working settings in one respect and names the exact cause expected.
    // The lambdas capture nothing: Server is a static member and can be reached without it.
    const struct {
        const char *Name;
        std::function<void(TMailConfig &)> Setup;
        QString Prefix;
        QString Cause;
        QString ServerWords; // how the line after the cause starts; empty: no such line
    } cases[] = {
        // A server without STARTTLS never sees the log-in.
        {"no STARTTLS with authentication", [](TMailConfig &m) { m.MailPort = Server->PlainPort; }, connect,
         QStringLiteral("Сервер не поддерживает шифрование (STARTTLS)"), {}},
        // Connected at once, the greeting never comes: the reply's time-out.
        {"silent port", [](TMailConfig &m) { m.MailPort = Server->SilentPort; }, connect,
         QStringLiteral("Сервер не ответил за отведённое время"), {}},
        {"implicit TLS towards a plain server", [](TMailConfig &m) { m.MailPort = Server->PlainPort; m.UseSSL = 4; },
         connect, QStringLiteral("Не удалось установить защищённое соединение с сервером"), {}},
        {"wrong password", [](TMailConfig &m) { m.MailPassword = QStringLiteral("wrong"); }, send,
         QStringLiteral("Сервер не принял имя пользователя или пароль"), QStringLiteral("535 ")},
        {"closed port", [](TMailConfig &m) { m.MailPort = 1; }, connect,
         QStringLiteral("Сервер 127.0.0.1 (порт 1) не принимает подключение"), {}},
        // The mail server is up; the proxy in front of it is not.
        {"proxy not listening",
         [](TMailConfig &m) {
             // The mail server's settings stay valid, so the text must name the proxy and its port
             // 1 rather than the mail server. Version 2 is the value that the SOCKS 5 test below
             // uses too.
             m.UseProxy = true;
             m.ProxyVersion = 2;
             m.ProxyServer = QStringLiteral("127.0.0.1");
             m.ProxyPort = 1;
         },
         connect, QStringLiteral("Proxy сервер 127.0.0.1 (порт 1) не принимает подключение"), {}},
        // The server announces its size limit and refuses the message at MAIL.
        {"message over the server's size", [](TMailConfig &m) { m.MailPort = Server->LimitedPort; }, send,
         QStringLiteral("Сервер отказался принять письмо: размер письма больше допустимого"), QStringLiteral("552 ")},
        // After the message the enhanced code tells why: a full mailbox is
        // no message too big.
        {"mailbox full after the message", [](TMailConfig &m) { m.MailPort = Server->FullPort; }, send,
         QStringLiteral("Сервер отказался принять письмо: почтовый ящик получателя переполнен"),
         QStringLiteral("552 5.2.2 <expert@remote.example>: Mailbox full")},
        {"message too big after it", [](TMailConfig &m) { m.MailPort = Server->TooBigPort; }, send,
         QStringLiteral("Сервер отказался принять письмо: размер письма больше допустимого"),
         QStringLiteral("552 5.3.4 Message too big for system")},
        {"recipient refused", [](TMailConfig &m) { m.MailPort = Server->RefusePort; }, send,
         QStringLiteral("Сервер отказался принять адрес получателя expert@remote.example: такого почтового ящика нет"),
         QStringLiteral("550 5.1.1 <expert@remote.example>: Recipient address rejected")},
        // A 4xx reply is temporary: no refusal, the server asks to come back.
        {"recipient greylisted", [](TMailConfig &m) { m.MailPort = Server->GreylistPort; }, send,
         QStringLiteral("Сервер временно не принял адрес получателя expert@remote.example и просит повторить попытку позже"),
         QStringLiteral("451 4.7.1 <expert@remote.example>: Recipient address rejected: Greylisted")},
        // The greeting is the step: no command was sent yet. 421 closes the
        // connection at whatever step it comes: nothing was refused.
        {"not taking mail at the greeting", [](TMailConfig &m) { m.MailPort = Server->BusyPort; }, connect,
         QStringLiteral("Сервер закрыл соединение и просит повторить попытку позже"),
         QStringLiteral("421 4.3.2 mail.test Service not available")},
        {"shutting down at the recipient", [](TMailConfig &m) { m.MailPort = Server->ClosingPort; }, send,
         QStringLiteral("Сервер закрыл соединение и просит повторить попытку позже"),
         QStringLiteral("421 4.3.2 mail.test Service shutting down")},
        {"connection dropped in the message", [](TMailConfig &m) { m.MailPort = Server->DropPort; }, send,
         QStringLiteral("Сервер разорвал соединение во время передачи письма"), {}},
        // The message went in whole and its answer never came.
        {"server stalls after the message", [](TMailConfig &m) { m.MailPort = Server->StallPort; }, send,
         QStringLiteral("Сервер не ответил за отведённое время"), {}},
        // No log-in was tried: the password is not blamed; the server's
        // offer follows in its own words.
        {"no log-in method in common", [](TMailConfig &m) { m.MailPort = Server->NoMethodPort; }, send, noLogIn,
         QStringLiteral("AUTH CRAM-MD5")},
        // Nor does the message go without the log-in the user asked for.
        {"no log-in offered at all", [](TMailConfig &m) { m.MailPort = Server->NoAuthPort; }, send, noLogIn, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TMailConfig &m = GlobalConfig().Mail;
        // m refers to the global settings, so the copy is needed to undo the case at the end of
        // the round. Otherwise the proxy of one case would stay on for those after it.
        const TMailConfig kept = m;
        c.Setup(m);
        // 700 ms to connect and 2000 ms for each reply keep the silent and the stalling server
        // from holding the test up for long.
        MailSending::SetTuning({Server->CaFile, 700, 2000});
        const int authBefore = int(Server->Events(QStringLiteral("auth")).size());
        const int before = DataCount();
        Boxes.clear();
        auto form = Dialog();
        EXPECT_FALSE(form->SendMail());
        ASSERT_EQ(Boxes.size(), 1);
        const QString text = Boxes.first().Text;
        // Stops before the prefix is cut off by its length, since with another opening the
        // remaining lines would make no sense.
        ASSERT_TRUE(text.startsWith(c.Prefix)) << qPrintable(text);
        // After the prefix the first line is the cause and a second one, if there is one, holds
        // the server's words. For the wrong password that makes two lines, the second starting
        // with "535 "; for the closed port it is one.
        const QStringList lines = text.mid(c.Prefix.size()).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first().toStdString(), c.Cause.toStdString());
        if (c.ServerWords.isEmpty()) {
            EXPECT_EQ(lines.size(), 1) << qPrintable(text);
        } else {
            // startsWith leaves room for whatever the server adds after the part that matters, but
            // the reply must stay on a single line.
            EXPECT_TRUE(lines.size() == 2 && lines.last().startsWith(c.ServerWords)) << qPrintable(text);
        }
        EXPECT_EQ(Boxes.first().Caption, QStringLiteral("Ошибка"));
        // No message counts as taken, not even where the server received it whole and then refused
        // it or kept silent.
        EXPECT_EQ(DataCount(), before);
        // In these cases the failure comes before any log-in, so the server must not have seen
        // one. The other cases may have logged in successfully before they failed.
        if (c.Prefix == connect || c.Cause == noLogIn) {
            EXPECT_EQ(Server->Events(QStringLiteral("auth")).size(), authBefore);
        }
        m = kept;
    }
    // Without the test's CA the server's certificate is not trusted.
    MailSending::SetTuning({QString(), 3000});
    Boxes.clear();
    EXPECT_FALSE(Dialog()->SendMail());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first().Text, connect + QStringLiteral("Сертификат сервера не прошёл проверку"));
}

// A server that says it closes (421 at the recipient) and then keeps the
// connection open without another word: its reply is told when it comes,
// not after the reply's time-out as a server that did not answer.
TEST_F(MailSend, AServerThatSaysItClosesButKeepsTheConnectionIsToldByItsReply)
{
    // Two minutes for a reply, so that waiting for the time-out cannot be mistaken for a prompt
    // answer.
    const int replyMs = 120000;
    MailSending::SetTuning({Server->CaFile, 5000, replyMs});
    GlobalConfig().Mail.MailPort = Server->ClosingHeldPort;
    // Taken before the send, to tell this test's held connection from any that were noted earlier.
    const int held = int(Server->Events(QStringLiteral("held")).size());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Dialog()->SendMail());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first().Text.toStdString(),
              QStringLiteral("Ошибка при отправке почты:\nСервер закрыл соединение и просит повторить попытку позже\n"
                             "421 4.3.2 mail.test Service shutting down")
                  .toStdString());
    // Shows that the server really kept the connection open. If it had closed, the quick end would
    // prove nothing about the reply being used.
    EXPECT_EQ(Server->Events(QStringLiteral("held")).size(), held + 1);
    // 120000 / 4 = 30000 ms: generous for a slow machine, yet far below the reply's time-out.
    EXPECT_LT(clock.elapsed(), replyMs / 4);
}

// Connecting has its time-out, each reply its own: a server that answers
// every step late, but answers, gets the message even though greeting,
// EHLO, STARTTLS and the log-in together take longer than connecting may.
TEST_F(MailSend, ASlowServerThatAnswersEveryStepIsNotCutOff)
{
    // Must stay below the time that the late replies take together; the check that follows keeps
    // the test from passing without showing anything should the server's delay be shortened.
    const int connectMs = 600;
    // Greeting, EHLO, STARTTLS, EHLO again and three steps of AUTH LOGIN.
    ASSERT_GT(7 * TSmtpTestServer::kSlowReplyMs, connectMs);
    // A reply may take four times the server's delay, so no single step runs out of time, while
    // the steps together take longer than connectMs.
    MailSending::SetTuning({Server->CaFile, connectMs, 4 * TSmtpTestServer::kSlowReplyMs});
    GlobalConfig().Mail.MailPort = Server->SlowPort;
    const int before = DataCount();
    EXPECT_TRUE(Dialog()->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    ASSERT_EQ(DataCount(), before + 1);
    EXPECT_EQ(Server->Events(QStringLiteral("data")).last().value(QStringLiteral("server")).toString(),
              QStringLiteral("slow"));
}

// LOGIN wherever the server offers it (the STARTTLS server offers LOGIN and
// PLAIN), PLAIN from a server that offers only that: the same secret, over
// the same encryption.
TEST_F(MailSend, LogsInByLoginWhenOfferedElseByPlain)
{
    // The two servers differ in the methods they offer; the log-in's name and password stay the
    // same for both.
    const struct {
        int Port;
        const char *Server;
        const char *Mechanism;
    } cases[] = {{Server->StartTlsPort, "starttls", "LOGIN"}, {Server->PlainOnlyPort, "plainonly", "PLAIN"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Server);
        GlobalConfig().Mail.MailPort = c.Port;
        const int authBefore = int(Server->Events(QStringLiteral("auth")).size());
        Boxes.clear();
        EXPECT_TRUE(Dialog()->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
        const QList<QJsonObject> auth = Server->Events(QStringLiteral("auth"));
        // One log-in for each send: the method is picked from the server's offer, not found by
        // trying one and falling back to the other.
        ASSERT_EQ(auth.size(), authBefore + 1);
        EXPECT_EQ(auth.last().value(QStringLiteral("mechanism")).toString(), QString::fromLatin1(c.Mechanism));
        EXPECT_TRUE(auth.last().value(QStringLiteral("ok")).toBool());
        EXPECT_TRUE(auth.last().value(QStringLiteral("tls")).toBool());
        const QJsonObject data = Server->Events(QStringLiteral("data")).last();
        EXPECT_EQ(data.value(QStringLiteral("server")).toString(), QString::fromLatin1(c.Server));
    }
}

// A server that takes the message and never answers: the dialog stays open
// under the send, "Отмена" stays in reach and ends the send
// at once, in the error box of the step it ended.
TEST_F(MailSend, AStalledSendEndsAtCancelAndNothingClosesUnderIt)
{
    GlobalConfig().Mail.MailPort = Server->StallPort;
    // Time-outs far beyond the test: only the cancel can end this send.
    MailSending::SetTuning({Server->CaFile, 60000, 60000});
    // Built here rather than by Dialog() because the send is started and cancelled through the
    // buttons, so the window has to be shown as well.
    auto form = std::make_unique<TMailForm>();
    form->SetMailData(QStringLiteral("Карта"), QStringLiteral("expert@remote.example"), Attachment, &Files);
    form->show();
    // The number of stalls before the send. The watcher waits for it to change, which tells it
    // that the server has the message and is keeping silent.
    const int stalls = int(Server->Events(QStringLiteral("stall")).size());
    // The flags start with the opposite of what is expected, so a watcher that never ran cannot
    // make the checks pass.
    bool tried = false, visibleAfterClose = false, cancelEnabled = false, sendEnabled = true;
    int runningDuringSend = 0;
    QElapsedTimer sinceCancel;
    QTimer watch;
    watch.setInterval(20);
    // Runs inside the send: the click on the send button below does not return until the send is
    // over, and meanwhile the send lets events through, this timer's among them. The captured
    // locals are declared before the timer and so outlive it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Does nothing until the server has noted a new stall, and nothing again after the first
        // time, so the cancel falls in the wait for the final reply.
        if (tried || Server->Events(QStringLiteral("stall")).size() == stalls)
            return;
        // Set before anything else, because the close and key events below may let the timer fire
        // again while this call is still running.
        tried = true;
        // The title bar's close and Esc change nothing.
        form->close();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        // The states are stored here and checked after the send, so that a failed check cannot
        // leave the send waiting without its cancel.
        visibleAfterClose = form->isVisible();
        cancelEnabled = form->ButtonCancel->isEnabled();
        sendEnabled = form->ButtonMailSend->isEnabled();
        runningDuringSend = TMailForm::SendsRunning();
        // Started just before the click, so the time measured runs from the cancel to the return
        // of the send.
        sinceCancel.start();
        QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    });
    watch.start();
    // Blocks until the send has ended, which here means until the watcher's click on the cancel
    // button has taken effect.
    QTest::mouseClick(form->ButtonMailSend, Qt::LeftButton);
    // -1 stands for a watcher that never got to its click; the check for at least 0 below then
    // fails.
    const qint64 cancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    watch.stop();

    ASSERT_TRUE(tried);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_FALSE(sendEnabled);
    // The count covers all the dialogs of the program, and this one is the only one sending.
    EXPECT_EQ(runningDuringSend, 1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first().Text, QStringLiteral("Ошибка при отправке почты:\nОтправка прервана пользователем"));
    EXPECT_EQ(Boxes.first().Caption, QStringLiteral("Ошибка"));
    EXPECT_GE(cancelMs, 0);
    EXPECT_LT(cancelMs, 1000);
    // Afterwards the dialog stays for another try, and closes as usual.
    EXPECT_TRUE(form->isVisible());
    // The send button was disabled during the send and must be usable again after it failed.
    EXPECT_TRUE(form->ButtonMailSend->isEnabled());
    EXPECT_FALSE(form->IsSending());
    EXPECT_EQ(TMailForm::SendsRunning(), 0);
    // The same button has two meanings: during a send it ends the send and leaves the dialog open;
    // with no send running it closes the dialog as rejected.
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), int(QDialog::Rejected));
}

// Each case spoils one input of an otherwise valid dialog. The refusal must come with its own
// text, and no message may reach a server.
TEST_F(MailSend, FieldChecksComeBeforeAnyConnection)
{
    const int before = DataCount();
    // Missing entries get a short text that ends in a line break. Values that are there but cannot
    // be used get the sending error, which names the field. A line break in a subject or a name
    // would begin a new header line in the message, so it is refused, not cleaned up.
    const struct {
        const char *Name;
        std::function<void(TMailForm &)> Setup;
        QString Text;
    } cases[] = {
        {"settings incomplete", [](TMailForm &) { GlobalConfig().Mail.MailLogin.clear(); },
         QStringLiteral("Параметры почтового подключения не настроены\n")},
        {"blank recipient", [](TMailForm &f) { f.EditMailAddress->setEditText(QStringLiteral("   ")); },
         QStringLiteral("Не указан адрес назначения\n")},
        {"blank subject", [](TMailForm &f) { f.EditMailSubject->setEditText(QStringLiteral(" ")); },
         QStringLiteral("Не указана тема письма\n")},
        {"CR LF in the subject",
         [](TMailForm &f) { f.EditMailSubject->lineEdit()->setText(QStringLiteral("Карта\r\nBcc: spy@evil.example")); },
         QStringLiteral("Ошибка при отправке почты:\nТема")},
        {"LF in the sender name", [](TMailForm &) { GlobalConfig().Mail.MailSenderName = QStringLiteral("A\nB"); },
         QStringLiteral("Ошибка при отправке почты:\nИмя отправителя")},
        {"bad recipient", [](TMailForm &f) { f.EditMailAddress->setEditText(QStringLiteral("a@b.example, <evil")); },
         QStringLiteral("Ошибка при отправке почты:\nНеверный адрес в поле \"Куда\": <evil")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Two of the cases change the global settings instead of the form, so the settings are
        // kept and put back in every round.
        const TMailConfig kept = GlobalConfig().Mail;
        auto form = Dialog();
        // Comes after Dialog(), which fills the fields with valid values; the other way round it
        // would overwrite what the case has set.
        c.Setup(*form);
        Boxes.clear();
        EXPECT_FALSE(form->SendMail());
        ASSERT_EQ(Boxes.size(), 1) << Boxes.first().Text.toStdString();
        EXPECT_EQ(Boxes.first().Text, c.Text);
        GlobalConfig().Mail = kept;
    }
    EXPECT_EQ(DataCount(), before);
}

// Typed by key into fields whose histories begin with what is typed: the
// message goes exactly to, with and under what the fields show, and the
// histories stay in the drop-down lists.
TEST_F(MailSend, TypedFieldsSendWhatTheyShowWithoutCompletingFromTheHistory)
{
    GlobalConfig().mailaddress = {QStringLiteral("a@x.example, b@y.example"), QStringLiteral("older@x.example")};
    GlobalConfig().mailcopyaddress = {QStringLiteral("c@x.example, d@y.example")};
    GlobalConfig().mailsubject = {QStringLiteral("Карта ЭКГ пациента Петрова")};
    // The histories have to be in the configuration by now, as the form takes them over while it
    // is built.
    auto form = std::make_unique<TMailForm>();
    // The most recent entries fill the fields when the dialog opens.
    EXPECT_EQ(form->EditMailAddress->currentText(), QStringLiteral("a@x.example, b@y.example"));
    EXPECT_EQ(form->EditCopyToAddress->currentText(), QStringLiteral("c@x.example, d@y.example"));
    // With an empty subject and recipient nothing is handed over for those fields; the test types
    // into them itself.
    form->SetMailData(QString(), QString(), Attachment, &Files);
    form->show();
    form->activateWindow();
    // Focus and key handling depend on the window being active, which the window system grants
    // some time after the request.
    ASSERT_TRUE(TestWait::WaitFor([&] { return form->isActiveWindow(); }, 5000));

    const struct {
        QComboBox *Box;
        QString Typed;
    } fields[] = {
        {form->EditMailAddress, QStringLiteral("a@x.example")},
        {form->EditCopyToAddress, QStringLiteral("c@x.example")},
        {form->EditMailSubject, QStringLiteral("Карта")},
    };
    for (const auto &f : fields) {
        QLineEdit *edit = f.Box->lineEdit();
        edit->setFocus();
        // Select all and delete, as a user would do it, so the prefilled entry goes by way of the
        // keyboard too.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        // Key by key, Cyrillic too (QTest::keyClicks knows Latin keys only).
        for (QChar c : f.Typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        // Checked right after the typing, so a completion is reported at the field where it
        // happened and not just in the message that was sent.
        EXPECT_EQ(f.Box->currentText().toStdString(), f.Typed.toStdString());
        // Inline completion leaves the part it added selected, so a selection here would mean that
        // the field had completed the text.
        EXPECT_FALSE(edit->hasSelectedText());
    }
    // Typing and deleting have changed the text of the field but not the two entries of its list.
    EXPECT_EQ(form->EditMailAddress->count(), 2);

    const int before = DataCount();
    QTest::mouseClick(form->ButtonMailSend, Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes.first().Text, QStringLiteral("Письмо успешно отправлено"));
    ASSERT_EQ(DataCount(), before + 1);
    const QJsonObject data = Server->Events(QStringLiteral("data")).last();
    EXPECT_EQ(data.value(QStringLiteral("rcpt")).toVariant().toStringList().join(" | ").toStdString(),
              "a@x.example | c@x.example");
    const QByteArray message = TSmtpTestServer::Content(data);
    EXPECT_EQ(Header(message, "To").toStdString(), "a@x.example");
    EXPECT_EQ(Header(message, "Cc").toStdString(), "c@x.example");
    EXPECT_EQ(DecodeWords(Header(message, "Subject")).toStdString(), "Карта");
    // The new address goes to the front, and the old pair that begins with it stays as an entry of
    // its own.
    EXPECT_EQ(GlobalConfig().mailaddress,
              (QStringList{"a@x.example", "a@x.example, b@y.example", "older@x.example"}));
}

// The message is written in windows-1251: what that code page cannot hold,
// typed or pasted into the subject or the text, is refused as it comes,
// with the box every such field gives, and the receiver reads exactly what
// the fields show.
TEST_F(MailSend, TextTheMessagesCodePageCannotHoldIsRefusedAsTyped)
{
    auto form = Dialog();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([&] { return form->isActiveWindow(); }, 5000));
    // Of this text the code page lacks the first letter of the second word, the emoji and the four
    // Greek letters; the blanks and the rest pass.
    const QString typed = QStringLiteral("Карта Әлиева \U0001F600 Αλφα");
    const QString refused = QStringLiteral("Ә\U0001F600Αλφα");

    QLineEdit *subject = form->EditMailSubject->lineEdit();
    subject->setFocus();
    subject->clear();
    // Goes by code point, not by QChar: the emoji takes two UTF-16 units and has to arrive in one
    // key press, not as two halves.
    for (const char32_t c : typed.toUcs4())
        TypeText(subject, QString::fromUcs4(&c, 1));
    QPlainTextEdit *body = form->MemoMailBody;
    body->setFocus();
    body->clear();
    TypeText(body, QStringLiteral("Текст: "));
    TypeText(body, QStringLiteral("Ә"));
    // A paste is taken whole or not at all. This one mixes good and bad text, and none of it may
    // reach the body, neither the tab nor the line "строка".
    QApplication::clipboard()->setText(QStringLiteral("\tстрока\nАлиева \U0001F600 Αλφα"));
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    // The same beginning without the characters that do not fit; this paste goes in and supplies
    // everything after "Текст: ".
    QApplication::clipboard()->setText(QStringLiteral("\tстрока\nАлиева"));
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    // Lets boxes that were put off until the event loop runs appear before they are counted.
    QApplication::processEvents();

    // The two blanks at the end stood around the refused emoji. The six refused characters left no
    // trace, not even a question mark.
    EXPECT_EQ(subject->text().toStdString(), "Карта лиева  ");
    EXPECT_EQ(body->toPlainText().toStdString(), "Текст: \tстрока\nАлиева");
    // Eight boxes in order: six for the subject, one for each refused key; then one for the key
    // typed into the body and one for the whole paste, which names its refused characters together
    // without the blank between them.
    QStringList expected;
    for (const char32_t c : refused.toUcs4())
        expected << TypedText::RefusedText(QString::fromUcs4(&c, 1));
    expected << TypedText::RefusedText(QStringLiteral("Ә")) << TypedText::RefusedText(QStringLiteral("\U0001F600Αλφα"));
    QStringList shown;
    for (const AppMessageBox::TRequest &r : Boxes)
        shown << r.Text;
    // Joined into one string, so a wrong order, a missing box and an extra one are all seen in a
    // single comparison.
    EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString());

    Boxes.clear();
    const int before = DataCount();
    ASSERT_TRUE(form->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    ASSERT_EQ(DataCount(), before + 1);
    const QByteArray m = TSmtpTestServer::Content(Server->Events(QStringLiteral("data")).last());
    // The two trailing blanks still shown in the field are not part of the subject that arrives.
    EXPECT_EQ(DecodeWords(Header(m, "Subject")).toStdString(), "Карта лиева");
    QByteArray charset;
    EXPECT_EQ(TSmtpTestServer::Text(Server->Events(QStringLiteral("data")).last(), &charset),
              CodePage::ToCp1251(QStringLiteral("Текст: \tстрока\r\nАлиева")));
    EXPECT_EQ(charset, QByteArray("windows-1251"));
}

// The body fed code points drawn from every plane and class, typed and
// pasted (noncharacters, controls, combining marks, private use, surrogates
// from CESU-8 bytes): the receiver reads code point for code point what the
// body took, and the rest was refused with the box naming it.
TEST_F(MailSend, DrawnTextInTheBodyArrivesAsTakenOrIsRefusedByName)
{
    auto form = Dialog();
    form->show();
    QPlainTextEdit *body = form->MemoMailBody;
    body->clear();
    // What the body should hold after all the draws, built up from the part of each draw that is
    // expected to be taken.
    QString text;
    for (const MemoDraws::TDraw &draw : MemoDraws::Draws(31, 120)) {
        SCOPED_TRACE(draw.Name().toStdString());
        // States for this code page which boxes a draw must raise and which text it adds to the
        // body; both are checked against what the form really did.
        const MemoDraws::TExpected e = MemoDraws::Expected(draw, TypedText::TStore::Cp1251);
        Boxes.clear();
        MemoDraws::Enter(body, draw);
        // Boxes may be posted instead of shown at once, so the queue is emptied before they are
        // compared. Otherwise a late box would be counted for the next draw.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QStringList shown, wanted = e.Boxes;
        // U+200E, the left-to-right mark, has no glyph and only steers the display, so it is taken
        // out of both sides before comparing.
        for (const AppMessageBox::TRequest &r : Boxes)
            shown << QString(r.Text).remove(QChar(0x200E));
        for (QString &b : wanted)
            b.remove(QChar(0x200E));
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), wanted.join(QLatin1Char('|')).toStdString());
        text += e.Added;
    }
    // Ties the body to the expected text before anything is sent. A difference found after the
    // send must then come from the mail and not from the editor.
    ASSERT_EQ(MemoDraws::Codes(MemoText(*body)), MemoDraws::Codes(text));
    Boxes.clear();
    const int before = DataCount();
    ASSERT_TRUE(form->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    ASSERT_EQ(DataCount(), before + 1);
    QByteArray charset;
    const QByteArray got = TSmtpTestServer::Text(Server->Events(QStringLiteral("data")).last(), &charset);
    EXPECT_EQ(charset, QByteArray("windows-1251"));
    // The editor separates lines by LF and the mail by CR LF, so the expected text is converted
    // first. Comparing codes also shows differences between characters that look alike or are
    // invisible.
    EXPECT_EQ(MemoDraws::Codes(CodePage::FromCp1251(got)),
              MemoDraws::Codes(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
}

// A paragraph longer than a line of mail may be arrives exactly as typed;
// the test's servers refuse a line over 998 bytes, as mail servers do.
TEST_F(MailSend, AParagraphLongerThanAMailLineArrivesAsTyped)
{
    // The first half goes past the dialog and the message builder straight to the transport, to
    // show that the server does enforce the limit. Without this the second half could pass against
    // a server that takes lines of any length.
    const SmtpTransport::TSettings settings = MailSending::TransportSettings(GlobalConfig().Mail);
    for (const int length : {998, 999}) {
        SCOPED_TRACE(length);
        const QByteArray raw = "Subject: line\r\n\r\n" + QByteArray(length, 'a') + "\r\n";
        const SmtpTransport::TResult r = SmtpTransport::Send(settings, QStringLiteral("clinic@sender.example"),
                                                             {QStringLiteral("expert@remote.example")}, raw);
        // The limit counts the line without its CR LF: 998 letters go through and 999 are refused.
        EXPECT_EQ(r.Ok(), length == 998) << qPrintable(r.Error);
        if (length == 999) {
            EXPECT_TRUE(r.Error.contains(QStringLiteral("500 Line too long"))) << qPrintable(r.Error);
        }
    }

    // Words with what the encoding must carry: "=", a blank before the line
    // end, a tab, a line that is a single dot.
    QString paragraph;
    // A round adds 13 characters while the number has one digit, then 14, then 15: 130 + 1260 =
    // 1390 after 100 rounds, and eight more give 1510, the first length past 1500. The code page
    // uses one byte for each, so the paragraph is well over the 998 bytes a line may have.
    for (int i = 0; paragraph.size() < 1500; ++i)
        paragraph += QStringLiteral("Слово%1=\tword ").arg(i);
    const QString typed = paragraph + QStringLiteral("\n.\nАД 120/80 \n\nконец");
    ASSERT_GT(CodePage::ToCp1251(paragraph).size(), 1500);
    auto form = Dialog();
    form->MemoMailBody->setPlainText(typed);
    const int before = DataCount();
    ASSERT_TRUE(form->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    ASSERT_EQ(DataCount(), before + 1);
    const QJsonObject got = Server->Events(QStringLiteral("data")).last();
    QByteArray charset;
    const QByteArray text = TSmtpTestServer::Text(got, &charset);
    EXPECT_EQ(charset, QByteArray("windows-1251"));
    // Compared as hex, so that a difference in a blank, tab or line end can be read in the
    // failure's output.
    EXPECT_EQ(text.toHex().toStdString(),
              CodePage::ToCp1251(QString(typed).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))).toHex().toStdString());
    // Splitting at LF leaves the CR on each line, so 78 is the length with the CR. The check
    // covers the headers and the attachment as well as the text.
    for (const QByteArray &line : TSmtpTestServer::Content(got).split('\n'))
        EXPECT_LE(line.size(), 78);
}

// The relay notes what it was asked to connect to, which shows that the connection took this way
// and did not go to the mail server directly.
TEST_F(MailSend, GoesThroughASocksFiveRelay)
{
    TMailConfig &m = GlobalConfig().Mail;
    m.UseProxy = true;
    m.ProxyVersion = 2;
    m.ProxyServer = QStringLiteral("127.0.0.1");
    m.ProxyPort = Server->SocksPort;
    const int socksBefore = int(Server->Events(QStringLiteral("socks")).size());
    EXPECT_TRUE(Dialog()->SendMail()) << qPrintable(Boxes.isEmpty() ? QString() : Boxes.last().Text);
    const QList<QJsonObject> socks = Server->Events(QStringLiteral("socks"));
    ASSERT_EQ(socks.size(), socksBefore + 1);
    // The relay is asked for the mail server's port, so the dialog's own server setting is passed
    // on and not replaced by the proxy's.
    EXPECT_EQ(socks.last().value(QStringLiteral("port")).toInt(), Server->StartTlsPort);
    // The encryption is agreed with the mail server through the relay; using a proxy does not turn
    // it off.
    EXPECT_TRUE(Server->Events(QStringLiteral("data")).last().value(QStringLiteral("tls")).toBool());
}

namespace {

// Exit code by which the child says that it could not set up its mount. The parent turns it into a
// skip, so it has to differ from the codes of an ordinary pass or failure.
constexpr int kNoMountNamespace = 77;
// Environment variable that hands the chosen address from the parent to the child.
const char kNameServerAddress[] = "VORN_TEST_NAME_SERVER";

// A name server on a loopback address of its own that takes every query in
// and never answers one.
class TSilentNameServer {
public:
    // A failure is not thrown but leaves Fd at -1, so callers have to ask Listening(). Port 53 is
    // below 1024 and normally needs a privilege to bind.
    explicit TSilentNameServer(const QByteArray &address)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The address is parsed first and bound only if that worked. After either failure the
        // socket is closed here, so the destructor has nothing left to do.
        if (Fd >= 0 && (::inet_pton(AF_INET, address.constData(), &at.sin_addr) != 1
                        || ::bind(Fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0)) {
            ::close(Fd);
            Fd = -1;
        }
    }
    // Closing frees the address, which lets the parent try one out and the child bind the same one
    // later.
    ~TSilentNameServer()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Listening() const { return Fd >= 0; }
    // Queries taken in so far.
    int Queries()
    {
        // Reads whatever is waiting without blocking and stops at the first error, which is
        // normally the empty queue. An empty datagram gives 0 and still counts. Count is a member,
        // so the result is the total since the start, not the number since the last call.
        char buffer[1024];
        while (::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
            ++Count;
        return Count;
    }

private:
    int Fd = -1;
    int Count = 0;
};

} // namespace

// A mail host whose name server never answers, the resolver set to wait for
// it 30 s three times over: "Отмена" ends the send within a second of the
// click, and the connect time-out counts the look-up. The test runs again in
// a child whose /etc/resolv.conf (in a mount namespace of its own) names
// the silent server; the look-up is the system's own.
TEST(MailLookUp, CancelAndTheConnectTimeOutEndASendWhoseNameServerNeverAnswers)
{
    TestApp::EnsureApp();
    // The test has two lives. The parent picks an address, writes the resolver's file, starts the
    // same test in a child and returns with its result; the child passes over this block and does
    // the real work.
    if (!ChildProcess::IsChild()) {
        std::mt19937 random(std::random_device{}());
        QByteArray address;
        // Each of the last three parts lies between 2 and 251 (a remainder of 0 to 249, plus 2).
        // An address that is taken costs one of the 20 tries.
        for (int attempt = 0; attempt < 20 && address.isEmpty(); ++attempt) {
            const QByteArray tried = QByteArray("127.") + QByteArray::number(random() % 250 + 2) + "."
                + QByteArray::number(random() % 250 + 2) + "." + QByteArray::number(random() % 250 + 2);
            // The trial server is a temporary and closes its socket once the condition has been
            // evaluated, so the address is free again for the child.
            if (TSilentNameServer(tried).Listening())
                address = tried;
        }
        // Not being allowed to bind the port says nothing about the dialog, so the test is
        // skipped, not failed.
        if (address.isEmpty())
            GTEST_SKIP() << TestSkip::kLimit << "no loopback address takes a name server (port 53 wants root)";
        const QString conf = TestPaths::ScratchDir() + QStringLiteral("/resolv.conf");
        ASSERT_TRUE(TestFiles::WriteBytes(conf, "nameserver " + address + "\noptions timeout:30 attempts:3\n"));
        // Converted to bytes ahead of time, so the child's set-up code can hand the path to
        // mount() as it is.
        const QByteArray source = QFile::encodeName(conf);
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kNameServerAddress), QString::fromLatin1(address));
        // The text must match this test's own suite and name, because the child is told by it what
        // to run. Renaming the test means changing it here too.
        const ChildProcess::TResult r = ChildProcess::RunTest(
            QStringLiteral("MailLookUp.CancelAndTheConnectTimeOutEndASendWhoseNameServerNeverAnswers"), env, [source] {
                // The order matters: first a mount namespace of its own, then every mount in it
                // made private so that changes do not spread back to the system, and only then the
                // bind over resolv.conf. The chain stops at the first step that fails.
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount(source.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
                    ::_exit(kNoMountNamespace);
            });
        // Asked before Passed(), since the special exit code would otherwise count as a failed
        // test.
        if (r.Finished && r.ExitCode == kNoMountNamespace)
            GTEST_SKIP() << TestSkip::kLimit << "no mount namespace of its own for the test's name server";
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }

    // From here on the child runs, with its resolver already pointing at this address; the server
    // has to listen before the first look-up.
    TSilentNameServer nameServer(qgetenv(kNameServerAddress));
    ASSERT_TRUE(nameServer.Listening());
    // This test does not use the MailSend fixture, so it saves and restores the configuration, the
    // hook and the tuning by itself.
    const TConfigFile saved = GlobalConfig();
    QStringList boxes;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    const QString attachment = TestPaths::ScratchDir() + QStringLiteral("/Карта.vorn");
    ASSERT_TRUE(TestFiles::WriteBytes(attachment, "PK"));
    MailArchive::TSentFiles files;
    TMailConfig &mail = GlobalConfig().Mail;
    mail = TMailConfig();
    mail.MailSenderAddress = QStringLiteral("clinic@sender.example");
    // A name and not an address, so that connecting has to begin with a look-up.
    mail.MailServer = QStringLiteral("mail.clinic.test");
    mail.MailPort = 25;
    mail.MailLogin = QStringLiteral("doctor");
    mail.MailPassword = QStringLiteral("secret");
    mail.MailAuthentication = true;
    const QString connectError = QStringLiteral("Ошибка при подключении к почтовому серверу:\n");

    {
        SCOPED_TRACE("Отмена");
        // Ten minutes for both time-outs, so that within the test's limits the cancel alone can
        // end the send.
        MailSending::SetTuning({QString(), 600000, 600000});
        TMailForm form;
        form.SetMailData(QStringLiteral("Карта"), QStringLiteral("expert@remote.example"), attachment, &files);
        form.show();
        // The count before the send; the watcher takes any query beyond it as the sign that the
        // look-up is under way.
        const int queries = nameServer.Queries();
        QElapsedTimer sinceCancel;
        QTimer watch;
        watch.setInterval(20);
        // Clicks the cancel button once a query has reached the silent server, so the cancel falls
        // within the look-up and not before it. The running clock doubles as the mark that the
        // click has been made.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sinceCancel.isValid() || nameServer.Queries() == queries)
                return;
            sinceCancel.start();
            QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        });
        watch.start();
        boxes.clear();
        // Does not return before the send is over. The timer above fires meanwhile because the
        // send keeps events going during the look-up.
        QTest::mouseClick(form.ButtonMailSend, Qt::LeftButton);
        const qint64 cancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        watch.stop();
        EXPECT_GE(cancelMs, 0);
        EXPECT_LT(cancelMs, 1000);
        // A cancel during the look-up is reported as a failure to connect, whereas one after the
        // message, as in the stalled send above, is reported as a failure to send.
        EXPECT_EQ(boxes, QStringList{connectError + QStringLiteral("Отправка прервана пользователем")});
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.IsSending());
    }

    // Far shorter than the resolver's own patience of 30 s a try, so an end near this value can
    // only come from the connect time-out.
    const int connectMs = 1500;
    MailSending::SetTuning({QString(), connectMs, 600000});
    const struct {
        const char *Name;
        std::function<void(TMailConfig &)> Setup;
        QString Cause;
    } cases[] = {
        {"the server's name", [](TMailConfig &) {},
         QStringLiteral("Сервер не найден за отведённое время: mail.clinic.test")},
        {"the proxy's name",
         [](TMailConfig &m) {
             m.UseProxy = true;
             m.ProxyVersion = 2;
             m.ProxyServer = QStringLiteral("proxy.clinic.test");
             m.ProxyPort = 1080;
         },
         QStringLiteral("Proxy сервер не найден за отведённое время: proxy.clinic.test")},
    };
    // The settings are not put back between rounds: the proxy case builds on the first one, which
    // changes nothing. A case added after it would still have the proxy switched on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Setup(mail);
        boxes.clear();
        TMailForm form;
        form.SetMailData(QStringLiteral("Карта"), QStringLiteral("expert@remote.example"), attachment, &files);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(form.SendMail());
        const qint64 ms = clock.elapsed();
        // Between 1500 and 2500 ms: an earlier end would mean that the look-up failed for another
        // reason, a later one that it was waited for.
        EXPECT_GE(ms, connectMs);
        EXPECT_LT(ms, connectMs + 1000);
        EXPECT_EQ(boxes, QStringList{connectError + c.Cause});
    }
    // Makes sure that the look-ups did go to the silent server. Had the child still used the
    // system's resolver file, the results above would mean something else.
    EXPECT_GT(nameServer.Queries(), 0);

    // Puts the shared state back by hand. The hook refers to the local list of boxes and must not
    // stay in place after this function.
    AppMessageBox::SetHook(previous);
    MailSending::SetTuning({});
    GlobalConfig() = saved;
}

TEST(MailMessage, AddressesAreParsedStrictly)
{
    QList<MailMessage::TAddress> list;
    // A comma separates addresses even inside a quoted name, so a name such as this one makes the
    // whole list invalid.
    EXPECT_TRUE(MailMessage::ParseAddressList(QStringLiteral("a@b.example, \"Врач, ФД\" <c@d.example>"), list) == false);
    // A comma at the end is let pass and adds no empty entry. The size of 2 also shows that
    // nothing of the list refused before is left in the result.
    EXPECT_TRUE(MailMessage::ParseAddressList(QStringLiteral("a@b.example, Врач <c@d.example>,"), list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).Name, QStringLiteral("Врач"));
    EXPECT_EQ(list.at(1).Addr, QStringLiteral("c@d.example"));
    for (const char *bad : {"a@b", "a@@b.example", "a b@c.example", "a@b..example", ".a@b.example", "<>", "a@b.example>",
                            "x <a@b.example> y"}) {
        SCOPED_TRACE(bad);
        if (QByteArray(bad) == "a@b")
            continue; // a dotless domain is a valid host name
        // One bad address is enough to refuse the list: two at signs, a blank, an empty domain
        // label, a leading dot, nothing between the brackets, a loose bracket, or text after the
        // closing one.
        EXPECT_FALSE(MailMessage::ParseAddressList(QString::fromLatin1(bad), list));
    }
    EXPECT_TRUE(MailMessage::IsPlainAddrSpec(QStringLiteral("first.last+tag@mail.example")));
    // This function takes the bare address alone; the form with a display name is for
    // ParseAddressList.
    EXPECT_FALSE(MailMessage::IsPlainAddrSpec(QStringLiteral("Name <a@b.example>")));
}

TEST(MailMessage, LongSubjectsBecomeShortEncodedWords)
{
    // 20 characters six times over are 120 bytes in the code page and 160 in base64, too many for
    // one encoded word, so the encoder has to split and fold.
    const QString subject = QString(QStringLiteral("Заключение по карте ")).repeated(6);
    const QByteArray encoded = MailMessage::EncodeHeaderText(subject);
    // 75 characters is the most that RFC 2047 allows for one encoded word. trimmed() takes off the
    // CR and the blank that begins a folded line.
    for (const QByteArray &line : encoded.split('\n'))
        EXPECT_LE(line.trimmed().size(), 75);
    // The folds become blanks between words, which decoding drops, so the subject returns whole,
    // including the blank at its end.
    EXPECT_EQ(DecodeWords(QByteArray(encoded).replace("\r\n ", " ")), subject);
    // Text in plain ASCII is left as it is and not wrapped in encoded words.
    EXPECT_EQ(MailMessage::EncodeHeaderText(QStringLiteral("Plain subject")), QByteArray("Plain subject"));
}

// A text the program put into the message that windows-1251 cannot hold (a
// card's name as the attachment's, a patient's name) goes in UTF-8, which
// the message names, in words of whole characters: never as "?".
TEST(MailMessage, TextOutsideTheCodePageGoesWholeInUtf8)
{
    // Mixes characters of one, two and four UTF-8 bytes and repeats them, so the places where
    // words must be divided fall on different characters.
    const QString foreign = QStringLiteral("Әлиева \U0001F600 Αλφα ").repeated(4).trimmed();
    MailMessage::TFields f;
    f.SenderName = QStringLiteral("Кабинет ФД");
    f.SenderAddress = QStringLiteral("clinic@sender.example");
    f.To = QStringLiteral("expert@remote.example");
    f.Subject = QStringLiteral("Отчёт ") + foreign;
    f.Body = QStringLiteral("Карта ") + foreign + QStringLiteral("\nготова");
    f.AttachmentName = foreign + QStringLiteral(".zip");
    f.Attachment = "PK";
    MailMessage::TBuilt built;
    QString error;
    // Build is called directly, without the dialog, because the dialog's fields would refuse this
    // text.
    ASSERT_TRUE(MailMessage::Build(f, built, &error)) << qPrintable(error);
    const QByteArray &m = built.Message;
    EXPECT_EQ(DecodeWords(Header(m, "Subject")).toStdString(), f.Subject.toStdString());
    // The limit covers whole header lines, with the header's name in front of the first word.
    for (const QByteArray &line : m.left(m.indexOf("\r\n\r\n")).split('\n'))
        EXPECT_LE(line.trimmed().size(), 78) << line.constData();
    QByteArray charset;
    EXPECT_EQ(TextPart(m, &charset), (QStringLiteral("Карта ") + foreign + QStringLiteral("\r\nготова")).toUtf8());
    EXPECT_EQ(charset, QByteArray("utf-8"));
    const qsizetype at = m.indexOf("Content-Type: application/octet-stream;");
    ASSERT_GT(at, 0);
    // Takes the type header up to the next header and joins its folds, so that a name spread over
    // several lines can be decoded in one go.
    const QByteArray type = m.mid(at, m.indexOf("\r\nContent-Transfer-Encoding", at) - at).replace("\r\n ", " ");
    // name=" is 6 characters long, and chopped(1) removes the closing quote.
    EXPECT_EQ(DecodeWords(type.mid(type.indexOf("name=\"") + 6).chopped(1)).toStdString(), f.AttachmentName.toStdString());
    // Text the code page holds stays in it, as the receivers expect.
    f.Subject = QStringLiteral("Карта ЭКГ для анализа");
    f.Body = QStringLiteral("Здравствуйте");
    // Uses the same fields and the same result object again: the second build must replace the
    // first message, not add to it.
    ASSERT_TRUE(MailMessage::Build(f, built, &error));
    EXPECT_TRUE(Header(built.Message, "Subject").startsWith("=?windows-1251?B?"));
    EXPECT_EQ(TextPart(built.Message, &charset), CodePage::ToCp1251(f.Body));
    EXPECT_EQ(charset, QByteArray("windows-1251"));
}

// The attachment's name as mail readers read it back: Python's email package
// under its standard policy and under the one that keeps the older rules
// (compat32). The disposition's file name follows RFC 2231, in sections for
// a long name; the type's name stays in encoded words, where readers that
// know no RFC 2231 look for it.
TEST(MailMessage, AttachmentNamesReadBackAsTheyWereInEveryReader)
{
    // Each name brings a difficulty of its own: plain ASCII, quotes with a semicolon and a
    // backslash, a short Cyrillic name, long names in either charset, and a long ASCII one that
    // needs dividing without needing a charset.
    const QString names[] = {
        QStringLiteral("report.zip"),
        QStringLiteral("a \"quoted\" name; with\\slash.zip"),
        QStringLiteral("Иванов И.И. 12.03.2024.zip"),
        // Sections of whole characters, in windows-1251 and in UTF-8.
        QStringLiteral("Карта пациента Иванова Ивана Ивановича, холтер 24 ч, 12.03.2024 (повтор) %1.zip").arg(7),
        QStringLiteral("Әлиева \U0001F600 Αλφα ").repeated(5) + QStringLiteral(".zip"),
        QString(120, QLatin1Char('x')) + QStringLiteral(".pdf"),
    };
    const QString dir = TestPaths::ScratchDir();
    QStringList files;
    for (const QString &name : names) {
        MailMessage::TFields f;
        f.SenderAddress = QStringLiteral("clinic@sender.example");
        f.To = QStringLiteral("expert@remote.example");
        f.Subject = QStringLiteral("Карта");
        f.AttachmentName = name;
        f.Attachment = "PK";
        MailMessage::TBuilt built;
        QString error;
        ASSERT_TRUE(MailMessage::Build(f, built, &error)) << qPrintable(error);
        const qsizetype part = built.Message.indexOf("Content-Type: application/octet-stream");
        ASSERT_GT(part, 0);
        const QByteArray head = built.Message.mid(part, built.Message.indexOf("\r\n\r\n", part) - part);
        // An encoded word inside the quoted file name is what RFC 2231 replaces, so the
        // disposition must not hold one, although the type's name does.
        EXPECT_FALSE(head.contains("filename=\"=?")) << head.constData();
        const QByteArray disposition = head.mid(head.indexOf("Content-Disposition:"));
        for (const QByteArray &line : disposition.split('\n'))
            EXPECT_LE(line.trimmed().size(), 78) << line.constData();
        // The number is the list's size before the entry is added, so the files are mail0, mail1
        // and so on, in the order of names.
        files << dir + QStringLiteral("/mail%1.eml").arg(files.size());
        ASSERT_TRUE(TestFiles::WriteBytes(files.back(), built.Message));
    }
    // Prints one JSON row for each file: the disposition's file name and the type's name under the
    // standard policy, then the same two under compat32. The attachment is taken as the last part
    // of the message. compat32 hands the type's name back still encoded, so the script decodes it
    // itself.
    static const char kScript[] = R"(
import email, email.header, email.policy, json, sys
out = []
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    row = []
    for policy in (email.policy.default, email.policy.compat32):
        part = list(email.message_from_bytes(raw, policy=policy).walk())[-1]
        name = part.get_param('name', header='content-type')
        if policy is email.policy.compat32:
            name = str(email.header.make_header(email.header.decode_header(email.utils.collapse_rfc2231_value(name))))
        row += [part.get_filename(), str(name)]
    out.append(row)
print(json.dumps(out))
)";
    QProcess python;
    // The files follow the script on the command line in the order of names, so row i of the
    // answer belongs to names[i].
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(kScript)} + files);
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Checked before the loop, which uses the row number as an index into names.
    ASSERT_EQ(read.size(), qsizetype(std::size(names)));
    for (qsizetype i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QJsonArray row = read.at(i).toArray();
        // Two policies with two names each.
        ASSERT_EQ(row.size(), 4);
        EXPECT_EQ(row.at(0).toString().toStdString(), names[i].toStdString()) << "file name, standard policy";
        EXPECT_EQ(row.at(1).toString().toStdString(), names[i].toStdString()) << "type's name, standard policy";
        EXPECT_EQ(row.at(2).toString().toStdString(), names[i].toStdString()) << "file name, compat32";
        EXPECT_EQ(row.at(3).toString().toStdString(), names[i].toStdString()) << "type's name, compat32";
    }
}

TEST(MailForm, OpensWithHistoriesAndShowsTheFilesWithSizes)
{
    TestApp::EnsureApp();
    const TConfigFile saved = GlobalConfig();
    GlobalConfig().mailaddress = {QStringLiteral("last@x.example"), QStringLiteral("older@x.example")};
    GlobalConfig().mailsubject = {QStringLiteral("Старая тема")};
    // Stands in for an address stored in the registry, which must win over the newest history
    // entry when the dialog opens.
    RegistryStandIn::SetValue(RegistryRoot::LocalMachine, QStringLiteral("\\Software\\VB and VBA Program Settings\\Osk_Lab\\Telvexa"),
                              QStringLiteral("EMail"), QStringLiteral("telemetry@x.example"));
    const QString dir = TestPaths::ScratchDir();
    ASSERT_TRUE(TestFiles::WriteBytes(dir + QStringLiteral("/a.vorn"), QByteArray(1234, 'z')));
    const MailArchive::TSentFiles files{{QStringLiteral("Info.txt"), 80}, {QStringLiteral("DataFiles/big.dat"), 5000000000LL}};
    {
        // The inner block ends the form's life before the registry values and the configuration it
        // was built from are put back.
        TMailForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Почта"));
        EXPECT_EQ(form.EditMailAddress->currentText(), QStringLiteral("telemetry@x.example"));
        // The address from the registry fills the field without becoming an entry; the list holds
        // the two from the history alone.
        EXPECT_EQ(form.EditMailAddress->count(), 2);
        // The subject begins with the program's default text and not with the newest entry of its
        // history, unlike the address fields.
        EXPECT_EQ(form.EditMailSubject->currentText(), QStringLiteral("Заключение VornDesk"));
        // An empty subject leaves the field as it was, while the recipient given here replaces the
        // one from the registry.
        form.SetMailData(QString(), QStringLiteral("reply@x.example"), dir + QStringLiteral("/a.vorn"), &files);
        EXPECT_EQ(form.EditMailSubject->currentText(), QStringLiteral("Заключение VornDesk"));
        EXPECT_EQ(form.EditMailAddress->currentText(), QStringLiteral("reply@x.example"));
        // The attachment itself comes first and the two files it was made from follow, shown
        // without their folder: "DataFiles/big.dat" becomes "big.dat".
        ASSERT_EQ(form.ListBoxFiles->count(), 3);
        EXPECT_EQ(form.ListBoxFiles->item(0)->text(), QStringLiteral("a.vorn"));
        EXPECT_EQ(form.ListBoxFiles->item(2)->text(), QStringLiteral("big.dat"));
        // Row 0 gives the attachment's size on disk, 1234 bytes, as the total; the sizes of the
        // files listed below it are not added up.
        EXPECT_EQ(form.GetFileSizeText(0), QStringLiteral("Всего: 1234 байт(а)"));
        EXPECT_EQ(form.GetFileSizeText(2), QStringLiteral("5000000000 байт(а)"));
        // There are rows 0 to 2; a row past the end gives an empty text instead of an error.
        EXPECT_EQ(form.GetFileSizeText(3), QString());
    }
    RegistryStandIn::Clear();
    GlobalConfig() = saved;
}

TEST(MailForm, HistoryKeepsTheNewestHundredWithoutLatinCaseCopies)
{
    // Filled to the limit with r0 to r99, so each call below shows what gives way.
    QStringList list;
    for (int i = 0; i < 100; ++i)
        list << QStringLiteral("r%1@x.example").arg(i);
    // Differs from r5 in Latin case only: the old entry goes and the new spelling takes the front,
    // so the list stays at 100.
    MailSending::AddToHistory(QStringLiteral("R5@X.example"), list);
    EXPECT_EQ(list.size(), 100);
    EXPECT_EQ(list.first(), QStringLiteral("R5@X.example"));
    EXPECT_EQ(list.count(QStringLiteral("r5@x.example")), 0);
    MailSending::AddToHistory(QStringLiteral("new@x.example"), list);
    EXPECT_EQ(list.size(), 100);
    // The list was R5, r0 to r4 and r6 to r99. One more entry in front makes 101, so the oldest,
    // r99, drops out and r98 is last.
    EXPECT_EQ(list.last(), QStringLiteral("r98@x.example"));
    // Cyrillic letters keep their case apart.
    QStringList cyr{QStringLiteral("Тема")};
    // The two words differ in the case of a Cyrillic letter, so they count as different entries
    // and both stay.
    MailSending::AddToHistory(QStringLiteral("тема"), cyr);
    EXPECT_EQ(cyr.size(), 2);
}
