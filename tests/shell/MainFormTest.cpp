// The main window started with each kind of command line, the one-card rule,
// the reused recorder window, the exit question and the status texts.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "ForeignXmlCard.h"
#include "../cardview/CardViewTestCards.h"
#include "cardview/CardViewUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "platform/PasswordProtect.h"
#include "card/EcgCard.h"
#include "Common/MessageFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresVerifyMeasureEditFormUnit.h"
#include "ModalDriver.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/ReportEditFormUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "Common/ColorPageControlUnit.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QThread>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace ShellTest;

namespace {

class MainForm : public TMainWindowTest {
protected:
    // Started on a card of one measurement: its window, or null.
    TPressureViewForm *StartWithBpCard()
    {
        BpCardBuilder builder = BpCardBuilder::Kx40Card();
        builder.Records.push_back(
            BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
        Start({builder.WriteTo(Dir, QStringLiteral("exam.bpm"))});
        return Windows<TPressureViewForm>().size() == 1 ? Windows<TPressureViewForm>().first() : nullptr;
    }

    template <class T>
    QList<T *> Windows() const
    {
        return ChildWindows<T>(*Form);
    }
};

} // namespace

TEST_F(MainForm, StartsMaximisedWithItsStatusText)
{
    Start({});
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("VornDesk"));
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form->StatusPanel0->text(), QStringLiteral(" VornDesk v3.9.91.8"));
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    // No child: no card commands.
    EXPECT_EQ(Form->StatusPanel1->text(), QString());
    for (QToolButton *b : {Form->MainToolButtonReport, Form->MainToolButtonPrint, Form->MainToolButtonSendMail,
                           Form->MainToolButtonAlign, Form->MainToolButtonChangeParams, Form->MainToolButtonVerify})
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(MainForm, SettingsLoadOnFirstShowAndTheCommandLineFollowsThem)
{
    const QString card = Dir + QStringLiteral("/cards/a.vorn");
    ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/cards")));
    ASSERT_TRUE(WriteEcgCard(card));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/vorndesk.ini"), "card_directory = /old/place/\r\n"));
    GlobalConfig().card_directory.clear();

    // Created but not shown: neither the settings nor the command line.
    Form = std::make_unique<TVornDesk_MainForm>();
    Form->SetCommandLine({QStringLiteral("vorndesk"), card});
    Settle();
    EXPECT_FALSE(Form->OnStartTimer->isActive());
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    EXPECT_TRUE(GlobalConfig().card_directory.isEmpty());

    // Shown: the settings are there at once, the card comes with the timer,
    // and its folder goes on top of the loaded ones.
    Form->show();
    EXPECT_EQ(GlobalConfig().card_directory, QStringList{"/old/place/"});
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    ASSERT_TRUE(WaitUntil([this] { return !Windows<TCardView>().isEmpty(); }));
    Settle();
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    ASSERT_EQ(GlobalConfig().card_directory.size(), 2);
    EXPECT_EQ(QDir(GlobalConfig().card_directory.first()).canonicalPath(),
              QDir(Dir + QStringLiteral("/cards")).canonicalPath());
    EXPECT_EQ(GlobalConfig().card_directory.last(), QStringLiteral("/old/place/"));
}

// A key that cannot open the stored passwords (cut short, or 32 other
// bytes of the right mode): the user hears it when the program starts (not
// first when it ends), in one message naming the passwords and the cause,
// and the sealed values stay in the file for a key that works again; the
// exit, with nothing changed, says nothing more.
TEST_F(MainForm, DamagedPasswordKeyIsReportedOnceAtStart)
{
    const QString keyPath = Dir + QStringLiteral("/cfg/VornDesk/settings.key");
    PasswordProtect::SetKeyFilePath(keyPath);
    const auto restoreKey = qScopeGuard([] { PasswordProtect::SetKeyFilePath({}); });
    const QString ini = Dir + QStringLiteral("/vorndesk.ini");
    const struct {
        const char *Name;
        std::function<QByteArray(const QByteArray &)> Damage;
        QString Cause;
    } cases[] = {
        {"cut short", [](const QByteArray &key) { return key.left(10); },
         QStringLiteral("Файл ключа паролей повреждён (неверный размер)")},
        {"another key",
         [](const QByteArray &key) {
             QByteArray other = key;
             for (char &b : other)
                 b = char(b ^ 0x5A);
             return other;
         },
         QStringLiteral("Файл ключа паролей не открывает сохранённые пароли")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(keyPath);
        TConfigFile stored;
        stored.Mail.MailPassword = QStringLiteral("secret");
        stored.Mail.ProxyPassword = QStringLiteral("proxy secret");
        ASSERT_TRUE(SaveSettingsToFile(stored, ini));
        const QByteArray sealed = ReadBytes(ini);
        ASSERT_TRUE(sealed.contains("MailPassword = enc1:"));
        ASSERT_TRUE(WriteBytes(keyPath, c.Damage(ReadBytes(keyPath))));
        ASSERT_EQ(::chmod(QFile::encodeName(keyPath).constData(), 0600), 0);
        GlobalConfig().Mail.MailPassword = QStringLiteral("left over");
        Boxes.Boxes.clear();

        // The box stands over the main window once that is on the screen.
        bool overShownWindow = false;
        const AppMessageBox::THook recorder = AppMessageBox::SetHook({});
        AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            overShownWindow = Form && r.Owner == Form.get() && Form->windowHandle()->isExposed();
            return recorder(r);
        });
        Start({});
        AppMessageBox::SetHook(recorder);
        ASSERT_EQ(Boxes.Boxes.size(), 1) << Boxes.Texts().join(" | ").toStdString();
        // The passwords as the mail setup window shows them.
        EXPECT_EQ(Boxes.Boxes.first().Text.toStdString(),
                  ("Пароли окна «Настройка Почты» («Передача почты» — «Пароль», «Proxy сервер» — «Пароль») не "
                   "прочитаны из файла настроек:\n" + c.Cause + ":\n" + keyPath)
                      .toStdString());
        EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
        EXPECT_TRUE(overShownWindow);
        EXPECT_EQ(GlobalConfig().Mail.MailPassword, QString());
        Settle();
        EXPECT_EQ(Boxes.Boxes.size(), 1);

        // At exit the save keeps both sealed values, silently.
        Form.reset();
        Settle();
        EXPECT_EQ(Boxes.Boxes.size(), 1) << Boxes.Texts().join(" | ").toStdString();
        for (const char *key : {"MailPassword = enc1:", "ProxyPassword = enc1:"})
            EXPECT_TRUE(ReadBytes(ini).contains(sealed.mid(sealed.indexOf(key)).split('\r').first())) << key;
    }
}

TEST_F(MainForm, EachCommandLineKindOpensItsWindow)
{
    const QString ecg = Dir + QStringLiteral("/Иванов, И. 2026.vorn"); // comma and blanks in one argument
    const QString bp = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("Сидоров.bpm"));
    const QString other = Dir + QStringLiteral("/notes.dat");
    const QString patient = Dir + QStringLiteral("/patient.txt");
    ASSERT_TRUE(WriteEcgCard(ecg));
    ASSERT_TRUE(WriteBytes(other, "plain text"));
    ASSERT_TRUE(WriteBytes(patient, "1\r\nИванов\r\n"));

    struct Case {
        const char *what;
        QStringList args;
        int ecgWindows, bpWindows, recorderWindows;
        QString box;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, {}},
        {"only the switch", {"--KESAINI"}, 0, 0, 0, {}},
        {"ECG card by content", {"--kesaini", ecg}, 1, 0, 0, {}},
        {"blood-pressure card by content", {bp}, 0, 1, 0, {}},
        {"patient file", {patient}, 0, 0, 1, {}},
        {"unknown content", {other}, 0, 0, 0, "Файл имеет неизвестный формат:\n" + other},
        {"missing file", {other + "x"}, 0, 0, 0,
         "Ошибка при открытии карты:\nфайл или папка не найдены\n(" + other + "x)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boxes.Boxes.clear();
        Start(c.args);
        EXPECT_EQ(Windows<TCardView>().size(), c.ecgWindows);
        EXPECT_EQ(Windows<TPressureViewForm>().size(), c.bpWindows);
        EXPECT_EQ(Windows<TRegEcgForm>().size(), c.recorderWindows);
        EXPECT_EQ(Boxes.Texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        Form.reset();
    }
}

TEST_F(MainForm, CardWindowShowsItsCardAndEnablesTheCardCommands)
{
    const QString ecg = Dir + QStringLiteral("/card.vorn");
    const QString bp = BpCardBuilder::Rt22mCard().WriteTo(Dir, QStringLiteral("card.bpm"));
    ASSERT_TRUE(WriteEcgCard(ecg));
    Start({ecg});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    TCardView *view = Windows<TCardView>().first();
    EXPECT_TRUE(view->Card()->IsLoaded());
    EXPECT_FALSE(view->IsModified());
    EXPECT_EQ(view->windowTitle(), ecg);
    EXPECT_EQ(Form->StatusPanel1->text(), QLatin1Char(' ') + ecg);
    EXPECT_TRUE(Form->MainToolButtonPrint->isEnabled());
    EXPECT_FALSE(Form->MainToolButtonChangeParams->isEnabled());

    ASSERT_TRUE(Form->OpenCardFile(bp, nullptr));
    Settle();
    EXPECT_EQ(Windows<TCardView>().size(), 0);
    EXPECT_EQ(Form->StatusPanel1->text(), QLatin1Char(' ') + bp);
    EXPECT_TRUE(Form->MainToolButtonChangeParams->isEnabled());
    EXPECT_TRUE(Form->MainToolButtonVerify->isEnabled());

    // The card window closed by opening a file of no known kind: no card
    // window is left, so neither its name nor the card commands stay.
    const QString other = Dir + QStringLiteral("/x.dat");
    ASSERT_TRUE(WriteBytes(other, "?"));
    EXPECT_FALSE(Form->OpenCardFile(other, nullptr));
    Settle();
    EXPECT_TRUE(Windows<TPressureViewForm>().isEmpty());
    EXPECT_EQ(Form->StatusPanel1->text(), QString());
    EXPECT_FALSE(Form->MainToolButtonPrint->isEnabled());
    EXPECT_FALSE(Form->MainToolButtonChangeParams->isEnabled());
    EXPECT_FALSE(Form->MainToolButtonVerify->isEnabled());
}

TEST_F(MainForm, OneCardAtATimeAndTheSaveQuestionDecides)
{
    const QString a = Dir + QStringLiteral("/a.vorn"), b = Dir + QStringLiteral("/b.vorn");
    const QString other = Dir + QStringLiteral("/x.dat");
    ASSERT_TRUE(WriteEcgCard(a));
    ASSERT_TRUE(WriteEcgCard(b));
    ASSERT_TRUE(WriteBytes(other, "?"));
    Start({a});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    Windows<TCardView>().first()->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));

    // Cancel in the save question keeps the card and opens nothing.
    Boxes.Answers = {AppMessageBox::mrCancel};
    EXPECT_FALSE(Form->OpenCardFile(b, nullptr));
    Settle();
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().first()->GetCardFileName(), a);
    EXPECT_EQ(Boxes.Boxes.last().Text, QStringLiteral("Сохранить изменения в карте?"));
    EXPECT_EQ(Boxes.Boxes.last().Caption, QStringLiteral("Вопрос"));

    // No: the changes are dropped and the second card replaces the first.
    Boxes.Answers = {AppMessageBox::mrNo};
    EXPECT_TRUE(Form->OpenCardFile(b, nullptr));
    Settle();
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().first()->GetCardFileName(), b);

    // A file of no known kind still closes the open card first.
    Boxes.Boxes.clear();
    EXPECT_FALSE(Form->OpenCardFile(other, nullptr));
    Settle();
    EXPECT_TRUE(Windows<TCardView>().isEmpty());
    EXPECT_EQ(Boxes.Texts(), QStringList{"Файл имеет неизвестный формат:\n" + other});
}

TEST_F(MainForm, ACardOfAnotherProgramOnlyLookedAtGivesWayWithoutAQuestion)
{
    const QString made = CardViewTest::MakeXmlCard(300, 8, 7, QStringLiteral("shell_made.vorn"));
    const QString foreign = Dir + QStringLiteral("/foreign.vorn"), b = Dir + QStringLiteral("/b.vorn");
    ASSERT_TRUE(ForeignXmlCard::Rewrite(made, foreign));
    ASSERT_TRUE(WriteEcgCard(b));
    const QByteArray bytes = ReadBytes(foreign);
    Start({foreign});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    TCardView *view = Windows<TCardView>().first();
    view->ShowCircadianTab();
    view->ShowStTab();
    Settle();
    EXPECT_TRUE(Form->OpenCardFile(b, nullptr));
    Settle();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().first()->GetCardFileName(), b);
    EXPECT_TRUE(ReadBytes(foreign) == bytes) << "the card file was rewritten";
}

TEST_F(MainForm, SavingOnCloseWritesTheCardInPlace)
{
    const QString a = Dir + QStringLiteral("/a.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    Start({a});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    Windows<TCardView>().first()->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Сохранено"));
    Boxes.Answers = {AppMessageBox::mrYes};
    ASSERT_TRUE(Form->CloseCardWindows());
    Settle();
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(a, false), 0);
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Сохранено"));
}

TEST_F(MainForm, CardWindowReportsTheCardsOwnLoadAndSaveErrors)
{
    // A card whose folder vanished after it was opened: the save error of
    // the card itself is shown and the window stays with its changes.
    const QString sub = Dir + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString a = sub + QStringLiteral("/a.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    Start({a});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    TCardView *view = Windows<TCardView>().first();
    view->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
    ASSERT_TRUE(QDir(sub).removeRecursively());
    Boxes.Answers = {AppMessageBox::mrYes};
    EXPECT_FALSE(Form->CloseCardWindows());
    Settle();
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_TRUE(view->IsModified());
    ASSERT_FALSE(view->Card()->GetLastError().isEmpty());
    EXPECT_EQ(Boxes.Boxes.last().Text, "Ошибка при сохранении карты:\n" + a + "\nфайл или папка не найдены");
    EXPECT_EQ(Boxes.Boxes.last().Caption, QStringLiteral("Ошибка"));
    Boxes.Answers = {AppMessageBox::mrNo};
    ASSERT_TRUE(Form->CloseCardWindows());
    Settle();

    // A card that does not load: the card's own error text after the prefix,
    // then the file in brackets, and the window closes by itself.
    const QString missing = Dir + QStringLiteral("/missing.vorn");
    TEcgCard probe;
    ASSERT_NE(probe.LoadCard(missing, false), 0);
    Boxes.Boxes.clear();
    new TCardView(Form.get(), missing, nullptr, false, false);
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Ошибка при открытии карты:\n" + probe.GetLastError() + "\n(" + missing + ")"});
    EXPECT_TRUE(Windows<TCardView>().isEmpty());
}

TEST_F(MainForm, CardKindsAreRecognisedByContent)
{
    Start({});
    const QString full = Dir + QStringLiteral("/full.bpm"), partial = Dir + QStringLiteral("/partial.bpm");
    ASSERT_TRUE(WriteBpCard(full));
    ASSERT_TRUE(WriteBpCard(partial, false));
    EXPECT_TRUE(Form->IsPresCardFile(full));
    const QString ansi = Dir + QStringLiteral("/ansi.bpm");
    ASSERT_TRUE(WriteBpCard(ansi, true, true));
    EXPECT_TRUE(Form->IsPresCardFile(ansi));
    EXPECT_FALSE(Form->IsPresCardFile(partial));
    EXPECT_FALSE(Form->IsPresCardFile(Dir + QStringLiteral("/none.bpm")));
    // A ZIP local header makes an archive whatever the extension.
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/a.bin"), QByteArray("PK\x03\x04rest", 8)));
    EXPECT_TRUE(Form->IsCardArchive(Dir + QStringLiteral("/a.bin")));
    EXPECT_FALSE(Form->IsCardArchive(full));

    // A pipe given as the card is of no known kind; it is not waited on.
    const QString fifo = Dir + QStringLiteral("/card.pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Boxes.Boxes.clear();
    EXPECT_FALSE(Form->OpenCardFile(fifo, nullptr));
    EXPECT_EQ(Boxes.Texts(), QStringList{"Файл имеет неизвестный формат:\n" + fifo});
}

TEST_F(MainForm, RecorderWindowIsReused)
{
    const QString patient = Dir + QStringLiteral("/p.txt");
    QByteArray lines;
    for (int i = 0; i < 5; ++i)
        lines += "line\r\n";
    ASSERT_TRUE(WriteBytes(patient, lines));
    Start({});
    Form->OpenRegEcgWindow(QString());
    Form->OpenRegEcgWindow(patient);
    Settle();
    ASSERT_EQ(Windows<TRegEcgForm>().size(), 1);
    TRegEcgForm *reg = Windows<TRegEcgForm>().first();
    EXPECT_EQ(reg->PatientFileName(), patient);
    EXPECT_EQ(reg->PatientLines().size(), 105);
    EXPECT_EQ(reg->PatientLines().at(4), QStringLiteral("line"));
    // The recorder command (no patient file) brings the window back with
    // the patient file it holds.
    Form->NRegistratorForEcgMonitorsClick();
    Settle();
    EXPECT_EQ(reg->PatientFileName(), patient);
    EXPECT_EQ(reg->PatientLines().at(4), QStringLiteral("line"));
    EXPECT_TRUE(reg->Frame()->isMaximized());
    EXPECT_FALSE(reg->IsHostLaunched());

    // Opening a card leaves the recorder window open.
    const QString a = Dir + QStringLiteral("/a.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    ASSERT_TRUE(Form->OpenCardFile(a, nullptr));
    Settle();
    EXPECT_EQ(Windows<TRegEcgForm>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().size(), 1);
}

TEST_F(MainForm, ExitQuestionAndChildrenThatRefuse)
{
    const QString a = Dir + QStringLiteral("/a.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    Start({a});
    Form->OpenRegEcgWindow(QString());
    Settle();
    ASSERT_EQ(Form->ChildForms().size(), 2);

    Boxes.Answers = {AppMessageBox::mrNo};
    Form->MenuExitClick();
    Settle();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->ChildForms().size(), 2);
    EXPECT_EQ(Boxes.Boxes.last().Text, QStringLiteral("Вы действительно хотите выйти из программы?"));
    EXPECT_EQ(Boxes.Boxes.last().Caption, QStringLiteral("Подтверждение"));

    // The card was changed and its save question cancelled: the recorder
    // window (created later, closed first) is gone, the card stays.
    Windows<TCardView>().first()->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
    Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrCancel};
    Form->MenuExitClick();
    Settle();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Windows<TRegEcgForm>().size(), 0);
    EXPECT_EQ(Windows<TCardView>().size(), 1);

    Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
    Form->MenuExitClick();
    Settle();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->ChildForms().isEmpty());
}

TEST_F(MainForm, ForwardedRequests)
{
    const QString ini = Dir + QStringLiteral("/launch.ini");
    ASSERT_TRUE(WriteBytes(ini, "[Context]\r\nSignature=Vorntact\r\n"));
    const QString patient = Dir + QStringLiteral("/p.txt");
    ASSERT_TRUE(WriteBytes(patient, "x\r\n"));
    Start({});
    // A launch file is never taken from another process: it is opened by
    // content like any file and is of no known kind.
    Form->WMCopyData(2, ini);
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Файл имеет неизвестный формат:\n" + ini});
    EXPECT_FALSE(Form->HostResultPending());
    Form->WMCopyData(2, patient);
    Form->WMCopyData(9, patient);
    Settle();
    EXPECT_EQ(Windows<TRegEcgForm>().size(), 1);
}

TEST_F(MainForm, FileForwardedWhileABoxWaitsOpensAfterTheAnswer)
{
    // A second start may hand over a file while the user still looks at a
    // question of this one; the file must not close the window that asked.
    const QString a = Dir + QStringLiteral("/a.vorn"), b = Dir + QStringLiteral("/b.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    ASSERT_TRUE(WriteEcgCard(b));
    Start({a});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    Windows<TCardView>().first()->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));

    QStringList asked;
    const QString missing = Dir + QStringLiteral("/missing.vorn");
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        asked << r.Text;
        if (asked.size() == 1)
            Form->WMCopyData(2, b);
        return int(AppMessageBox::mrNo);
    });
    // The deferred file is opened a little later, from the event loop.
    auto opened = [this, &b] {
        const QList<TCardView *> views = Windows<TCardView>();
        return views.size() == 1 && views.first()->GetCardFileName() == b;
    };
    // During the save question of the card being replaced.
    Form->WMCopyData(2, b);
    EXPECT_TRUE(WaitUntil(opened));
    Settle();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Сохранить изменения в карте?")});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().first()->GetCardFileName(), b);

    // During the load error box of a window still being made.
    asked.clear();
    new TCardView(Form.get(), missing, nullptr, false, false);
    EXPECT_TRUE(WaitUntil([&] { return !asked.isEmpty() && opened(); }));
    Settle();
    AppMessageBox::SetHook(previous);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Ошибка при открытии карты:\n")));
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    EXPECT_EQ(Windows<TCardView>().first()->GetCardFileName(), b);
}

TEST_F(MainForm, BloodPressureWindowLoadsSavesAndReportsABadCard)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    const QString bp = builder.WriteTo(Dir, QStringLiteral("exam.bpm"));
    Start({bp});
    ASSERT_EQ(Windows<TPressureViewForm>().size(), 1);
    TPressureViewForm *view = Windows<TPressureViewForm>().first();
    EXPECT_EQ(view->windowTitle(), bp);
    EXPECT_FALSE(view->IsCardModified());
    EXPECT_EQ(view->Card()->CountMeasurements(), 1);

    // A changed card: Cancel keeps the window, Yes saves and closes it.
    view->Card()->Header.Report = QStringLiteral("Заключение врача");
    view->Card()->CardModified = true;
    Boxes.Answers = {AppMessageBox::mrCancel};
    EXPECT_FALSE(Form->CloseCardWindows());
    EXPECT_EQ(Windows<TPressureViewForm>().size(), 1);
    Boxes.Answers = {AppMessageBox::mrYes};
    EXPECT_TRUE(Form->CloseCardWindows());
    Settle();
    EXPECT_TRUE(Windows<TPressureViewForm>().isEmpty());
    TPresCardDocument reread;
    ASSERT_TRUE(reread.LoadPresCard(bp));
    EXPECT_EQ(reread.Header.Report, QStringLiteral("Заключение врача"));

    // A card with the right outline but no recorder format: the window
    // reports it and goes away by itself.
    const QString bad = Dir + QStringLiteral("/bad.bpm");
    ASSERT_TRUE(WriteBpCard(bad));
    Boxes.Boxes.clear();
    EXPECT_TRUE(Form->OpenCardFile(bad, nullptr));
    Settle();
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_TRUE(Boxes.Boxes.first().Text.startsWith(QStringLiteral("Ошибка при загрузке карты АД:\n")));
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(Windows<TPressureViewForm>().isEmpty());
}

TEST_F(MainForm, ReportToolButtonOpensTheConclusionEditorOfTheCardWindow)
{
    TPressureViewForm *view = StartWithBpCard();
    ASSERT_TRUE(view);
    ASSERT_TRUE(Form->MainToolButtonReport->isEnabled());
    Form->MainToolButtonReport->click();
    ASSERT_TRUE(view->ConclusionPage()->ReportEditor);
    EXPECT_TRUE(view->ConclusionPage()->ReportEditor->isVisible());
    EXPECT_TRUE(Form->CloseCardWindows());
    Settle();
}

TEST_F(MainForm, AnalysisAndControlToolButtonsOpenTheirDialogsOnTheActiveCard)
{
    TPressureViewForm *view = StartWithBpCard();
    ASSERT_TRUE(view);
    ASSERT_TRUE(Form->MainToolButtonChangeParams->isEnabled());
    ASSERT_TRUE(Form->MainToolButtonVerify->isEnabled());

    // Each dialog comes up over the card window and, accepted with a change,
    // changes that card.
    QWidget *paramsOwner = nullptr;
    ModalDriver::OnNext<TPresAnalyseParamEditForm>([&](TPresAnalyseParamEditForm *d) {
        paramsOwner = d->parentWidget();
        d->Edit(QStringLiteral("EditAdaptationTime"))->setValue(180);
        d->accept();
    });
    Form->MainToolButtonChangeParams->click();
    EXPECT_EQ(paramsOwner, view);
    EXPECT_EQ(view->Card()->AnalyseParams.AdaptationTime, 180);
    EXPECT_TRUE(view->IsCardModified());

    QWidget *verifyOwner = nullptr;
    ModalDriver::OnNext<TPresVerifyMeasureEditForm>([&](TPresVerifyMeasureEditForm *d) {
        verifyOwner = d->parentWidget();
        d->CheckBoxOscVerify->setChecked(true);
        d->CSpinEditOscSadValue->setValue(10);
        d->accept();
    });
    Form->MainToolButtonVerify->click();
    EXPECT_EQ(verifyOwner, view);
    EXPECT_EQ(view->Card()->AnalyseParams.OscSadOffset, 10);

    Boxes.Answers << AppMessageBox::mrNo; // leave the changed card unsaved
    EXPECT_TRUE(Form->CloseCardWindows());
    Settle();
}

namespace {

// Records every painting of a progress window: its first line and its owner.
class ProgressSpy : public QObject {
public:
    ProgressSpy() { qApp->installEventFilter(this); }
    ~ProgressSpy() override { qApp->removeEventFilter(this); }
    QStringList Texts;
    QList<QWidget *> Owners;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *form = qobject_cast<TMessageForm *>(watched->parent()))
                if (form->PaintBoxMsg() == watched) {
                    Texts << form->FirstLine();
                    Owners << form->parentWidget();
                }
        return false;
    }
};

// The time a wait lasts before its progress window shows, for one test: a
// read the test takes as quick is quick however slowly this build runs.
class TShowAfter {
public:
    explicit TShowAfter(int ms) : Previous(TMessageForm::SetShowAfterMs(ms)) {}
    ~TShowAfter() { TMessageForm::SetShowAfterMs(Previous); }

private:
    int Previous;
};

bool HasProgressWindow(bool visibleOnly)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TMessageForm *>(w) && (!visibleOnly || w->isVisible()))
            return true;
    return false;
}

} // namespace

TEST_F(MainForm, BloodPressureCardLoadsBehindAProgressWindowThatGoesBeforeAnyBox)
{
    const QString good = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("good.bpm"));
    const QString bad = Dir + QStringLiteral("/bad.bpm");
    ASSERT_TRUE(WriteBpCard(bad));
    Start({});
    // Each read here is quick (a local file), however slowly the build runs.
    const TShowAfter quick(600000);

    {
        ProgressSpy spy;
        ASSERT_TRUE(Form->OpenCardFile(good, nullptr));
        ASSERT_EQ(Windows<TPressureViewForm>().size(), 1);
        // The card is read off the window's thread before its window is
        // made; a read that ends at once paints no progress window.
        EXPECT_TRUE(spy.Texts.isEmpty()) << spy.Texts.join('|').toStdString();
        Settle();
        EXPECT_FALSE(HasProgressWindow(false));
    }

    // The load error box comes after the progress window is gone.
    ProgressSpy spy;
    bool progressUnderBox = true;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
        progressUnderBox = HasProgressWindow(true);
        return int(AppMessageBox::mrOk);
    });
    EXPECT_TRUE(Form->OpenCardFile(bad, nullptr));
    AppMessageBox::SetHook(previous);
    EXPECT_FALSE(progressUnderBox);
    Settle();
    EXPECT_FALSE(HasProgressWindow(false));
}

TEST_F(MainForm, FileForwardedDuringACardLoadWaitsForTheLoad)
{
    // The question about the old card lasts long enough for the forwarded
    // file to fall due while the next card is still loading.
    const QString a = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("a.bpm"));
    const QString b = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("b.bpm"));
    const QString c = BpCardBuilder::Kx40Card().WriteTo(Dir, QStringLiteral("c.bpm"));
    Start({a});
    ASSERT_EQ(Windows<TPressureViewForm>().size(), 1);
    Windows<TPressureViewForm>().first()->Card()->CardModified = true;

    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
        Form->WMCopyData(2, c);
        // The user answers after the forwarded file's timer fell due.
        QThread::msleep(400);
        return int(AppMessageBox::mrNo);
    });
    EXPECT_TRUE(Form->OpenCardFile(b, nullptr));
    AppMessageBox::SetHook(previous);
    ASSERT_EQ(Windows<TPressureViewForm>().size(), 1);
    EXPECT_EQ(Windows<TPressureViewForm>().first()->GetCardFileName(), b);
    EXPECT_TRUE(WaitUntil([&] {
        const QList<TPressureViewForm *> views = Windows<TPressureViewForm>();
        return views.size() == 1 && views.first()->GetCardFileName() == c;
    }));
    Settle();
    ASSERT_EQ(Windows<TPressureViewForm>().size(), 1);
    EXPECT_EQ(Windows<TPressureViewForm>().first()->GetCardFileName(), c);
}

TEST_F(MainForm, NoticesWithoutAHostTaskChangeNothing)
{
    const QString a = Dir + QStringLiteral("/a.vorn");
    ASSERT_TRUE(WriteEcgCard(a));
    Start({a});
    ASSERT_EQ(Windows<TCardView>().size(), 1);
    for (TMainMessage m : {TMainMessage::RawOpened, TMainMessage::CardCreated, TMainMessage::CardSaved,
                           TMainMessage::RegistrationCanceled, TMainMessage::LaunchCanceled})
        Form->PostMainMessage(m, Form.get());
    // A raw-file error about something that is not one of our card windows.
    QObject stranger;
    Form->PostMainMessage(TMainMessage::RawReadError, &stranger);
    Settle();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    EXPECT_TRUE(Form->IsCloseQueryAttached());

    Form->PostMainMessage(TMainMessage::RawReadError, Windows<TCardView>().first());
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Ошибка при чтении RAW-файла\n"
                                         "Проверьте, что файл или диск с файлом доступны для чтения\n"
                                         "и откройте файл еще раз (через \"Меню->Карты->Полная ЭКГ\")"});
}

// "Окна" -> "Каскадом" with maximised windows: every window keeps a size one
// can work in, not a bare title bar.
TEST_F(MainForm, CascadedWindowsKeepAUsableSize)
{
    const QString card = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    const QString patient = Dir + QStringLiteral("/p.txt");
    ASSERT_TRUE(WriteBytes(patient, "x\r\n"));
    Start({card});
    Form->WMCopyData(2, patient);
    Settle();
    const QList<QMdiSubWindow *> frames = Form->MdiArea->subWindowList();
    ASSERT_EQ(frames.size(), 2);
    ASSERT_TRUE(Form->MdiArea->activeSubWindow()->isMaximized());

    Form->MainMenuCascadeWindow->trigger();
    Settle();
    const QSize area = Form->MdiArea->viewport()->size();
    QList<QPoint> corners;
    for (QMdiSubWindow *frame : frames) {
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_GE(frame->width(), area.width() / 2);
        EXPECT_GE(frame->height(), area.height() / 2);
        EXPECT_LE(frame->geometry().bottom(), area.height());
        corners << frame->pos();
    }
    EXPECT_NE(corners[0], corners[1]);
}

// Help without its file says so.
TEST_F(MainForm, MissingHelpFileIsReported)
{
    Start({});
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString help = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".chm");
    ASSERT_FALSE(QFileInfo::exists(help));
    Form->MainMenuOpenHelp->trigger();
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Файл справки не найден:\n") + help});
}

// "Карты" → "Полная ЭКГ": offered only with an ECG card window open; its file
// dialog proposes the card's ".raw" and the chosen recording opens in that
// window's viewer, page to the front.
TEST_F(MainForm, FullEcgCommandDisabledWithoutAnEcgCardWindow)
{
    Start({});
    Form->MainMenuCardsClick();
    EXPECT_FALSE(Form->MainMenuOpenFullEcg->isEnabled());
    int dialogs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileDialog *dialog = SystemFileDialog::Shown()) {
            ++dialogs;
            dialog->reject();
        }
    });
    watch.start(5);
    Form->MainMenuOpenFullEcgClick();
    Settle();
    EXPECT_EQ(dialogs, 0);
}

TEST_F(MainForm, FullEcgCommandChosenRecordingOpensInTheCardWindow)
{
    const TRussianQtTexts russian;
    const QString card = QDir(Dir).filePath(QStringLiteral("patient.ecg"));
    ASSERT_TRUE(WriteEcgCard(card));
    Start({card});
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    Form->MainMenuCardsClick();
    EXPECT_TRUE(Form->MainMenuOpenFullEcg->isEnabled());
    EXPECT_FALSE(view->FullEcg()->isVisibleTo(view));

    // The recorder's memory-card names, in a folder of their own, with notes.
    const QString cardDir = QDir(Dir).filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(cardDir));
    const QString raw = cardDir + QStringLiteral("/VornRawData.dat");
    ASSERT_TRUE(WriteBytes(raw, RawRecordingWriter::V5File(7, 2, 1000, 900)));

    for (bool accept : {false, true}) {
        SystemFileDialog::TSeen seen;
        SystemFileDialog::OnNext([&](QFileDialog &dialog) {
            seen = SystemFileDialog::Look(dialog);
            if (accept)
                SystemFileDialog::TypeAndTake(dialog, raw);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        Form->MainMenuOpenFullEcg->trigger();
        Settle();
        // No caption of its own: the system's.
        EXPECT_EQ(seen.Title, QStringLiteral("Открыть"));
        EXPECT_EQ(seen.Accept, QFileDialog::AcceptOpen);
        EXPECT_EQ(seen.Mode, QFileDialog::ExistingFile);
        EXPECT_EQ(seen.Name, QStringLiteral("patient.raw"));
        EXPECT_EQ(seen.Folder, QFileInfo(Dir).absoluteFilePath());
        EXPECT_EQ(seen.Filters, (QStringList{QStringLiteral("Файлы исследований VORN (*.dat *.raw)"),
                                             QStringLiteral("Все файлы (*)")}));
        EXPECT_EQ(seen.Filter, seen.Filters.value(0));
        EXPECT_TRUE(seen.Owned);
        EXPECT_TRUE(seen.DesktopsOwnAllowed);
        // Escape opens nothing.
        if (accept) {
            EXPECT_TRUE(WaitUntil([view] { return view->FullEcg()->View().SampleCount == 9000; }));
        }
        EXPECT_EQ(view->FullEcg()->View().SampleCount, accept ? 9000 : 0);
    }
    EXPECT_TRUE(view->FullSizePanel()->isVisibleTo(view));
    EXPECT_EQ(view->FullSizePages()->currentWidget(), view->FullEcg());
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
}
