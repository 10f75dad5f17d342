// The recorder wizard driven step by step against two simulated recorders on
// pseudo terminals: the older one as COM3, the newer one as COM5.
#include "BpLinkFixture.h"
#include "FileSizeLimit.h"
#include "LegacyCardWriter.h"
#include "ProgressWindow.h"
#include "ShownBox.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "WheelNotch.h"
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

#include "Common/AppMessageBox.h"
#include "Common/CardSaveGuard.h"
#include "bpview/PressureViewFormUnit.h"
#include "bplink/DevAdReadFormUnit.h"
#include "bplink/DevAdSearchFormUnit.h"
#include "bplink/RegAdDescriptionPage.h"
#include "bplink/RegAdFormUnit.h"
#include "bplink/RegAdProgPages.h"
#include "bplink/Rt22mComPortUnit.h"
#include "TestSkip.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

Rt22mSimMeasurement RtMeasurement(int i)
{
    Rt22mSimMeasurement m;
    m.When = QDateTime(QDate(2016, 5, 12), QTime(10, 30 + 15 * i, 0));
    m.OscSad = 120 + i;
    m.Channels = Rt22mRecorderSim::StandardChannels(2, i);
    return m;
}

// Both recorders, one test clock that stands still while either of them, or
// a byte on its way between a recorder and the current port, is pending.
struct Rig {
    Kx40RecorderSim kx;
    Rt22mRecorderSim rt;
    FastPortClock clock{std::chrono::milliseconds(50), std::chrono::microseconds(300), 10};
    TSerialPort *port = nullptr;
    QStringList messages;
    int answer = AppMessageBox::mrYes;
    AppMessageBox::THook oldHook;

    Rig()
    {
        TestApp::EnsureApp();
        SerialPortNames::SystemView none;
        none.ttyNames = [] { return QStringList(); };
        none.isPresent = [](const QString &) { return false; };
        SerialPortNames::SetSystemView(none);
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM3=%1; COM5=%2").arg(kx.SlavePath(), rt.SlavePath()));
        for (int i = 0; i < 3; ++i) {
            Kx40SimMeasurement m;
            m.Minute = 10 * i;
            m.Sad = 120 + i;
            kx.Measurements.push_back(m);
        }
        for (int i = 0; i < 2; ++i)
            rt.Series1.push_back(RtMeasurement(i));
        // The recorders start at the program's first look at their lines,
        // once the test has set their scripts.
        clock.SetBusyCheck([this] { return kx.Owes(port) || rt.Owes(port); });
        oldHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            messages << r.Text;
            return answer;
        });
    }
    ~Rig()
    {
        AppMessageBox::SetHook(oldHook);
        kx.Stop();
        rt.Stop();
        SerialPortNames::SetExplicitMappings({});
        SerialPortNames::ResetSystemView();
    }
    TBpPortSetup Setup()
    {
        return [this](TSerialPort &p) {
            p.SetClock(&clock);
            if (qEnvironmentVariableIsSet("VORN_DEBUG_PORT"))
                p.SetLogSink([](const QString &l) { fprintf(stderr, "%s\n", qPrintable(l)); });
            port = &p;
        };
    }
    std::unique_ptr<TRegAdForm> Wizard()
    {
        auto w = std::make_unique<TRegAdForm>(nullptr);
        w->SearchOnShow = false;
        w->PortSetup = Setup();
        w->SearchDevices();
        return w;
    }
};

// Through a new card in `folder`: returns the card file, empty on failure.
// `beforeWrite` runs just before the step that writes the card.
QString ReadIntoNewCard(TRegAdForm &w, int row, const QString &folder, const QString &name = {},
                        const std::function<void()> &beforeWrite = {})
{
    w.ListBoxDevicesList->setCurrentRow(row);
    w.NextStep(w.State);
    EXPECT_EQ(w.State, 1);
    w.RadioButtonReadMode->setChecked(true);
    w.NextStep(w.State);
    if (w.State != 2) {
        return {};
    }
    w.NextStep(w.State);
    EXPECT_EQ(w.State, 4);
    w.ComboBoxCardLocation->setEditText(folder);
    w.NextStep(w.State);
    EXPECT_EQ(w.State, 6);
    if (!name.isNull())
        w.PanelState05->EditPatientName->setText(name);
    if (beforeWrite)
        beforeWrite();
    w.NextStep(w.State);
    return w.State == 8 ? w.CardFileName : QString();
}

} // namespace

TEST(RegAdWizard, SearchFindsEachRecorderOnItsPortAndListsThem)
{
    Rig rig;
    auto w = rig.Wizard();
    EXPECT_EQ(w->FoundCount, 2);
    EXPECT_EQ(w->FoundPorts, (QList<int>{3, 5}));
    EXPECT_EQ(w->FoundTypes, (QList<int>{1, 2}));
    ASSERT_EQ(w->ListBoxDevicesList->count(), 2);
    // The device beside each number, so that the user can find it.
    EXPECT_EQ(w->ListBoxDevicesList->item(0)->text(),
              " Регистратор давления РТ-22 [подключен к порту COM3 (" + rig.kx.SlavePath() + ")]");
    EXPECT_EQ(w->ListBoxDevicesList->item(1)->text(),
              " Регистратор давления РТ-22М [подключен к порту COM5 (" + rig.rt.SlavePath() + ")]");
    EXPECT_TRUE(w->ButtonNext->isEnabled());

    // Without recorders the list says so and Next stays off.
    SerialPortNames::SetExplicitMappings({});
    w->SearchDevices();
    EXPECT_EQ(w->FoundCount, 0);
    ASSERT_EQ(w->ListBoxDevicesList->count(), 1);
    EXPECT_EQ(w->ListBoxDevicesList->item(0)->text(), "Ни одного регистратора АД не найдено");
    EXPECT_FALSE(w->ListBoxDevicesList->isEnabled());
    EXPECT_FALSE(w->ButtonNext->isEnabled());
}

namespace {

// Leftmost column of row `row` of the list's picture whose colour differs
// from the row's own background (taken at its left edge): where the text starts.
int TextStart(const QImage &img, const QRect &rowRect)
{
    const QRgb background = img.pixel(rowRect.left(), rowRect.center().y());
    for (int x = rowRect.left(); x <= rowRect.right(); ++x)
        for (int y = rowRect.top(); y <= rowRect.bottom(); ++y)
            if (img.pixel(x, y) != background)
                return x - rowRect.left();
    return -1;
}

} // namespace

TEST(RegAdWizard, DeviceListDrawsEveryLineAlikeAndHighlightsWithTheListsFocus)
{
    Rig rig;
    auto w = rig.Wizard();
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(TestWait::WaitFor([&] { return QApplication::activeWindow() == w.get(); }, 5000));
    QListWidget *list = w->ListBoxDevicesList;
    ASSERT_EQ(list->count(), 2);
    // The same text in both lines, so that only the drawing can differ.
    list->item(1)->setText(list->item(0)->text());
    list->setCurrentRow(0);
    list->setFocus();
    ASSERT_TRUE(TestWait::WaitFor([&] { return list->hasFocus(); }, 5000));
    const QRect selected = list->visualItemRect(list->item(0));
    const QRect plain = list->visualItemRect(list->item(1));
    EXPECT_EQ(selected.height(), 16);

    QImage img = list->viewport()->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(selected.left() + 1, selected.center().y())), QColor(0, 0, 128));
    EXPECT_EQ(QColor(img.pixel(plain.left() + 1, plain.center().y())), QColor(Qt::white));
    const int selectedStart = TextStart(img, selected), plainStart = TextStart(img, plain);
    EXPECT_GT(plainStart, 4);
    EXPECT_EQ(selectedStart, plainStart);

    // The window stays active; the focus moves to a button: the selection greys.
    w->ButtonUpdateDeviceList->setFocus();
    ASSERT_TRUE(TestWait::WaitFor([&] { return w->ButtonUpdateDeviceList->hasFocus(); }, 5000));
    ASSERT_EQ(QApplication::activeWindow(), w.get());
    img = list->viewport()->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(selected.left() + 1, selected.center().y())), QColor(192, 192, 192));
    EXPECT_EQ(TextStart(img, selected), plainStart);

    // A list without recorders writes its one line grey.
    SerialPortNames::SetExplicitMappings({});
    w->SearchDevices();
    ASSERT_FALSE(list->isEnabled());
    TestWait::DrainPostedEvents(); // the list lays its new line out
    img = list->viewport()->grab().toImage();
    const QRect only = list->visualItemRect(list->item(0));
    bool grey = false;
    for (int x = only.left(); x <= only.right() && !grey; ++x)
        for (int y = only.top(); y <= only.bottom() && !grey; ++y)
            grey = QColor(img.pixel(x, y)) == QColor(128, 128, 128);
    EXPECT_TRUE(grey);
}

TEST(RegAdWizard, SearchWindowRefusesToCloseWhileSearching)
{
    Rig rig;
    TDevAdSearchForm search(nullptr);
    search.PortSetup = rig.Setup();
    search.PauseSteps = 0;
    search.show();
    search.close();
    EXPECT_TRUE(search.isVisible());
    search.ButtonCancelClick(); // a cancelled search still ends with OK and what it found
    EXPECT_EQ(search.exec(), 1);
    EXPECT_EQ(search.FoundCount, 0);
    EXPECT_FALSE(search.isVisible());
}

TEST(RegAdWizard, OlderRecorderReadOutMakesACardThatOpens)
{
    Rig rig;
    QTemporaryDir dir;
    auto w = rig.Wizard();
    EXPECT_FALSE(w->RadioButtonProgMode->isEnabled() && w->State == 1);
    const QString card = ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("  Пациент  "));
    ASSERT_FALSE(card.isEmpty()) << w->MemoReadInfo->toPlainText().toStdString();
    EXPECT_EQ(w->PanelState05->EditPatientName->text(), "Пациент");
    EXPECT_EQ(QFileInfo(card).fileName(), "Пациент 2016-05-12 10-00.bpm");
    EXPECT_EQ(w->PanelState05->EditSamplesTotal->text(), "3");
    EXPECT_EQ(w->ButtonNext->text(), "Открыть карту");
    EXPECT_FALSE(w->LabelMissingSteps->isVisibleTo(w.get()));
    TPresCardDocument doc;
    ASSERT_TRUE(doc.LoadPresCard(card)) << doc.LoadErrorText.toStdString();
    EXPECT_EQ(doc.RecordList.size(), 3u);
    w->NextStep(w->State);
    EXPECT_EQ(w->result(), TRegAdForm::mrYes);
}

TEST(RegAdWizard, StalledStepReadOutIsToldOnTheLastPage)
{
    Rig rig;
    // The recorder stops after the first step block without marking it the
    // last: the program hears silence, which ends the protocol as a success.
    rig.kx.StepBlocksToSend = 1;
    rig.kx.MarkLastBlock = false;
    QTemporaryDir dir;
    auto w = rig.Wizard();
    const QString card = ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("Пациент"));
    ASSERT_FALSE(card.isEmpty()) << w->MemoReadInfo->toPlainText().toStdString();
    EXPECT_TRUE(w->LabelMissingSteps->isVisibleTo(w.get()));
    EXPECT_EQ(w->LabelMissingSteps->text(), "Не считаны данные манжеты для 2 из 3 измерений");
    // The card is written all the same, the two without their steps.
    TPresCardDocument doc;
    ASSERT_TRUE(doc.LoadPresCard(card)) << doc.LoadErrorText.toStdString();
    ASSERT_EQ(doc.RecordList.size(), 3u);
    EXPECT_FALSE(doc.RecordList[0]->Data.Bell.empty());
    EXPECT_TRUE(doc.RecordList[2]->Data.Bell.empty());
}

TEST(RegAdWizard, NewerRecorderReadOutNamesTheSlotAndItsRepeat)
{
    Rig rig;
    rig.rt.Series2.push_back(RtMeasurement(2));
    // The second slot of the first series fails its check once.
    rig.rt.SlotFaults = {{1, 1, 1, Rt22mRecorderSim::SlotFault::WrongCrc}};
    QTemporaryDir dir;
    auto w = rig.Wizard();
    // What the read window shows while it reads, as often as it can be seen.
    QStringList shown;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *read = qobject_cast<TDevAdReadForm *>(QApplication::activeModalWidget()))
            if (shown.isEmpty() || shown.last() != read->LabelInfo->text())
                shown << read->LabelInfo->text();
    });
    watch.start();
    ASSERT_FALSE(ReadIntoNewCard(*w, 1, dir.path(), QStringLiteral("Пациент")).isEmpty())
        << rig.messages.join('|').toStdString() << w->MemoReadInfo->toPlainText().toStdString();
    watch.stop();
    const QStringList progress = shown.filter("Считывание данных:");
    ASSERT_FALSE(progress.isEmpty()) << shown.join('|').toStdString();
    for (const QString &text : progress)
        EXPECT_TRUE(QRegularExpression("^Считывание данных:  слот [0-2]( \\(x2\\))?$").match(text).hasMatch())
            << text.toStdString();
    // The repeat stands for the ten seconds before it is tried: it is seen.
    EXPECT_TRUE(progress.contains("Считывание данных:  слот 1 (x2)")) << shown.join('|').toStdString();
}

TEST(RegAdWizard, RecorderWindowsCarryTheirCaptions)
{
    TestApp::EnsureApp();
    TBpRecorderData data;
    EXPECT_EQ(TDevAdSearchForm(nullptr).windowTitle(), "Поиск устройств...");
    EXPECT_EQ(TDevAdReadForm(nullptr, 3, brtKx40, data).windowTitle(), "Считывание данных...");
}

TEST(RegAdWizard, RecorderOperationsShowTheWaitCursor)
{
    Rig rig;
    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(1);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The cursor while each operation has its port.
    QList<int> shapes;
    const TBpPortSetup setup = rig.Setup();
    w->PortSetup = [&](TSerialPort &p) {
        setup(p);
        const QCursor *c = QGuiApplication::overrideCursor();
        shapes << (c ? int(c->shape()) : -1);
    };
    uint32_t manual = 0, abpm = 0;
    QString text;
    EXPECT_EQ(w->ReadRt22mCounts(manual, abpm, text), 1) << text.toStdString();
    QStringList list;
    EXPECT_EQ(w->ReadRt22mParams(list, text), 1) << text.toStdString();
    EXPECT_EQ(shapes, QList<int>({Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(RegAdWizard, WheelScrollsThePagesAndLeavesTheirFields)
{
    TestApp::EnsureApp();
    TRegAdProgPage prog(nullptr);
    TRegAdDescriptionPage description(nullptr);
    for (QScrollArea *page : std::initializer_list<QScrollArea *>{&prog, &description}) {
        page->resize(500, 250);
        page->show();
    }
    // What went into the recorder and into the card unseen.
    TestWheel::Notch(prog.ComboBoxProgMeasMode);
    TestWheel::Notch(prog.CSpinEditProgPatientAge);
    TestWheel::Notch(prog.DateTimeProgDayBegin);
    EXPECT_EQ(prog.ComboBoxProgMeasMode->currentText(), "Взрослый");
    EXPECT_EQ(prog.CSpinEditProgPatientAge->value(), 0);
    EXPECT_EQ(prog.DateTimeProgDayBegin->time(), QTime(7, 0));
    EXPECT_GT(prog.verticalScrollBar()->value(), 0);
    TestWheel::Notch(description.ComboBoxExamMethod);
    EXPECT_EQ(description.ComboBoxExamMethod->currentIndex(), 0);
    EXPECT_GT(description.verticalScrollBar()->value(), 0);
}

TEST(RegAdWizard, NewerRecorderReadOutTakesThePatientFromTheRecorder)
{
    Rig rig;
    rig.rt.Params[Rt22mParams::kName] = Rt22mParams::TextBlock(QStringLiteral("Сидоров"));
    rig.rt.Params[Rt22mParams::kSex] = QByteArray("\x02\x00", 2);
    rig.rt.Params[Rt22mParams::kDayNight] = QByteArray("\x06\x1E\x03\x00\x17\x00\x04\x00", 8);
    QTemporaryDir dir;
    auto w = rig.Wizard();
    const QString card = ReadIntoNewCard(*w, 1, dir.path());
    ASSERT_FALSE(card.isEmpty()) << w->MemoReadInfo->toPlainText().toStdString();
    EXPECT_EQ(w->PanelState05->ComboBoxPatientSex->currentText(), "Женский");
    EXPECT_EQ(w->PanelState05->DateTimeDayBegin->time(), QTime(6, 30));
    EXPECT_EQ(w->PanelState05->EditDeviceName->text(), "RT-22M ABPM");
    EXPECT_TRUE(QFileInfo(card).fileName().startsWith("Сидоров 2016-05-12"));
    TPresCardDocument doc;
    ASSERT_TRUE(doc.LoadPresCard(card)) << doc.LoadErrorText.toStdString();
    EXPECT_EQ(doc.RecordList.size(), 2u);
}

TEST(RegAdWizard, RecorderFallingSilentShowsTheReadErrorAndLeavesNoCard)
{
    Rig rig;
    // Identification and sixteen settings, then identification, four texts
    // and the first slot: the second slot gets no answer.
    rig.rt.faults.SilentFromReply = 1 + 16 + 1 + 4 + 1;
    QTemporaryDir dir;
    auto w = rig.Wizard();
    rig.rt.Rescript([&] { rig.rt.faults.SilentFromReply += rig.rt.RepliesSent(); });
    EXPECT_TRUE(ReadIntoNewCard(*w, 1, dir.path()).isEmpty());
    EXPECT_EQ(w->State, 11);
    EXPECT_EQ(w->MemoReadInfo->toPlainText(),
              "Ошибка считывания данных измерения:\nТаймаут ожидания квитанции на команду");
    EXPECT_FALSE(w->ButtonNext->isEnabled());
    EXPECT_EQ(w->PanelHeader->text(), "Регистратор АД (считывание)");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    w->PrevStep(w->State);
    EXPECT_EQ(w->State, 0);
}

TEST(RegAdWizard, CardNameStaysInTheChosenFolderAndTouchesNoUserFile)
{
    Rig rig;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/cards");
    QDir().mkpath(folder);
    // A file of the user's named like the old probe of the card name.
    const QString userFile = folder + QStringLiteral("/Пациент 2016-05-12 10-00.bpm~~~");
    {
        QFile f(userFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    auto w = rig.Wizard();
    QString card = ReadIntoNewCard(*w, 0, folder, QStringLiteral("Пациент"));
    ASSERT_FALSE(card.isEmpty()) << w->MemoReadInfo->toPlainText().toStdString();
    QFile f(userFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);

    auto w2 = rig.Wizard();
    card = ReadIntoNewCard(*w2, 0, folder, QStringLiteral("../../escape"));
    ASSERT_FALSE(card.isEmpty()) << w->MemoReadInfo->toPlainText().toStdString();
    EXPECT_EQ(QFileInfo(card).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escape 2016-05-12 10-00.bpm"));
}

TEST(RegAdWizard, ProgrammingWritesWhatTheRecorderStoresAndReadsBack)
{
    Rig rig;
    rig.rt.Series1.clear(); // an empty recorder goes straight to the programming page
    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(1);
    w->NextStep(w->State);
    w->RadioButtonProgMode->setChecked(true);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 21) << rig.messages.join('|').toStdString();
    EXPECT_TRUE(w->ButtonDefault->isVisibleTo(w.get()));
    TRegAdProgPage *p = w->PanelState21;

    // A name of blanks only is refused and left empty.
    p->EditProgPatientName->setText(QStringLiteral("   "));
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 21);
    EXPECT_EQ(rig.messages.value(0), "Укажите имя пациента");
    EXPECT_TRUE(p->EditProgPatientName->text().isEmpty());

    p->EditProgPatientName->setText(QStringLiteral(" Петров Пётр "));
    p->CSpinEditProgPatientAge->setValue(61);
    p->ComboBoxProgPatientSex->setCurrentIndex(1);
    p->EditProgPatientPhone->setText(QStringLiteral("+7 900 000-00-00"));
    p->ComboBoxProgMeasMode->setCurrentIndex(1);
    p->DateTimeProgDayBegin->setTime(QTime(6, 45, 30));
    p->ComboBoxProgDayInt->setCurrentIndex(2);
    p->DateTimeProgSpec1Begin->setTime(QTime(14, 0));
    p->DateTimeProgSpec1End->setTime(QTime(16, 0));
    p->ComboBoxProgSpec1Int->setCurrentIndex(0);
    p->ComboBoxProgAlarmSyst->setCurrentIndex(1);
    p->CSpinEditProgThresSystMax->setValue(200);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 30) << rig.messages.join('|').toStdString();
    EXPECT_EQ(w->ButtonNext->text(), "Закрыть");
    EXPECT_FALSE(w->ButtonBack->isEnabled());
    EXPECT_FALSE(w->ButtonCancel->isEnabled());

    EXPECT_EQ(rig.rt.WrittenIds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 32, 48, 49, 64, 65, 255}));
    EXPECT_EQ(Rt22mParams::TextFromBlock(rig.rt.Param(1)), "Петров Пётр");
    EXPECT_EQ(rig.rt.Param(32), QByteArray("\x06\x2D\x02\x00\x16\x00\x04\x00", 8));
    EXPECT_EQ(rig.rt.Param(48), QByteArray("\x0E\x00\x10\x00\x00\x00", 6));
    EXPECT_EQ(rig.rt.Param(64), QByteArray("\x01\x00\x50\x00\xC8\x00", 6));

    QStringList list;
    QString text;
    ASSERT_EQ(w->ReadRt22mParams(list, text), 1) << text.toStdString();
    ASSERT_EQ(list.size(), 28);
    EXPECT_EQ(list[0], "Петров Пётр");
    EXPECT_EQ(list[1], "61");
    EXPECT_EQ(list[2], "Женский");
    EXPECT_EQ(list[6], "+7 900 000-00-00");
    EXPECT_EQ(list[8], "Всего = 0 (Ручные = 0, СМАД = 0)");
    EXPECT_EQ(list[9], "Детский");
    EXPECT_EQ(list[10], "Вкл");
    EXPECT_EQ(list[11], "06:45");
    EXPECT_EQ(list[12], "20 мин");
    EXPECT_EQ(list[13], "22:00");
    EXPECT_EQ(list[15], "14:00");
    EXPECT_EQ(list[16], "16:00");
    EXPECT_EQ(list[17], "10 мин");
    EXPECT_EQ(list[18], "10:00");
    EXPECT_EQ(list[21], "Да");
    EXPECT_EQ(list[22], "80");
    EXPECT_EQ(list[23], "200");
    EXPECT_EQ(list[24], "Нет");

    w->NextStep(w->State);
    EXPECT_EQ(w->result(), TRegAdForm::mrOk);
}

TEST(RegAdWizard, RecorderWithMeasurementsShowsWhatItHoldsBeforeProgramming)
{
    Rig rig;
    rig.rt.Params[Rt22mParams::kName] = Rt22mParams::TextBlock(QStringLiteral("Прежний"));
    rig.rt.Params[Rt22mParams::kSex] = QByteArray("\x03\x00", 2);
    rig.rt.Params[Rt22mParams::kMeasMode] = QByteArray("\x05\x00", 2);
    rig.rt.Params[Rt22mParams::kSpec2] = QByteArray("\x01\x02\x03\x04\x09\x00", 6);
    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(1);
    w->NextStep(w->State);
    w->RadioButtonProgMode->setChecked(true);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 20) << rig.messages.join('|').toStdString();
    const auto &f = w->PanelState20->Fields;
    EXPECT_EQ(f[0]->text(), "Прежний");
    EXPECT_EQ(f[2]->text(), "Не указано");
    EXPECT_EQ(f[8]->text(), "Всего = 2 (Ручные = 0, СМАД = 2)");
    EXPECT_EQ(f[9]->text(), "Взрослый");
    EXPECT_EQ(f[18]->text(), "01:02");
    EXPECT_EQ(f[20]->text(), "20 мин");
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 21);
    EXPECT_EQ(w->ButtonNext->text(), "Записать");
    w->PrevStep(w->State);
    EXPECT_EQ(w->State, 1);
    EXPECT_EQ(w->ButtonNext->text(), "Далее >>");
    EXPECT_FALSE(w->ButtonDefault->isVisibleTo(w.get()));
}

TEST(RegAdWizard, DefaultsAndClockSynchronisation)
{
    Rig rig;
    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(1);
    TRegAdProgPage *p = w->PanelState21;
    p->EditProgPatientName->setText("x");
    p->CSpinEditProgThresDiastMin->setValue(7);
    rig.answer = AppMessageBox::mrNo;
    w->ButtonDefaultClick();
    EXPECT_EQ(p->EditProgPatientName->text(), "x");
    rig.answer = AppMessageBox::mrYes;
    w->ButtonDefaultClick();
    EXPECT_TRUE(p->EditProgPatientName->text().isEmpty());
    EXPECT_EQ(p->CSpinEditProgThresDiastMin->value(), 40);
    EXPECT_EQ(p->ComboBoxProgNightInt->currentText(), "1 час");

    rig.rt.Params[Rt22mParams::kClock] = Rt22mParams::ClockValue(QDateTime(QDate(2015, 1, 2), QTime(3, 4, 5)));
    rig.messages.clear();
    w->ButtonSetTimeClick();
    ASSERT_EQ(rig.messages.size(), 1);
    EXPECT_TRUE(rig.messages[0].contains("\n  Время регистратора: 2015-01-02, 03:04:05\n  Время компьютера: "));
    const QDateTime written = Rt22mParams::ClockFromValue(rig.rt.Param(Rt22mParams::kClock));
    EXPECT_LE(std::abs(written.secsTo(QDateTime::currentDateTime())), 5);

    // A recorder that lost its clock: its fields as they are, not nothing.
    rig.rt.Params[Rt22mParams::kClock] = QByteArray("\xD0\x07\x00\x00\x00\x03\x00\x00", 8);
    rig.messages.clear();
    rig.answer = AppMessageBox::mrNo;
    w->ButtonSetTimeClick();
    ASSERT_EQ(rig.messages.size(), 1);
    EXPECT_TRUE(rig.messages[0].contains("\n  Время регистратора: 2000-00-00, 00:03:00\n  Время компьютера: "))
        << rig.messages[0].toStdString();
}

TEST(Rt22mSettings, RepliesOfTheWrongLengthAndLongTextsAndUnknownCodes)
{
    SimLink<Rt22mRecorderSim> link;
    TRT22MComPort port;
    link.Prepare(port);
    QString text;
    // A 70-character name goes out as its first 64 bytes, without terminator.
    TRt22mProgram program;
    program.PatientName = QString(70, QLatin1Char('A'));
    ASSERT_EQ(Rt22mParams::WriteRt22mParams(port, kSimPortName, {}, program, text), 1) << text.toStdString();
    EXPECT_EQ(link.sim.Param(1), QByteArray(64, 'A'));
    QStringList list;
    ASSERT_EQ(Rt22mParams::ReadRt22mParams(port, kSimPortName, {}, list, text), 1);
    EXPECT_EQ(list[0], QString(64, QLatin1Char('A')));

    for (int skew : {-1, 1}) {
        link.sim.Rescript([&] { link.sim.LengthSkew = skew; });
        TRt22mClock when;
        EXPECT_EQ(Rt22mParams::ReadRt22mClock(port, kSimPortName, {}, when, text), 0);
        EXPECT_EQ(text, "Ошибка считывания параметров регистратора");
    }
    link.sim.Rescript([&] {
        link.sim.LengthSkew = 0;
        link.sim.DeviceName = QStringLiteral("Other device");
    });
    uint32_t manual = 0, abpm = 0;
    EXPECT_EQ(Rt22mParams::ReadRt22mCounts(port, kSimPortName, {}, manual, abpm, text), 0);
    EXPECT_EQ(text, "Регистратор РТ-22М не найден");
    EXPECT_EQ(Rt22mParams::IntervalText(9), "20 мин");
}

TEST(RegAdWizard, CancelledReadStaysOnTheWorkModePage)
{
    Rig rig;
    auto w = rig.Wizard();
    const int silentFrom = rig.rt.RepliesSent() + 1 + 16 + 1 + 4; // the slots never answer
    rig.rt.Rescript([&] { rig.rt.faults.SilentFromReply = silentFrom; });
    w->ListBoxDevicesList->setCurrentRow(1);
    w->NextStep(w->State);
    // Cancelled while the read waits for a slot: by what the recorder was
    // asked, not after some real time, in which a fast machine gives up on
    // the slot by itself and a busy one has not reached it yet.
    QTimer cancel;
    cancel.setInterval(5);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto *read = qobject_cast<TDevAdReadForm *>(QApplication::activeModalWidget());
        if (read && rig.rt.RepliesSent() > silentFrom) {
            cancel.stop();
            read->ButtonCancelClick();
        }
    });
    cancel.start();
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 1);
    EXPECT_TRUE(w->ButtonNext->isEnabled());
    EXPECT_EQ(w->PanelState05->EditDeviceName->text(), "RT-22M ABPM");
}

// Escape, or "Отмена", while the wizard reads the newer recorder before its
// read-out: the read stops at its next turn and the wizard goes only once it
// has let the port go; no read-out follows it, nothing more is asked of the
// recorder, and a new wizard finds it on its port.
TEST(RegAdWizard, ACancelDuringAReadStopsItAndFreesThePort)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Отмена");
        Rig rig;
        auto w = rig.Wizard();
        w->show();
        w->ListBoxDevicesList->setCurrentRow(1);
        w->NextStep(w->State);
        ASSERT_EQ(w->State, 1);
        w->RadioButtonReadMode->setChecked(true);
        const int from = rig.rt.RepliesSent();
        bool readOutShown = false;
        int repliesAtCancel = -1;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (qobject_cast<TDevAdReadForm *>(QApplication::activeModalWidget()))
                readOutShown = true;
            if (repliesAtCancel < 0 && rig.rt.RepliesSent() >= from + 3) {
                repliesAtCancel = rig.rt.RepliesSent();
                if (escape)
                    QTest::keyClick(w.get(), Qt::Key_Escape);
                else
                    w->ButtonCancel->click();
                // The wizard stays until the step has ended.
                EXPECT_TRUE(w->isVisible());
            }
        });
        watch.start();
        w->NextStep(w->State);
        watch.stop();
        ASSERT_GE(repliesAtCancel, 0) << "the read ended before it could be cancelled";
        EXPECT_FALSE(readOutShown);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), TRegAdForm::mrCancel);
        // At most the reply already on its way.
        const int after = rig.rt.RepliesSent();
        EXPECT_LE(after, repliesAtCancel + 1);
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(rig.rt.RepliesSent(), after);
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
        auto again = rig.Wizard();
        EXPECT_EQ(again->FoundCount, 2);
        EXPECT_EQ(again->FoundPorts, (QList<int>{3, 5}));
    }
}

TEST(RegAdWizard, ExistingCardStepRefusesWhatIsNoPatientCard)
{
    Rig rig;
    QTemporaryDir dir;
    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(0);
    w->NextStep(w->State);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 2);
    w->RadioButtonDataToExistCard->setChecked(true);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 3);
    w->NextStep(w->State);
    const QString notCard = dir.path() + "/notes.txt";
    QFile f(notCard);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a card");
    f.close();
    w->EditCardName->setText(notCard);
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 3);
    EXPECT_EQ(rig.messages, (QStringList{"Выберите карту пациента", "Выбранный файл не является картой пациента"}));
    w->CancelStep(w->State);
    EXPECT_EQ(w->result(), TRegAdForm::mrCancel);
}

TEST(RegAdWizard, ReadOutBesideAnExistingPatientCardTakesItsPatient)
{
    Rig rig;
    QTemporaryDir dir;
    LegacyCardWriter ecg(10);
    LegacyCardWriter::SetText(ecg.Header.Name, sizeof ecg.Header.Name, QStringLiteral("Кузнецова Анна"));
    LegacyCardWriter::SetText(ecg.Header.Age, sizeof ecg.Header.Age, QStringLiteral("47"));
    LegacyCardWriter::SetText(ecg.Header.Sex, sizeof ecg.Header.Sex, QStringLiteral("Женский"));
    const QString ecgFile = dir.path() + "/patient.ecg";
    ASSERT_TRUE(ecg.Write(ecgFile));
    const QString bpm = dir.path() + "/patient.bpm";
    ASSERT_TRUE(TestFiles::WriteBytes(bpm, "old exam"));

    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(0);
    w->NextStep(w->State);
    w->NextStep(w->State);
    w->RadioButtonDataToExistCard->setChecked(true);
    w->NextStep(w->State);
    w->EditCardName->setText(ecgFile);
    rig.answer = AppMessageBox::mrNo; // keep the exam already there
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 3);
    EXPECT_EQ(TestFiles::ReadBytes(bpm), "old exam");
    rig.answer = AppMessageBox::mrYes;
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 5) << rig.messages.join('|').toStdString();
    EXPECT_EQ(w->PanelState05->EditPatientName->text(), "Кузнецова Анна");
    EXPECT_EQ(w->PanelState05->EditPatientAge->text(), "47");
    EXPECT_EQ(w->PanelState05->ComboBoxPatientSex->currentText(), "Женский");
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 7);
    EXPECT_EQ(w->CardFileName, bpm);
    TPresCardDocument doc;
    ASSERT_TRUE(doc.LoadPresCard(bpm)) << doc.LoadErrorText.toStdString();
    w->CancelStep(w->State); // "Закрыть": the card stays, but is not opened
    EXPECT_EQ(w->result(), TRegAdForm::mrOk);
}

// A card made from one recorder is open and edited when a second recorder's
// read-out gets the same name: the question says so, "Да" writes the new
// card, and the open window's save then keeps both.
TEST(RegAdWizard, ReadOutOverAnOpenEditedCardKeepsBothCards)
{
    Rig rig;
    QTemporaryDir dir;
    auto first = rig.Wizard();
    const QString card = ReadIntoNewCard(*first, 1, dir.path(), QStringLiteral("Пациент"));
    ASSERT_FALSE(card.isEmpty()) << rig.messages.join('|').toStdString();
    TPressureViewForm view(nullptr, card, nullptr);
    ASSERT_FALSE(view.IsLoadFailed());
    ASSERT_EQ(view.Card()->RecordList.size(), 2u);
    view.ReportEdit()->selectAll();
    view.ReportEdit()->insertPlainText(QStringLiteral("Заключение по первой записи"));
    ASSERT_TRUE(view.IsCardModified());

    // The second recorder starts at the same minute and holds one more.
    Rt22mSimMeasurement more = RtMeasurement(1);
    more.When = QDateTime(QDate(2016, 5, 12), QTime(11, 0));
    rig.rt.Rescript([&] { rig.rt.Series1.push_back(more); });
    rig.messages.clear();
    auto second = rig.Wizard();
    ASSERT_EQ(ReadIntoNewCard(*second, 1, dir.path(), QStringLiteral("Пациент")), card)
        << rig.messages.join('|').toStdString();
    ASSERT_EQ(rig.messages.size(), 1);
    EXPECT_TRUE(rig.messages[0].startsWith("Файл карты уже присутствует. Перезаписать?"));
    EXPECT_TRUE(rig.messages[0].contains("открыта в окне программы и содержит несохранённые изменения"))
        << rig.messages[0].toStdString();
    const QByteArray secondCard = TestFiles::ReadBytes(card);

    rig.messages.clear();
    TCloseAction action = caNone;
    view.FormClose(nullptr, action); // "Сохранить изменения в карте?" answered "Да"
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(TestFiles::ReadBytes(card), secondCard);
    const QString beside = QFileInfo(card).absolutePath() + "/" + QFileInfo(card).completeBaseName()
                           + " (сохранено).bpm";
    ASSERT_EQ(rig.messages.size(), 2);
    EXPECT_EQ(rig.messages[1], CardSaveGuard::ChangedText(card, beside));
    TPresCardDocument kept;
    ASSERT_TRUE(kept.LoadPresCard(beside)) << kept.LoadErrorText.toStdString();
    EXPECT_EQ(kept.RecordList.size(), 2u);
    EXPECT_EQ(kept.Header.Report, QStringLiteral("Заключение по первой записи"));
    TPresCardDocument read;
    ASSERT_TRUE(read.LoadPresCard(card)) << read.LoadErrorText.toStdString();
    EXPECT_EQ(read.RecordList.size(), 3u);
}

// A link at the new card's name leads to another patient's card in another
// folder: the question names the file, and "Да" puts the new card in the
// link's place; the other patient's card stays as it was.
TEST(RegAdWizard, ReadOutUnderALinkedNameLeavesTheCardItLeadsTo)
{
    Rig rig;
    QTemporaryDir dir, elsewhere;
    const QString other = elsewhere.path() + "/Сидоров 2015-01-20 09-00.bpm";
    ASSERT_TRUE(TestFiles::WriteBytes(other, "the card of another patient"));
    const QString card = dir.path() + "/Пациент 2016-05-12 10-00.bpm";
    ASSERT_TRUE(QFile::link(other, card));

    auto w = rig.Wizard();
    ASSERT_EQ(ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("Пациент")), card)
        << rig.messages.join('|').toStdString();
    EXPECT_EQ(rig.messages, QStringList{"Файл карты уже присутствует. Перезаписать?\n" + card});
    EXPECT_EQ(TestFiles::ReadBytes(other), "the card of another patient");
    EXPECT_FALSE(QFileInfo(card).isSymLink());
    TPresCardDocument doc;
    EXPECT_TRUE(doc.LoadPresCard(card)) << doc.LoadErrorText.toStdString();
}

// A folder or a pipe at the new card's name: "Да" could not be carried
// out, so no "Перезаписать?"; the one box names what stands there, and the
// wizard stays on its page.
TEST(RegAdWizard, WhatStandsAtTheCardsNameIsNamedWithoutAskingToReplaceIt)
{
    Rig rig;
    QTemporaryDir dir;
    const QString card = dir.path() + "/Пациент 2016-05-12 10-00.bpm";
    for (const TestFiles::TNotAFile &c : TestFiles::NotAFileEntries()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Make(card));
        rig.messages.clear();
        auto w = rig.Wizard();
        EXPECT_EQ(ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("Пациент")), QString());
        EXPECT_EQ(rig.messages, QStringList{"Невозможно создать файл карты:\n" + card + "\n" + c.Cause});
        EXPECT_EQ(w->State, 6);
        EXPECT_FALSE(QFileInfo(card).isFile());
        TestFiles::RemoveEntry(card);
    }
}

// The box names the card on a line of its own, and the box keeps it there
// whole: a name with blanks is not broken between its words.
TEST(RegAdWizard, TheBoxKeepsTheCardsPathWhole)
{
    Rig rig;
    QTemporaryDir dir;
    const QString name = QStringLiteral("Бобров-Ивановский Иван Константинович");
    const QString card = dir.path() + "/" + name + " 2016-05-12 10-00.bpm";
    ASSERT_TRUE(QDir().mkpath(card));
    auto w = rig.Wizard();
    EXPECT_EQ(ReadIntoNewCard(*w, 0, dir.path(), name), QString());
    ASSERT_EQ(rig.messages, QStringList{"Невозможно создать файл карты:\n" + card + "\nуказана папка, а не файл"});
    bool seen = false;
    const QStringList lines = ShownBox::ErrorBoxLines(rig.messages.first(), &seen);
    ASSERT_TRUE(seen);
    // On a line of its own, broken (where it is wider than the box, as
    // under a deep temporary folder) only after a folder's slash.
    const QStringList unbroken
        = lines.join(QLatin1Char('\n')).replace(QStringLiteral("/\n"), QStringLiteral("/")).split(QLatin1Char('\n'));
    EXPECT_TRUE(unbroken.contains(card)) << lines.join(QLatin1Char('|')).toStdString();
}

// A card the disk refuses while it is written is told as on every recorder
// road: the wizard's "Ошибка при создании карты:", then the common text
// with the file on a line of its own and why.
TEST(RegAdWizard, CardTheDiskRefusesIsToldWithTheFileAndItsCause)
{
    Rig rig;
    QTemporaryDir dir;
    const QString card = dir.path() + "/Пациент 2016-05-12 10-00.bpm";
    auto w = rig.Wizard();
    std::optional<TFileSizeLimit> full;
    EXPECT_EQ(ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("Пациент"), [&] { full.emplace(200); }), QString());
    full.reset();
    EXPECT_EQ(rig.messages, QStringList{"Ошибка при создании карты:\nНевозможно создать файл карты:\n" + card
                                        + "\nфайл превышает допустимый размер"});
    EXPECT_EQ(w->State, 6);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A card written into a folder on a share that stops taking data: the write
// waits under the progress window, which holds the wizard's input (a click
// made meanwhile cannot reach the page the write ends on) and offers
// "Прервать"; that leaves the wizard on its page at once, though the share
// still holds the write, and once the write has ended nothing of the new
// card is there and the card that stood at its name is as it was.
TEST(RegAdWizard, ACardWriteTheShareHoldsCanBeStoppedAndLeavesTheEarlierCard)
{
    Rig rig;
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("cards")));
    const QString kept = share.Kept() + QStringLiteral("/cards");
    const QString onShare = share.Folder() + QStringLiteral("/cards");
    const QString name = QStringLiteral("Пациент 2016-05-12 10-00.bpm");
    ASSERT_TRUE(TestFiles::WriteBytes(kept + QLatin1Char('/') + name, "earlier card"));
    auto w = rig.Wizard();
    bool seen = false, abortShown = false, wizardBlocked = false;
    QString line;
    const QString card = ReadIntoNewCard(*w, 0, onShare, QStringLiteral("Пациент"), [&] {
        share.Stall();
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                seen = true;
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                if (!progress)
                    return;
                line = progress->FirstLine();
                wizardBlocked = QApplication::activeModalWidget() == progress;
                QPushButton *abort = progress->AbortButton();
                abortShown = abort && abort->isVisible() && abort->isEnabled();
                if (abort)
                    abort->click();
            },
            [&] { share.Release(); });
    });
    const bool stillHeld = share.Holding();
    share.Release();
    EXPECT_TRUE(card.isEmpty());
    EXPECT_EQ(w->State, 6);
    EXPECT_TRUE(seen);
    EXPECT_EQ(line, QStringLiteral("Запись карты..."));
    EXPECT_TRUE(wizardBlocked);
    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    // Only the question about the card standing there; no error box.
    ASSERT_EQ(rig.messages.size(), 1) << rig.messages.join('|').toStdString();
    EXPECT_TRUE(rig.messages.front().startsWith(QStringLiteral("Файл карты уже присутствует."))) << rig.messages.front().toStdString();
    EXPECT_NE(w->ButtonNext->text(), QStringLiteral("Открыть карту"));
    EXPECT_TRUE(TestWait::WaitFor([&] {
        return QDir(kept).entryList(QDir::Files | QDir::Hidden) == QStringList{name} &&
               TestFiles::ReadBytes(kept + QLatin1Char('/') + name) == "earlier card";
    }, 30000)) << QDir(kept).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();

    // Let go, the same step writes the card.
    rig.messages.clear();
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 8) << rig.messages.join('|').toStdString();
    EXPECT_EQ(w->ButtonNext->text(), QStringLiteral("Открыть карту"));
    EXPECT_NE(TestFiles::ReadBytes(kept + QLatin1Char('/') + name), "earlier card");
}

// The card's folder does not exist yet and the share holds its making:
// "Прервать" leaves the wizard on its page, and once the share answers, the
// folder it made after all goes again: a check given up leaves nothing.
TEST(RegAdWizard, AFolderTheShareMakesAfterTheCheckWasStoppedGoesAgain)
{
    Rig rig;
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString onShare = share.Folder() + QStringLiteral("/cards/2016");
    auto w = rig.Wizard();
    bool seen = false;
    const QString card = ReadIntoNewCard(*w, 0, onShare, QStringLiteral("Пациент"), [&] {
        share.StallFolders();
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                QPushButton *abort = progress ? progress->AbortButton() : nullptr;
                seen = abort && abort->isVisible();
                if (abort)
                    abort->click();
            },
            [&] { share.Release(); });
    });
    const bool stillHeld = share.Holding();
    share.Release();
    EXPECT_TRUE(card.isEmpty());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(w->State, 6);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
    EXPECT_TRUE(TestWait::WaitFor(
        [&] { return QDir(share.Kept()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); },
        30000))
        << QDir(share.Kept()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();

    // Let go, the same step makes the folders and writes the card.
    w->NextStep(w->State);
    EXPECT_EQ(w->State, 8) << rig.messages.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(share.Kept() + QStringLiteral("/cards/2016")));
}

// The card's folder on a share that stops answering altogether (a
// hard-mounted folder whose server is gone): "Далее" looks at the card's name
// and what stands there off the window's thread, under the progress window,
// while the window's own timers keep firing; "Прервать" leaves the wizard on
// its page with no box and nothing written, though the share still holds
// the look. Once the share answers, the same step asks about the card
// standing there and writes it.
TEST(RegAdWizard, TheLookAtTheCardsNameTheShareHoldsCanBeStopped)
{
    Rig rig;
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("cards")));
    const QString kept = share.Kept() + QStringLiteral("/cards");
    const QString onShare = share.Folder() + QStringLiteral("/cards");
    const QString name = QStringLiteral("Пациент 2016-05-12 10-00.bpm");
    ASSERT_TRUE(TestFiles::WriteBytes(kept + QLatin1Char('/') + name, "earlier card"));
    auto w = rig.Wizard();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    bool seen = false, abortShown = false, wizardBlocked = false;
    int ticksHeld = -1;
    QString line;
    const QString card = ReadIntoNewCard(*w, 0, onShare, QStringLiteral("Пациент"), [&] {
        share.StallAll(std::chrono::seconds(10));
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                ticksHeld = ticks;
                StalledShare::WhenReady(
                    [&] { return ticks >= ticksHeld + 5 && TestWindows::VisibleProgressWindow(); },
                    [&] {
                        seen = share.Holding();
                        TMessageForm *progress = TestWindows::VisibleProgressWindow();
                        if (!progress)
                            return;
                        line = progress->FirstLine();
                        wizardBlocked = QApplication::activeModalWidget() == progress;
                        QPushButton *abort = progress->AbortButton();
                        abortShown = abort && abort->isVisible() && abort->isEnabled();
                        if (abort)
                            abort->click();
                    },
                    [&] { share.Release(); });
            },
            [&] { share.Release(); });
    });
    const bool stillHeld = share.Holding();
    share.Release();
    ticker.stop();
    EXPECT_TRUE(card.isEmpty());
    EXPECT_EQ(w->State, 6);
    EXPECT_TRUE(seen);
    EXPECT_EQ(line, QStringLiteral("Запись карты..."));
    EXPECT_TRUE(wizardBlocked);
    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
    EXPECT_NE(w->ButtonNext->text(), QStringLiteral("Открыть карту"));
    EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(QDir(kept).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    EXPECT_EQ(TestFiles::ReadBytes(kept + QLatin1Char('/') + name), "earlier card");

    w->NextStep(w->State);
    EXPECT_EQ(w->State, 8) << rig.messages.join('|').toStdString();
    ASSERT_EQ(rig.messages.size(), 1) << rig.messages.join('|').toStdString();
    EXPECT_TRUE(rig.messages.front().startsWith(QStringLiteral("Файл карты уже присутствует."))) << rig.messages.front().toStdString();
    EXPECT_NE(TestFiles::ReadBytes(kept + QLatin1Char('/') + name), "earlier card");
}

// The patient card chosen for the read-out on a share that stops answering:
// "Далее" looks at it and reads it off the window's thread; "Прервать" leaves
// the wizard on the card page with no box. Once the share answers, the same
// step asks about the exam beside the card and takes its patient.
TEST(RegAdWizard, TheReadOfAnExistingCardTheShareHoldsCanBeStopped)
{
    Rig rig;
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    LegacyCardWriter ecg(10);
    LegacyCardWriter::SetText(ecg.Header.Name, sizeof ecg.Header.Name, QStringLiteral("Кузнецова Анна"));
    ASSERT_TRUE(ecg.Write(share.Kept() + "/patient.ecg"));
    ASSERT_TRUE(TestFiles::WriteBytes(share.Kept() + "/patient.bpm", "old exam"));

    auto w = rig.Wizard();
    w->ListBoxDevicesList->setCurrentRow(0);
    w->NextStep(w->State);
    w->NextStep(w->State);
    w->RadioButtonDataToExistCard->setChecked(true);
    w->NextStep(w->State);
    ASSERT_EQ(w->State, 3);
    w->EditCardName->setText(share.Folder() + "/patient.ecg");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    bool seen = false;
    int ticksHeld = -1;
    share.StallAll(std::chrono::seconds(10));
    StalledShare::WhenReady(
        [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
        [&] {
            ticksHeld = ticks;
            StalledShare::WhenReady(
                [&] { return ticks >= ticksHeld + 5 && TestWindows::VisibleProgressWindow(); },
                [&] {
                    seen = share.Holding();
                    if (TMessageForm *progress = TestWindows::VisibleProgressWindow())
                        if (QPushButton *abort = progress->AbortButton())
                            abort->click();
                },
                [&] { share.Release(); });
        },
        [&] { share.Release(); });
    w->NextStep(w->State);
    const bool stillHeld = share.Holding();
    share.Release();
    ticker.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(w->State, 3);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);

    w->NextStep(w->State);
    ASSERT_EQ(w->State, 5) << rig.messages.join('|').toStdString();
    ASSERT_EQ(rig.messages.size(), 1);
    EXPECT_TRUE(rig.messages.front().startsWith(QStringLiteral("Данная карта уже содержит исследование АД.")));
    EXPECT_EQ(w->PanelState05->EditPatientName->text(), "Кузнецова Анна");
    EXPECT_EQ(TestFiles::ReadBytes(share.Kept() + "/patient.bpm"), "old exam");
}

// The user agreed to replace the card, on the new card's road and on the
// existing card's, and then another workstation saved another card at its
// name (a temporary renamed over it) before the read-out was written: the
// other card stays whole at its name, the new one goes beside, and the box
// names both files. Where nothing changed after the question, the card is
// replaced in place without a word.
TEST(RegAdWizard, ACardSavedByAnotherAfterTheQuestionIsKeptAndTheNewGoesBeside)
{
    Rig rig;
    QTemporaryDir elsewhere;
    QByteArray other;
    {
        auto w = rig.Wizard();
        const QString made = ReadIntoNewCard(*w, 1, elsewhere.path(), QStringLiteral("Другой"));
        ASSERT_FALSE(made.isEmpty()) << rig.messages.join('|').toStdString();
        other = TestFiles::ReadBytes(made);
    }
    const struct {
        const char *Name;
        bool ExistingCard; // the read-out goes beside a patient's card
        bool OtherSaves;
    } rows[] = {
        {"new card, another saved after the question", false, true},
        {"new card, nothing changed after the question", false, false},
        {"existing card, another saved after the question", true, true},
        {"existing card, nothing changed after the question", true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        const QString ecg = dir.path() + "/patient.ecg";
        const QString card = row.ExistingCard ? dir.path() + "/patient.bpm"
                                              : dir.path() + "/Пациент 2016-05-12 10-00.bpm";
        if (row.ExistingCard) {
            LegacyCardWriter w(10);
            LegacyCardWriter::SetText(w.Header.Name, sizeof w.Header.Name, QStringLiteral("Пациент"));
            ASSERT_TRUE(w.Write(ecg));
        }
        ASSERT_TRUE(TestFiles::WriteBytes(card, "earlier exam"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);

        const QString question = row.ExistingCard ? QStringLiteral("Данная карта уже содержит исследование АД.")
                                                  : QStringLiteral("Файл карты уже присутствует. Перезаписать?");
        QList<AppMessageBox::TRequest> shown;
        bool swapped = false;
        const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            shown << r;
            if (r.Text.startsWith(question) && row.OtherSaves) {
                const QString temporary = dir.path() + "/other-workstation.tmp";
                swapped = TestFiles::WriteBytes(temporary, other) &&
                          std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(card).constData()) ==
                              0;
            }
            return int(AppMessageBox::mrYes);
        });
        auto w = rig.Wizard();
        QString made;
        if (row.ExistingCard) {
            w->ListBoxDevicesList->setCurrentRow(0);
            w->NextStep(w->State);
            w->NextStep(w->State);
            w->RadioButtonDataToExistCard->setChecked(true);
            w->NextStep(w->State);
            w->EditCardName->setText(ecg);
            w->NextStep(w->State);
            EXPECT_EQ(w->State, 5);
            w->NextStep(w->State);
            EXPECT_EQ(w->State, 7);
            made = w->CardFileName;
        } else {
            made = ReadIntoNewCard(*w, 0, dir.path(), QStringLiteral("Пациент"));
        }
        AppMessageBox::SetHook(old);
        ASSERT_FALSE(made.isEmpty());
        QStringList texts;
        for (const auto &b : shown)
            texts << b.Text;
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown[0].Text.startsWith(question)) << texts.join('|').toStdString();
        EXPECT_TRUE(shown[0].Text.contains("\n" + card)) << texts.join('|').toStdString();

        const QStringList after = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &f : after) {
            EXPECT_FALSE(f.contains(QStringLiteral(".~lock"))) << f.toStdString();
            EXPECT_FALSE(f.endsWith(QStringLiteral(".tmp"))) << f.toStdString();
        }
        TPresCardDocument doc;
        if (row.OtherSaves) {
            ASSERT_TRUE(swapped);
            EXPECT_EQ(TestFiles::ReadBytes(card), other);
            QStringList beside;
            for (const QString &f : after)
                if (!before.contains(f))
                    beside << f;
            ASSERT_EQ(beside.size(), 1) << beside.join(' ').toStdString();
            EXPECT_TRUE(beside.first().contains(QStringLiteral("(сохранено)"))) << beside.first().toStdString();
            const QString besidePath = dir.path() + "/" + beside.first();
            EXPECT_EQ(made, besidePath);
            EXPECT_TRUE(doc.LoadPresCard(besidePath)) << doc.LoadErrorText.toStdString();
            ASSERT_EQ(shown.size(), 2) << texts.join('|').toStdString();
            const QString box = shown[1].Text;
            EXPECT_TRUE(box.contains(QStringLiteral("изменился после вопроса о перезаписи"))) << box.toStdString();
            EXPECT_TRUE(box.contains("\n" + card + "\n")) << box.toStdString();
            EXPECT_TRUE(box.endsWith("\n" + besidePath)) << box.toStdString();
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(made, card);
            EXPECT_NE(TestFiles::ReadBytes(card), QByteArray("earlier exam"));
            EXPECT_TRUE(doc.LoadPresCard(card)) << doc.LoadErrorText.toStdString();
            EXPECT_EQ(shown.size(), 1) << texts.join('|').toStdString();
        }
        w->CancelStep(w->State);
    }
}
