// The main window's mail commands end to end: a card mailed to a server of
// the test's own, the received archive opened, the card saved back into it,
// and archives that must open nothing.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "../cardview/CardViewTestCards.h"
#include "Common/CardSaveGuard.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/MailArchive.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSending.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/ModalRunner.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "EnvScope.h"
#include "LyingZip.h"
#include "PermissionBits.h"
#include "ShellTestSupport.h"
#include "SmtpTestServer.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <zip.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace ShellTest;

namespace {

// The attachment of a received message: base64 after its headers.
QByteArray AttachmentOf(const QByteArray &message)
{
    const qsizetype at = message.indexOf("Content-Disposition: attachment;");
    const qsizetype start = message.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = message.indexOf("\r\n--", start);
    return QByteArray::fromBase64(message.mid(start, end - start).replace("\r\n", ""));
}

QStringList EntryNames(const QString &path)
{
    QStringList names;
    if (zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr)) {
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        zip_close(z);
    }
    return names;
}

class MailCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = TSmtpTestServer::StartShared(StartError);
    }
    static void TearDownTestSuite()
    {
        TSmtpTestServer::StopShared();
        Server = nullptr;
    }
    void SetUp() override
    {
        TestApp::EnsureApp();
        ASSERT_TRUE(StartError.isEmpty()) << qPrintable(StartError);
        Dir = TestPaths::ScratchDir();
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
        Saved = GlobalConfig();
        TMailConfig &m = GlobalConfig().Mail;
        Server->UseStartTls(m, QStringLiteral("holter@sender.example"));
        m.UseProxy = false;
        MailSending::SetTuning({Server->CaFile, 5000});
    }
    void TearDown() override
    {
        ModalRunner::SetHook({});
        MailSending::SetTuning({});
        Form.reset();
        Settle();
        GlobalConfig() = Saved;
    }

    void Start(const QStringList &args)
    {
        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine(QStringList{QStringLiteral("vorndesk")} + args);
        ShowAndStart(*Form);
    }

    // Presses the send button; the mail dialog sends to the test's server
    // and the archive that arrives is written to `received`. Returns the
    // files the dialog listed.
    QStringList SendActiveCard(const QString &received)
    {
        QStringList listed;
        ModalRunner::SetHook([&](QDialog &dialog) {
            auto *mail = qobject_cast<TMailForm *>(&dialog);
            EXPECT_NE(mail, nullptr);
            if (!mail)
                return int(QDialog::Rejected);
            ArchiveFolder = QFileInfo(mail->GetAttachmentPath()).absolutePath();
            EXPECT_EQ(QFileInfo(ArchiveFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
            for (int i = 0; i < mail->ListBoxFiles->count(); ++i)
                listed << mail->ListBoxFiles->item(i)->text();
            Subject = mail->EditMailSubject->currentText();
            mail->EditMailAddress->setEditText(QStringLiteral("expert@remote.example"));
            mail->ButtonMailSendClick();
            return mail->result();
        });
        const int before = int(Server->Events(QStringLiteral("data")).size());
        Form->MainToolButtonSendMailClick();
        ModalRunner::SetHook({});
        const QList<QJsonObject> data = Server->Events(QStringLiteral("data"));
        if (data.size() == before + 1)
            EXPECT_TRUE(WriteBytes(received, AttachmentOf(TSmtpTestServer::Content(data.last()))));
        else
            ADD_FAILURE() << "nothing arrived";
        EXPECT_TRUE(Form->PanelToolBar->isEnabled());
        return listed;
    }

    static TSmtpTestServer *Server;
    static QString StartError;
    QString Dir, ArchiveFolder, Subject;
    TConfigFile Saved;
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

TSmtpTestServer *MailCommands::Server = nullptr;
QString MailCommands::StartError;

} // namespace

TEST_F(MailCommands, LegacyEcgSetIsMailedOpenedSavedAndPutBack)
{
    const QString card = Dir + QStringLiteral("/Петров.dat");
    ASSERT_TRUE(WriteEcgCard(card));
    const QString stem = Dir + QStringLiteral("/Петров");
    ASSERT_TRUE(WriteBytes(stem + QStringLiteral(".arn"), QByteArray(140, '\x02')));
    ASSERT_TRUE(WriteBytes(stem + QStringLiteral(".inf"), CodePage::ToCp1251(QStringLiteral("Старое заключение"))));
    ASSERT_TRUE(WriteBytes(stem + QStringLiteral(".txt"), CodePage::ToCp1251(QStringLiteral("Дневник"))));
    ASSERT_TRUE(WriteBytes(stem + QStringLiteral(".lbs"), CodePage::ToCp1251(QStringLiteral("Метки"))));
    Start({card});
    ASSERT_EQ(ChildWindows<TCardView>(*Form).size(), 1);

    const QString received = Dir + QStringLiteral("/inbox/Петров.vorn");
    QDir().mkpath(Dir + QStringLiteral("/inbox"));
    const QStringList listed = SendActiveCard(received);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Петров.vorn"), QStringLiteral("Info.txt"), QStringLiteral("Петров.dat"),
                                   QStringLiteral("Петров.arn"), QStringLiteral("Петров.inf"), QStringLiteral("Петров.txt"),
                                   QStringLiteral("Петров.lbs")}));
    EXPECT_EQ(Subject, QStringLiteral("Карта ЭКГ для анализа"));
    EXPECT_FALSE(QFileInfo::exists(ArchiveFolder)); // the private folder went with the dialog
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Письмо успешно отправлено")});
    EXPECT_EQ(EntryNames(received),
              (QStringList{QStringLiteral("Info.txt"), QStringLiteral("DataFiles/Петров.dat"),
                           QStringLiteral("DataFiles/Петров.arn"), QStringLiteral("DataFiles/Петров.inf"),
                           QStringLiteral("DataFiles/Петров.txt"), QStringLiteral("DataFiles/Петров.lbs")}));

    // The receiving side: the archive opens as a card with its description.
    ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
    ASSERT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
    TCardView *view = ChildWindows<TCardView>(*Form).first();
    ASSERT_NE(view->GetPackInfo(), nullptr);
    const TPackCardInfo info = *view->GetPackInfo();
    EXPECT_EQ(info.ArchiveFile, received);
    EXPECT_EQ(info.CardType, QStringLiteral("экг"));
    EXPECT_EQ(info.ReplyAddress, QStringLiteral("holter@sender.example"));
    EXPECT_TRUE(info.CardFile.endsWith(QStringLiteral("/DataFiles/Петров.dat")));
    EXPECT_TRUE(QFileInfo(info.ExtractFolder).isDir());
    EXPECT_EQ(Form->ExtractionFolders().size(), 1);

    view->Card()->SetReportText(QStringLiteral("Заключение из архива"));
    Boxes.Answers = {AppMessageBox::mrYes};
    ASSERT_TRUE(Form->CloseCardWindows());
    Settle();
    EXPECT_FALSE(QFileInfo::exists(info.ExtractFolder));
    EXPECT_TRUE(Form->ExtractionFolders().isEmpty());

    // What the archive now holds is the saved card.
    const QString check = Dir + QStringLiteral("/check");
    QDir().mkpath(check);
    MailArchive::TExtracted again;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(received, check, again, &error)) << qPrintable(error);
    TEcgCard reread;
    ASSERT_EQ(reread.LoadCard(again.CardFile, false), 0);
    EXPECT_EQ(reread.GetReportText(), QStringLiteral("Заключение из архива"));
    EXPECT_EQ(ReadBytes(check + QStringLiteral("/DataFiles/Петров.txt")), CodePage::ToCp1251(QStringLiteral("Дневник")));
}

TEST_F(MailCommands, BloodPressureCardIsSavedFirstThenMailedAndPutBack)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    const QString bp = builder.WriteTo(Dir, QStringLiteral("exam.bpm"));
    Start({bp});
    ASSERT_EQ(ChildWindows<TPressureViewForm>(*Form).size(), 1);
    TPressureViewForm *view = ChildWindows<TPressureViewForm>(*Form).first();
    view->Card()->Header.Report = QStringLiteral("Сохранено перед отправкой");
    view->Card()->CardModified = true;

    const QString received = Dir + QStringLiteral("/exam-received.vorn");
    Boxes.Answers = {AppMessageBox::mrYes};
    SendActiveCard(received);
    EXPECT_EQ(Subject, QStringLiteral("Карта АД для анализа"));
    ASSERT_GE(Boxes.Boxes.size(), 1);
    EXPECT_EQ(Boxes.Boxes.first().Text, QStringLiteral("В карту внесены изменения. Сохранить перед отправкой?"));
    EXPECT_EQ(EntryNames(received), (QStringList{QStringLiteral("Info.txt"), QStringLiteral("DataFiles/exam.bpm")}));

    ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
    ASSERT_EQ(ChildWindows<TPressureViewForm>(*Form).size(), 1);
    view = ChildWindows<TPressureViewForm>(*Form).first();
    ASSERT_NE(view->GetPackInfo(), nullptr);
    EXPECT_EQ(view->Card()->Header.Report, QStringLiteral("Сохранено перед отправкой"));
    const QString folder = view->GetPackInfo()->ExtractFolder;
    view->Card()->Header.Report = QStringLiteral("Ответ эксперта");
    view->Card()->CardModified = true;
    Boxes.Answers = {AppMessageBox::mrYes};
    ASSERT_TRUE(Form->CloseCardWindows());
    Settle();
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QString check = Dir + QStringLiteral("/check");
    QDir().mkpath(check);
    MailArchive::TExtracted again;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(received, check, again, &error)) << qPrintable(error);
    TPresCardDocument reread;
    ASSERT_TRUE(reread.LoadPresCard(again.CardFile));
    EXPECT_EQ(reread.Header.Report, QStringLiteral("Ответ эксперта"));

    // Closed without saving: the archive stays as it is, the folder goes.
    const QByteArray before = ReadBytes(received);
    ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
    const QString second = ChildWindows<TPressureViewForm>(*Form).first()->GetPackInfo()->ExtractFolder;
    // A link planted in the extraction folder goes without what it points at.
    const QString outside = Dir + QStringLiteral("/outside");
    QDir().mkpath(outside);
    ASSERT_TRUE(WriteBytes(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(outside, second + QStringLiteral("DataFiles/planted")));
    ASSERT_TRUE(Form->CloseCardWindows());
    Settle();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(ReadBytes(received), before);
}

TEST_F(MailCommands, AFailedSaveStopsTheSendAndCancelSendsNothing)
{
    const QString folder = Dir + QStringLiteral("/gone");
    QDir().mkpath(folder);
    const QString bp = BpCardBuilder::Kx40Card().WriteTo(folder, QStringLiteral("exam.bpm"));
    Start({bp});
    TPressureViewForm *view = ChildWindows<TPressureViewForm>(*Form).first();
    view->Card()->CardModified = true;
    int shown = 0;
    ModalRunner::SetHook([&](QDialog &) {
        ++shown;
        return int(QDialog::Rejected);
    });

    Boxes.Answers = {AppMessageBox::mrCancel};
    Form->MainToolButtonSendMailClick();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Form->PanelToolBar->isEnabled());

    // The card's folder is gone: the save cannot write, and nothing is mailed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    Boxes.Boxes.clear();
    Boxes.Answers = {AppMessageBox::mrYes};
    Form->MainToolButtonSendMailClick();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Boxes.Texts().last(), QStringLiteral("Невозможно сохранить файл:\n") + bp
                                        + QStringLiteral("\nпапка карты не найдена (удалена или переименована): ")
                                        + folder);
    EXPECT_TRUE(Form->PanelToolBar->isEnabled());
    view->Card()->CardModified = false;
}

// A server that takes the card and never answers: while the send runs the
// main window does not close (not even asking yet), and the dialog's
// "Отмена" ends the send with the error box; the close is asked about then,
// once ("Нет" here: the program goes on).
TEST_F(MailCommands, TheMainWindowStaysWhileASendRunsAndCancelEndsIt)
{
    const QString card = Dir + QStringLiteral("/Сидоров.dat");
    ASSERT_TRUE(WriteEcgCard(card));
    Start({card});
    GlobalConfig().Mail.MailPort = Server->StallPort;
    MailSending::SetTuning({Server->CaFile, 60000, 60000});
    const int stalls = int(Server->Events(QStringLiteral("stall")).size());
    bool mainOpenDuringSend = false, mailOpenDuringSend = false;
    QStringList boxesDuringSend;
    ModalRunner::SetHook([&](QDialog &dialog) {
        auto *mail = qobject_cast<TMailForm *>(&dialog);
        EXPECT_NE(mail, nullptr);
        if (!mail)
            return int(QDialog::Rejected);
        mail->show();
        mail->EditMailAddress->setEditText(QStringLiteral("expert@remote.example"));
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (Server->Events(QStringLiteral("stall")).size() == stalls || !mail->IsSending())
                return;
            watch.stop();
            Boxes.Answers = {AppMessageBox::mrOk, AppMessageBox::mrNo};
            Form->close();
            mainOpenDuringSend = Form->isVisible();
            mailOpenDuringSend = mail->isVisible();
            boxesDuringSend = Boxes.Texts();
            mail->ButtonCancel->click();
        });
        watch.start();
        mail->ButtonMailSendClick();
        return mail->result();
    });
    Form->MainToolButtonSendMailClick();
    ModalRunner::SetHook({});

    EXPECT_TRUE(mainOpenDuringSend);
    EXPECT_TRUE(mailOpenDuringSend);
    EXPECT_TRUE(boxesDuringSend.isEmpty()); // not even the exit question
    EXPECT_TRUE(WaitUntil([&] { return Boxes.Boxes.size() == 2; }));
    Settle();
    EXPECT_EQ(Boxes.Texts(), (QStringList{QStringLiteral("Ошибка при отправке почты:\nОтправка прервана пользователем"),
                                          QStringLiteral("Вы действительно хотите выйти из программы?")}));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
    EXPECT_TRUE(Form->PanelToolBar->isEnabled());
}

TEST_F(MailCommands, ACardInTheTemporaryFolderSurvivesItsSend)
{
    const QString temp = GetTempDirectory();
    const QString name = QStringLiteral("vorn-mail-test-%1.vorn").arg(QCoreApplication::applicationPid());
    const QString card = BpCardBuilder::Kx40Card().WriteTo(temp, name);
    const QByteArray bytes = ReadBytes(card);
    ASSERT_FALSE(bytes.isEmpty());
    Start({card});
    ASSERT_EQ(ChildWindows<TPressureViewForm>(*Form).size(), 1);
    QString attachment;
    ModalRunner::SetHook([&](QDialog &dialog) {
        attachment = dynamic_cast<TMailForm &>(dialog).GetAttachmentPath();
        EXPECT_EQ(QFileInfo(attachment).fileName(), name);
        EXPECT_EQ(ReadBytes(card), bytes);
        return int(QDialog::Rejected);
    });
    Form->MainToolButtonSendMailClick();
    EXPECT_NE(attachment, card);
    EXPECT_FALSE(QFileInfo::exists(attachment));
    EXPECT_EQ(ReadBytes(card), bytes);
    Form->CloseCardWindows();
    QFile::remove(card);
}

// The received archive moved away, or replaced by another patient's valid
// archive, while its card is open: the doctor's saved edit goes into no
// archive. What stands at the path stays as it is, the saved card is kept
// where it lasts (beside the archive, or in the home folder when that
// folder cannot be written), the box names that file, and the temporary
// folder goes.
TEST_F(MailCommands, AnArchiveMovedOrReplacedWhileItsCardIsOpenKeepsTheSavedCard)
{
    const QString card = Dir + QStringLiteral("/Сидоров.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    const QString petrovCard = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("Петров.bpm"));
    const QString petrov = Dir + QStringLiteral("/Петров.vorn");
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(petrov, {petrovCard}, QStringLiteral("АД"), QStringLiteral("p@b.example"), sent,
                                    &error))
        << qPrintable(error);
    const QString home = Dir + QStringLiteral("/home");
    QDir().mkpath(home);
    EnvScope homeScope("HOME", QFile::encodeName(home));
    Start({});

    const QString inbox = Dir + QStringLiteral("/inbox");
    const QString received = inbox + QStringLiteral("/Сидоров.vorn");
    const QString moved = Dir + QStringLiteral("/kept/Сидоров.vorn");
    QDir().mkpath(Dir + QStringLiteral("/kept"));
    const QString changed = QStringLiteral("Архив перемещён или изменён другой программой: ");
    // As a mail program saves another attachment under the same name.
    auto replaceByPetrov = [&] {
        const QByteArray from = QFile::encodeName(petrov + QStringLiteral(".copy"));
        ASSERT_EQ(::rename(from.constData(), QFile::encodeName(received).constData()), 0);
    };
    const struct {
        const char *Name;
        std::function<void()> Change;
        bool ReadOnlyFolder;
        QString Cause;
        QString KeptIn;
    } cases[] = {
        {"another patient's archive in its place", replaceByPetrov, false, changed, inbox},
        {"another patient's archive in its place, folder read-only", replaceByPetrov, true, changed, home},
        {"moved away", [&] { ASSERT_TRUE(QFile::rename(received, moved)); }, false,
         QStringLiteral("Архив не найден: "), inbox},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ::chmod(QFile::encodeName(inbox).constData(), 0755);
        QDir(inbox).removeRecursively();
        QDir(home).removeRecursively();
        QDir().mkpath(inbox);
        QDir().mkpath(home);
        QFile::remove(moved);
        QFile::remove(petrov + ".copy");
        ASSERT_TRUE(QFile::copy(petrov, petrov + ".copy"));
        ASSERT_TRUE(MailArchive::Create(received, {card}, QStringLiteral("ЭКГ"), QStringLiteral("a@b.example"), sent,
                                        &error))
            << qPrintable(error);
        ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
        ASSERT_EQ(ChildWindows<TCardView>(*Form).size(), 1);
        TCardView *view = ChildWindows<TCardView>(*Form).first();
        ASSERT_NE(view->GetPackInfo(), nullptr);
        const TPackCardInfo info = *view->GetPackInfo();

        c.Change();
        const QString standing = QFileInfo::exists(received) ? received : moved;
        const QByteArray standingBytes = ReadBytes(standing);
        if (c.ReadOnlyFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(inbox).constData(), 0555), 0);
        }
        view->Card()->SetReportText(QStringLiteral("Правка врача"));
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        {
            TPermissionBitsApply bits;
            ASSERT_TRUE(bits.Applies());
            ASSERT_TRUE(Form->CloseCardWindows());
            Settle();
        }

        const QString kept = c.KeptIn + QStringLiteral("/Сидоров (сохранено).vorn");
        ASSERT_EQ(Boxes.Boxes.size(), 2) << Boxes.Texts().join(" | ").toStdString();
        EXPECT_EQ(Boxes.Boxes.at(1).Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Boxes.Boxes.at(1).Text.toStdString(),
                  ("Ошибка при обновлении файлов карты:\n" + c.Cause + received
                   + "\nСохранённая карта оставлена в файле:\n" + kept)
                      .toStdString());
        EXPECT_EQ(ReadBytes(standing), standingBytes);
        // Besides what stands at the path, only the kept card with the
        // sibling files its save wrote, all under the kept name.
        QStringList keptFiles = QDir(c.KeptIn).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        keptFiles.removeAll(QStringLiteral("Сидоров.vorn"));
        EXPECT_TRUE(keptFiles.contains(QFileInfo(kept).fileName()));
        for (const QString &name : keptFiles)
            EXPECT_TRUE(name.startsWith(QStringLiteral("Сидоров (сохранено)."))) << qPrintable(name);
        EXPECT_EQ(QDir(inbox).exists(QStringLiteral("Сидоров.vorn")), standing == received);
        if (c.KeptIn == home)
            EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Сидоров.vorn")});
        else
            EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList());
        TEcgCard keptCard;
        ASSERT_EQ(keptCard.LoadCard(kept, false), 0);
        EXPECT_EQ(keptCard.GetReportText(), QStringLiteral("Правка врача"));
        // The card lasts elsewhere: the temporary folder is not left behind.
        EXPECT_FALSE(QFileInfo::exists(info.ExtractFolder));
    }
    ::chmod(QFile::encodeName(inbox).constData(), 0755);
}

namespace {

// One card of each kind, for this patient and for another: the other
// patient's files are what a copy or a sync tool puts over this one's.
struct TMailedCard {
    const char *Name;
    QString Card;          // this patient's card, opened in the window
    QStringList Replaced;  // its files the other patient's files replace
    QStringList Others;    // the other patient's files, in the same order
    std::function<QString(const QString &)> Patient; // who the card at a path is
    bool Appeared = false; // the file put there is one the card did not have
};

QString EcgReport(const QString &path)
{
    TEcgCard card;
    return card.LoadCard(path, false) == 0 ? card.GetReportText() : QStringLiteral("(не читается)");
}

QString EcgMinutes(const QString &path)
{
    TEcgCard card;
    return card.LoadCard(path, false) == 0 ? QString::number(card.GetMinuteCount()) : QStringLiteral("(не читается)");
}

QString BpReport(const QString &path)
{
    TPresCardDocument card;
    return card.LoadPresCard(path) ? card.Header.Report : QStringLiteral("(не читается)");
}

bool WriteLegacyWithReport(const QString &path, const QString &name, const QString &report)
{
    return WriteEcgCard(path, name, QDate(2024, 3, 21), QTime(20, 30), QString())
        && WriteBytes(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                          + QStringLiteral(".inf"),
                      CodePage::ToCp1251(report));
}

QString WriteBp(const QString &dir, const QString &name, const QString &report)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Conclusion = report.toStdString();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    return builder.WriteTo(dir, name);
}

} // namespace

// An unedited card whose file (or two files of a legacy set) another
// patient's card replaced behind the window: the mail sends the card the
// window shows, saved beside the other patient's files as a save would be,
// and the user is told; none of the other patient's bytes go out, and
// nothing of them is overwritten.
TEST_F(MailCommands, ACardReplacedBehindItsWindowIsMailedAsTheWindowHoldsIt)
{
    const QString mine = Dir + QStringLiteral("/mine"), theirs = Dir + QStringLiteral("/theirs");
    QDir().mkpath(mine);
    QDir().mkpath(theirs);
    std::vector<TMailedCard> cases;
    {
        const QString card = mine + QStringLiteral("/Петров.dat"), other = theirs + QStringLiteral("/Сидоров.dat");
        ASSERT_TRUE(WriteLegacyWithReport(card, QStringLiteral("Петров"), QStringLiteral("Заключение Петрова")));
        ASSERT_TRUE(WriteLegacyWithReport(other, QStringLiteral("Сидоров"), QStringLiteral("Заключение Сидорова")));
        cases.push_back({"legacy set, header and conclusion replaced", card,
                         {card, mine + QStringLiteral("/Петров.inf")},
                         {other, theirs + QStringLiteral("/Сидоров.inf")}, EcgReport});
    }
    {
        // The set had no diary; another patient's diary put beside it.
        const QString card = mine + QStringLiteral("/Иванов.dat"), diary = theirs + QStringLiteral("/Сидоров-2.txt");
        ASSERT_TRUE(WriteLegacyWithReport(card, QStringLiteral("Иванов"), QStringLiteral("Заключение Иванова")));
        ASSERT_TRUE(WriteBytes(diary, CodePage::ToCp1251(QStringLiteral("Дневник Сидорова"))));
        cases.push_back({"legacy set, a diary it lacked put beside it", card, {mine + QStringLiteral("/Иванов.txt")},
                         {diary}, EcgReport, true});
    }
    {
        const QString made = CardViewTest::MakeXmlCard(60, 4, 11, QStringLiteral("mail-mine.vorn"));
        const QString other = CardViewTest::MakeXmlCard(90, 4, 12, QStringLiteral("mail-theirs.vorn"));
        ASSERT_FALSE(made.isEmpty());
        ASSERT_FALSE(other.isEmpty());
        const QString card = mine + QStringLiteral("/Петров.vorn");
        ASSERT_TRUE(QFile::rename(made, card));
        cases.push_back({"XML card", card, {card}, {other}, EcgMinutes});
    }
    {
        const QString card = WriteBp(mine, QStringLiteral("Петров.bpm"), QStringLiteral("Заключение Петрова"));
        const QString other = WriteBp(theirs, QStringLiteral("Сидоров.bpm"), QStringLiteral("Заключение Сидорова"));
        cases.push_back({"blood-pressure card", card, {card}, {other}, BpReport});
    }

    for (const TMailedCard &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString patient = c.Patient(c.Card);
        QList<QByteArray> otherBytes;
        for (const QString &other : c.Others)
            otherBytes << ReadBytes(other);
        ASSERT_NE(c.Patient(c.Others.first()), patient);
        Start({c.Card});
        ASSERT_EQ(Form->ChildForms().size(), 1);

        // As a copy does: the other patient's file lands at this card's name.
        for (int i = 0; i < c.Replaced.size(); ++i)
            ASSERT_EQ(::rename(QFile::encodeName(c.Others.at(i)).constData(),
                               QFile::encodeName(c.Replaced.at(i)).constData()),
                      0);
        Boxes.Boxes.clear();
        const QString received = Dir + QStringLiteral("/received.vorn");
        const QStringList listed = SendActiveCard(received);

        // What arrived is this patient's card, with none of the other's bytes.
        const QString check = Dir + QStringLiteral("/check-") + QString::number(&c - cases.data());
        QDir().mkpath(check);
        MailArchive::TExtracted got;
        QString error;
        ASSERT_TRUE(MailArchive::Extract(received, check, got, &error)) << qPrintable(error);
        EXPECT_EQ(c.Patient(got.CardFile).toStdString(), patient.toStdString());
        const QFileInfoList sent = QDir(check + QStringLiteral("/DataFiles")).entryInfoList(QDir::Files);
        for (const QFileInfo &file : sent)
            for (const QByteArray &bytes : otherBytes)
                EXPECT_NE(ReadBytes(file.absoluteFilePath()), bytes) << qPrintable(file.fileName());

        // It is the card saved beside the other patient's files, which
        // stay as they are, and the box said so.
        const QFileInfo info(c.Card);
        const QString beside = info.path() + QLatin1Char('/') + info.completeBaseName()
            + QStringLiteral(" (сохранено).") + info.suffix();
        EXPECT_EQ(QFileInfo(got.CardFile).fileName(), QFileInfo(beside).fileName());
        EXPECT_EQ(c.Patient(beside).toStdString(), patient.toStdString());
        EXPECT_EQ(listed.value(2), QFileInfo(beside).fileName());
        for (int i = 0; i < c.Replaced.size(); ++i)
            EXPECT_EQ(ReadBytes(c.Replaced.at(i)), otherBytes.at(i));
        // A diary the set lacked is named as the file that appeared.
        const QString notice = c.Appeared ? CardSaveGuard::AppearedText(c.Replaced.first(), beside)
                                        : CardSaveGuard::ChangedText(c.Card, beside);
        EXPECT_EQ(Boxes.Texts().join(QStringLiteral(" | ")).toStdString(),
                  (notice + QStringLiteral(" | Письмо успешно отправлено")).toStdString());
        ASSERT_TRUE(Form->CloseCardWindows());
        Settle();
    }
}

// A card whose name is as long as the folder takes is mailed: the archive
// gets a name cut before its suffix, and the card arrives under its own.
TEST_F(MailCommands, ACardOfALongNameIsMailed)
{
    const QString made = CardViewTest::MakeXmlCard(60, 4, 13, QStringLiteral("long-name.vorn"));
    ASSERT_FALSE(made.isEmpty());
    const QString name = QStringLiteral("Пациент ") + QString(115, QChar(0x0416)) + QStringLiteral("xy.vorn");
    ASSERT_EQ(QFile::encodeName(name).size(), 252);
    const QString card = Dir + QLatin1Char('/') + name;
    ASSERT_TRUE(QFile::rename(made, card));
    Start({card});
    ASSERT_EQ(Form->ChildForms().size(), 1);
    Boxes.Boxes.clear();
    const QString received = Dir + QStringLiteral("/received-long.vorn");
    SendActiveCard(received);
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Письмо успешно отправлено")});
    const QString check = Dir + QStringLiteral("/check-long");
    QDir().mkpath(check);
    MailArchive::TExtracted got;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(received, check, got, &error)) << qPrintable(error);
    EXPECT_EQ(QFileInfo(got.CardFile).fileName(), name);
    EXPECT_EQ(ReadBytes(got.CardFile), ReadBytes(card));
    ASSERT_TRUE(Form->CloseCardWindows());
}

// A card whose name the archive's description (code page 1251, a line per
// value, one plain name) cannot hold would arrive in an archive no receiver
// can open: it is not sent, and the box says why, naming the card.
TEST_F(MailCommands, ACardWhoseNameTheDescriptionCannotHoldIsNotSent)
{
    Start({});
    const struct {
        const char *Name;
        QString File, Refused;
    } cases[] = {
        {"letters outside the code page", QStringLiteral("Әлиева Әсем.bpm"), QStringLiteral("Ә")},
        {"a line feed", QStringLiteral("Петров\nИван.bpm"), QStringLiteral("перевод строки")},
        // The receiver reads a backslash as a folder and refuses the path.
        {"a backslash", QStringLiteral("Иванов\\Петров.bpm"), QStringLiteral("\\")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString card = WriteBp(Dir, c.File, QStringLiteral("Заключение"));
        ASSERT_FALSE(card.isEmpty());
        ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
        ASSERT_EQ(Form->ChildForms().size(), 1);
        int mailShown = 0;
        ModalRunner::SetHook([&](QDialog &) {
            ++mailShown;
            return int(QDialog::Rejected);
        });
        const qsizetype before = Server->Events(QStringLiteral("data")).size();
        Boxes.Boxes.clear();
        Form->MainToolButtonSendMailClick();
        ModalRunner::SetHook({});
        EXPECT_EQ(mailShown, 0);
        EXPECT_EQ(Server->Events(QStringLiteral("data")).size(), before);
        EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Ошибка при отправке карты:\n")
                                             + MailArchive::CardNameNotDescribedText(c.File)});
        EXPECT_TRUE(MailArchive::CardNameNotDescribedText(c.File).contains(QStringLiteral(":\n") + c.Refused + "\n"));
        ASSERT_TRUE(Form->CloseCardWindows());
        Settle();
    }
}

// A received archive whose name is as long as the folder takes (or nearly):
// the doctor's saved edit goes back into it like into any other, though the
// work copy and the archive library's temporary file both grow its name.
TEST_F(MailCommands, AReceivedArchiveOfALongNameTakesItsSavedCardBack)
{
    const QString card = Dir + QStringLiteral("/Петров.dat");
    ASSERT_TRUE(WriteLegacyWithReport(card, QStringLiteral("Петров"), QStringLiteral("Заключение отправителя")));
    const QString made = Dir + QStringLiteral("/made.vorn");
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(made, {card, Dir + QStringLiteral("/Петров.inf")}, QStringLiteral("ЭКГ"),
                                    QStringLiteral("a@b.example"), sent, &error))
        << qPrintable(error);
    Start({});
    for (const int bytes : {242, 248, 250, 255}) {
        SCOPED_TRACE(bytes);
        // "Ж" is two bytes: the name is cut to the wanted length with "x".
        QString name = QString((bytes - 5) / 2, QChar(0x0416));
        name += QString((bytes - 5) % 2, QLatin1Char('x')) + QStringLiteral(".vorn");
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        const QString received = Dir + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::copy(made, received));
        ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
        const QList<TCardView *> views = ChildWindows<TCardView>(*Form);
        ASSERT_EQ(views.size(), 1);
        views.first()->Card()->SetReportText(QStringLiteral("Ответ эксперта"));
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        ASSERT_TRUE(Form->CloseCardWindows());
        Settle();
        EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Сохранить изменения в карте?")});
        const QString check = Dir + QStringLiteral("/check-%1").arg(bytes);
        QDir().mkpath(check);
        MailArchive::TExtracted again;
        ASSERT_TRUE(MailArchive::Extract(received, check, again, &error)) << qPrintable(error);
        EXPECT_EQ(EcgReport(again.CardFile).toStdString(), "Ответ эксперта");
        EXPECT_EQ(QDir(Dir).entryList(QDir::Files).filter(QStringLiteral(".XXX")), QStringList());
        ASSERT_TRUE(QFile::remove(received));
    }
}

// The card's file deleted behind an unedited window: the card is written
// anew where it was, as a save would, the user is told, and that is mailed.
TEST_F(MailCommands, ACardDeletedBehindItsWindowIsWrittenAnewAndMailed)
{
    const QString card = WriteBp(Dir, QStringLiteral("Петров.bpm"), QStringLiteral("Заключение Петрова"));
    Start({card});
    ASSERT_EQ(Form->ChildForms().size(), 1);
    ASSERT_TRUE(QFile::remove(card));
    const QString received = Dir + QStringLiteral("/received.vorn");
    SendActiveCard(received);
    EXPECT_EQ(Boxes.Texts(),
              (QStringList{CardSaveGuard::RemovedText(card), QStringLiteral("Письмо успешно отправлено")}));
    EXPECT_EQ(BpReport(card), QStringLiteral("Заключение Петрова"));
    const QString check = Dir + QStringLiteral("/check");
    QDir().mkpath(check);
    MailArchive::TExtracted got;
    QString error;
    ASSERT_TRUE(MailArchive::Extract(received, check, got, &error)) << qPrintable(error);
    EXPECT_EQ(ReadBytes(got.CardFile), ReadBytes(card));
}

// A received card whose edit was saved when it was mailed on, and whose
// window then closes with nothing left to save: the saved card goes back
// into the archive it came in, and the extraction folder goes.
TEST_F(MailCommands, ACardSavedBeforeItsMailGoesBackIntoItsArchive)
{
    const QString ecg = Dir + QStringLiteral("/Петров.dat");
    ASSERT_TRUE(WriteLegacyWithReport(ecg, QStringLiteral("Петров"), QStringLiteral("Заключение отправителя")));
    const QString bp = WriteBp(Dir, QStringLiteral("Сидоров.bpm"), QStringLiteral("Заключение отправителя"));
    const struct {
        const char *Name;
        QStringList Files;
        QString Kind;
        std::function<void(TMdiChildForm *)> Edit;
        std::function<QString(const QString &)> Report;
    } cases[] = {
        {"ECG card", {ecg, Dir + QStringLiteral("/Петров.inf")}, QStringLiteral("ЭКГ"),
         [](TMdiChildForm *w) { qobject_cast<TCardView *>(w)->Card()->SetReportText(QStringLiteral("Ответ эксперта")); },
         EcgReport},
        {"blood-pressure card", {bp}, QStringLiteral("АД"),
         [](TMdiChildForm *w) {
             TPresCardDocument *card = qobject_cast<TPressureViewForm *>(w)->Card();
             card->Header.Report = QStringLiteral("Ответ эксперта");
             card->CardModified = true;
         },
         BpReport},
    };
    Start({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString stem = QFileInfo(c.Files.first()).completeBaseName();
        const QString received = Dir + QStringLiteral("/inbox-") + stem + QStringLiteral(".vorn");
        MailArchive::TSentFiles sent;
        QString error;
        ASSERT_TRUE(MailArchive::Create(received, c.Files, c.Kind, QStringLiteral("a@b.example"), sent,
                                        &error))
            << qPrintable(error);
        ASSERT_TRUE(Form->OpenCardFile(received, nullptr));
        ASSERT_EQ(Form->ChildForms().size(), 1);
        TMdiChildForm *window = Form->ChildForms().first();
        const TPackCardInfo *pack = qobject_cast<TCardView *>(window)
            ? qobject_cast<TCardView *>(window)->GetPackInfo()
            : qobject_cast<TPressureViewForm *>(window)->GetPackInfo();
        ASSERT_NE(pack, nullptr);
        const QString folder = pack->ExtractFolder;
        c.Edit(window);

        // "Да" to saving first, then "Отмена" in the mail dialog.
        int mailShown = 0;
        ModalRunner::SetHook([&](QDialog &dialog) {
            mailShown += qobject_cast<TMailForm *>(&dialog) != nullptr;
            return int(QDialog::Rejected);
        });
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        Form->MainToolButtonSendMailClick();
        ModalRunner::SetHook({});
        EXPECT_EQ(mailShown, 1);
        EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("В карту внесены изменения. Сохранить перед отправкой?")});

        // Closed with nothing left to ask.
        Boxes.Boxes.clear();
        ASSERT_TRUE(Form->CloseCardWindows());
        Settle();
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder));

        const QString check = Dir + QStringLiteral("/check-") + stem;
        QDir().mkpath(check);
        MailArchive::TExtracted again;
        ASSERT_TRUE(MailArchive::Extract(received, check, again, &error)) << qPrintable(error);
        EXPECT_EQ(c.Report(again.CardFile).toStdString(), "Ответ эксперта");
    }
}

TEST_F(MailCommands, BadArchivesOpenNothingAndLeaveNoFolder)
{
    Start({});
    const QString evil = Dir + QStringLiteral("/evil.vorn");
    {
        zip_t *z = zip_open(QFile::encodeName(evil).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        ASSERT_NE(z, nullptr);
        const QByteArray info = MailArchive::InfoText(QStringLiteral("ЭКГ"), QStringLiteral("c.dat"), QString());
        zip_file_add(z, "Info.txt", zip_source_buffer(z, info.constData(), zip_uint64_t(info.size()), 0), 0);
        zip_file_add(z, "DataFiles/c.dat", zip_source_buffer(z, "c", 1, 0), 0);
        zip_file_add(z, "../../escaped.dat", zip_source_buffer(z, "x", 1, 0), ZIP_FL_ENC_RAW);
        ASSERT_EQ(zip_close(z), 0);
    }
    const QString notZip = Dir + QStringLiteral("/pk.vorn");
    ASSERT_TRUE(WriteBytes(notZip, QByteArray("PK\x03\x04garbage", 11)));
    // Declares 1,000 bytes for the card and unpacks to 32 MiB.
    const QString lying = Dir + QStringLiteral("/lying.vorn");
    ASSERT_TRUE(LyingZip::Write(lying, QByteArray(32 * 1024 * 1024, 'z'), 1000));
    // The temporary folder is this test's own: what is in it is ours.
    const auto inTemp = [] {
        return QDir(GetTempDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList tempBefore = inTemp();
    for (const QString &path : {evil, notZip, lying}) {
        SCOPED_TRACE(qPrintable(path));
        Boxes.Boxes.clear();
        EXPECT_FALSE(Form->OpenCardFile(path, nullptr));
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(Form->ChildForms().isEmpty());
        EXPECT_TRUE(Form->ExtractionFolders().isEmpty());
        // Each box names the archive the user opened.
        EXPECT_TRUE(Boxes.Boxes.first().Text.startsWith(QStringLiteral("Невозможно открыть архив карты:\n") + path
                                                        + QLatin1Char('\n')))
            << Boxes.Boxes.first().Text.toStdString();
    }
    EXPECT_EQ(Boxes.Boxes.first().Text,
              QStringLiteral("Невозможно открыть архив карты:\n") + lying + "\nОшибка чтения архива: архив повреждён");

    // A damaged card inside a good archive is named by the archive and its
    // name there, never by the temporary folder it was unpacked into.
    const QString bp = Dir + QStringLiteral("/bp");
    ASSERT_TRUE(QDir().mkpath(bp));
    ASSERT_TRUE(WriteBpCard(bp + QStringLiteral("/whole.bpm")));
    const QByteArray whole = ReadBytes(bp + QStringLiteral("/whole.bpm"));
    const struct {
        const char *Name;
        QByteArray Card;
    } damaged[] = {{"no card at all", "x"}, {"a card cut short", whole.left(whole.size() / 2)}};
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.Name);
        const QString tiny = bp + QStringLiteral("/tiny.bpm");
        ASSERT_TRUE(WriteBytes(tiny, c.Card));
        const QString archive = Dir + QStringLiteral("/tiny.vorn");
        MailArchive::TSentFiles sent;
        QString error;
        ASSERT_TRUE(MailArchive::Create(archive, {tiny}, QStringLiteral("АД"), QString(), sent, &error));
        Boxes.Boxes.clear();
        EXPECT_FALSE(Form->OpenCardFile(archive, nullptr));
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        const QString text = Boxes.Boxes.first().Text;
        EXPECT_TRUE(text.contains(archive + QStringLiteral("/DataFiles/tiny.bpm")) || text.endsWith("\n(" + archive + ")"))
            << text.toStdString();
        // No other path to the card: the unpacked one is never shown.
        EXPECT_FALSE(QString(text).remove(archive + QStringLiteral("/DataFiles/tiny.bpm")).contains(QStringLiteral("tiny.bpm")))
            << text.toStdString();
        EXPECT_TRUE(Form->ChildForms().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/escaped.dat")));
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(GetTempDirectory() + QStringLiteral("/../escaped.dat"))));
    EXPECT_EQ(inTemp(), tempBefore);
    // A folder the window did not make is never removed.
    const QString foreign = Dir + QStringLiteral("/foreign");
    QDir().mkpath(foreign);
    EXPECT_FALSE(Form->DeleteFolder(foreign));
    EXPECT_TRUE(QFileInfo(foreign).isDir());

    // A good archive and a temporary folder nothing can be made in: the
    // system's cause in the program's words.
    const QString card = Dir + QStringLiteral("/good.dat");
    ASSERT_TRUE(WriteBytes(card, "card"));
    const QString good = Dir + QStringLiteral("/good.vorn");
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(good, {card}, QStringLiteral("ЭКГ"), QString(), sent, &error)) << qPrintable(error);
    const QString lockedTemp = Dir + QStringLiteral("/locked-temp");
    QDir().mkpath(lockedTemp);
    ASSERT_EQ(::chmod(QFile::encodeName(lockedTemp).constData(), 0555), 0);
    {
        EnvScope temp("TMPDIR", QFile::encodeName(lockedTemp));
        TPermissionBitsApply bits;
        ASSERT_TRUE(bits.Applies());
        Boxes.Boxes.clear();
        EXPECT_FALSE(Form->OpenCardFile(good, nullptr));
    }
    ::chmod(QFile::encodeName(lockedTemp).constData(), 0755);
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_EQ(Boxes.Boxes.first().Text, QStringLiteral("Невозможно создать временную папку: нет прав доступа"));
    EXPECT_TRUE(Form->ChildForms().isEmpty());
}

TEST_F(MailCommands, MailSetupCommandStoresOnlyOnOk)
{
    Start({});
    const TMailConfig before = GlobalConfig().Mail;
    ModalRunner::SetHook([](QDialog &dialog) {
        auto &setup = dynamic_cast<TMailSetupForm &>(dialog);
        setup.EditMailServer->setText(QStringLiteral("smtp.changed.example"));
        return int(QDialog::Rejected);
    });
    Form->MainMenuMailSetupClick();
    EXPECT_EQ(GlobalConfig().Mail, before);
    ModalRunner::SetHook([](QDialog &dialog) {
        auto &setup = dynamic_cast<TMailSetupForm &>(dialog);
        setup.EditMailServer->setText(QStringLiteral("smtp.changed.example"));
        setup.ButtonOkClick();
        return setup.result();
    });
    Form->MainMenuMailSetupClick();
    EXPECT_EQ(GlobalConfig().Mail.MailServer, QStringLiteral("smtp.changed.example"));
    EXPECT_TRUE(Form->MainMenuMailSetup->isEnabled());
}
