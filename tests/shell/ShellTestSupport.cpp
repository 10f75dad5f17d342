/*
 * Runs a real main window under test with nobody at the screen, and writes the card files such
 * tests open. The fixture sets the settings path before a window exists; Start then builds the
 * window and lets it work through its command line, and TearDown destroys it and empties the
 * queue. Message boxes go through one hook for the whole process, which a recorder borrows and
 * hands back.
 */
#include "ShellTestSupport.h"

#include "Common/CodePage.h"
#include "Common/ConfigUnit.h"
#include "LegacyCardWriter.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "shell/QtTranslationsUnit.h"

#include <QTimer>
#include <QTranslator>

namespace ShellTest {

void Settle()
{
    // Each round handles what the one before queued; the program's chains
    // are at most three deep (message, close, deferred delete).
    for (int round = 0; round < 4; ++round) {
        // Deferred deletes are sent by type because Qt otherwise leaves them to an event loop that
        // the test body never returns to. A chain of three thus ends with one round to spare.
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TMainWindowTest::SetUp()
{
    TestApp::EnsureApp();
    Dir = TestPaths::ScratchDir();
    // The main window writes the settings when it goes: keep them here.
    SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
}

void TMainWindowTest::TearDown()
{
    // Destroyed here rather than with the fixture's members, so a box raised on the way down still
    // meets the recorder.
    Form.reset();
    Settle();
}

TVornDesk_MainForm *TMainWindowTest::Start(const QStringList &args)
{
    Form = std::make_unique<TVornDesk_MainForm>();
    Form->SetCommandLine(QStringList{QStringLiteral("vorndesk")} + args);
    // The program's file here is the test program's.
    Form->StartOwnProgram = [this](const QString &path) {
        StartedPrograms << path;
        return true;
    };
    ShowAndStart(*Form);
    return Form.get();
}

void ShowAndStart(TVornDesk_MainForm &form)
{
    form.show();
    EXPECT_TRUE(WaitUntil([&form] { return !form.OnStartTimer->isActive(); }));
    Settle();
}

TBoxRecorder::TBoxRecorder()
{
    // The hook keeps this object's address, so a recorder must not be copied or moved. Nested
    // recorders must end in reverse order, or a dead one's hook is put back.
    Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
        Boxes << r;
        if (!Answers.isEmpty())
            return Answers.takeFirst();
        // With nothing queued a Yes/No question gets Yes, so an exit question lets the window
        // close unless mrNo was queued.
        return (r.Buttons == AppMessageBox::ButtonsYesNo || r.Buttons == AppMessageBox::ButtonsYesNoCancel)
                   ? int(AppMessageBox::mrYes)
                   : int(AppMessageBox::mrOk);
    });
}

TBoxRecorder::~TBoxRecorder()
{
    AppMessageBox::SetHook(Previous);
}

TRussianQtTexts::TRussianQtTexts() : BaseFound(QtTranslations::InstallRussian()) {}

TRussianQtTexts::~TRussianQtTexts()
{
    // A translator removes itself from the application when deleted.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
}

QStringList TBoxRecorder::Texts() const
{
    QStringList t;
    for (const auto &b : Boxes)
        t << b.Text;
    return t;
}

bool WriteEcgCard(const QString &path)
{
    return WriteEcgCard(path, QString(), QDate(2024, 3, 21), QTime(20, 30), QString());
}

// An empty name or mode leaves the writer's own value in that field; it does not blank it.
bool WriteEcgCard(const QString &path, const QString &name, QDate date, QTime time, const QString &mode)
{
    LegacyCardWriter w(60, date, time);
    if (!name.isEmpty())
        LegacyCardWriter::SetText(w.Header.Name, sizeof(w.Header.Name), name);
    if (!mode.isEmpty())
        LegacyCardWriter::SetText(w.Header.ExamMode, sizeof(w.Header.ExamMode), mode);
    // Thresholds and points as a saved card holds them, so that loading
    // repairs nothing and the card opens unmodified.
    w.Header.StThresholdsValid = 1;
    w.Header.StRiseThreshold = 133;
    w.Header.StDropThreshold = 123;
    w.Header.StPointsValid = 1;
    w.Header.StBaselinePoint = 17;
    w.Header.StJPoint = 33;
    w.Header.StLevelPoint = 33;
    w.Header.PeriodStored = 1;
    w.Header.PeriodBegin[0] = 0;
    w.Header.PeriodEnd[0] = 30;
    return w.Write(path);
}

bool WriteBpCard(const QString &path, bool conclusions, bool cp1251)
{
    QByteArray xml = cp1251 ? "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                            : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<Карта><Инфо_о_карте/><Инфо_о_пациенте><Имя>Сидоров</Имя></Инфо_о_пациенте>"
                     "<Исследование_давления><Инфо_о_исследовании><Инфо_о_исследовании/>"
                     "<Инфо_о_аппаратуре/><Инфо_о_клинике/><Параметры_анализа/>";
    if (conclusions)
        xml += "<Выводы/>";
    // Closes the outer of two elements with the same name, kept open until now so the conclusions
    // land inside it.
    xml += "</Инфо_о_исследовании><Данные_исследования/></Исследование_давления></Карта>\n";
    // The text stays UTF-8 until this single conversion, so the bytes match the declaration chosen
    // above.
    return WriteBytes(path, cp1251 ? CodePage::ToCp1251(QString::fromUtf8(xml)) : xml);
}

} // namespace ShellTest
