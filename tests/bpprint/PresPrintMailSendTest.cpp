// The report's mail reaches a mail server on 127.0.0.1: the sheets' archive
// arrives as the message's attachment.
#include "FakeReportView.h"
#include "SmtpTestServer.h"
#include "TestPaths.h"
#include "bpprint/PresPrintFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSending.h"
#include "Common/ModalRunner.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Sends a report from the print form through its mail dialog to a local SMTP server and checks the
// message that arrives. The suite starts one shared server and keeps its start error for the test
// to assert on. The test points the global mail settings at that server, lets hooks stand in for
// the user in message boxes and the modal dialog, and then reads the message back from the
// server's event log.
class PresPrintMailSend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server = TSmtpTestServer::StartShared(StartError); }
    static void TearDownTestSuite()
    {
        TSmtpTestServer::StopShared();
        Server = nullptr;
    }
    static TSmtpTestServer *Server;
    static QString StartError;
};

TSmtpTestServer *PresPrintMailSend::Server = nullptr;
QString PresPrintMailSend::StartError;

TEST_F(PresPrintMailSend, TheSheetsArriveAtTheServer)
{
    ASSERT_TRUE(StartError.isEmpty()) << qPrintable(StartError);
    TFakeReportView view;
    SetSettingsFilePath(TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini"));
    // A copy, taken before the reference below starts changing the live configuration.
    const TConfigFile saved = GlobalConfig();
    TMailConfig &m = GlobalConfig().Mail;
    Server->UseStartTls(m, QStringLiteral("abpm@sender.example"));
    m.UseProxy = false;
    MailSending::SetTuning({Server->CaFile, 5000});

    TPresValueList sections;
    sections.SetValue(QStringLiteral("Тип_карты"), QStringLiteral("rt22m"));
    sections.SetValue(QStringLiteral("Статистика_по_исследованию"), QStringLiteral("1"));
    const std::vector<int> pairs;
    TPresPrintForm form(nullptr, pairs, sections, view);
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    // The server is shared and its log accumulates, so the test counts from here: exactly one more
    // "data" event must follow.
    const int before = int(Server->Events(QStringLiteral("data")).size());
    // Runs in place of the dialog's modal loop: types the address, presses send and hands back the
    // dialog's own result.
    ModalRunner::SetHook([](QDialog &dialog) {
        auto *mail = qobject_cast<TMailForm *>(&dialog);
        EXPECT_NE(mail, nullptr);
        if (!mail)
            return int(QDialog::Rejected);
        mail->EditMailAddress->setEditText(QStringLiteral("expert@remote.example"));
        mail->ButtonMailSendClick();
        return mail->result();
    });
    EXPECT_TRUE(form.SendReportByMail());
    // Global state is put back before the next ASSERT, which would leave the function on failure
    // and skip the rest.
    ModalRunner::SetHook({});
    AppMessageBox::SetHook(oldBox);
    MailSending::SetTuning({});
    GlobalConfig() = saved;
    const QList<QJsonObject> data = Server->Events(QStringLiteral("data"));
    ASSERT_EQ(data.size(), before + 1);
    const QByteArray message = TSmtpTestServer::Content(data.last());
    EXPECT_TRUE(message.contains("expert@remote.example"));
    // The attachment is the card's archive, its name in the mail's code page:
    // as RFC 2231 has it, and in encoded words for readers that know no other.
    const QByteArray name = CodePage::ToCp1251(QStringLiteral("Иванов.zip"));
    // In percent form the name reads %C8%E2%E0%ED%EE%E2.zip; the closing line break proves nothing
    // follows it.
    EXPECT_TRUE(message.contains("Content-Disposition: attachment;\r\n filename*=windows-1251''" + name.toPercentEncoding() +
                                 "\r\n"));
    EXPECT_TRUE(message.contains(" name=\"=?windows-1251?B?" + name.toBase64() + "?=\""));
}

} // namespace
