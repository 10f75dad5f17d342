// The ECG recorder window opened from the main window with simulated
// recorders behind it: the search over COM, USB and Bluetooth, a read-out
// into a card that opens in the card window, a recorder that stops
// answering, and a window closed during the read-out.
#include "ShownBox.h"
#include "shell/MainUnit.h"

#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/CodePage.h"
#include "Common/ConfigUnit.h"
#include "EcgRecorderSims.h"
#include "EditingKeys.h"
#include "PickerKeys.h"
#include "Common/AppMessageBox.h"
#include "ProgressWindow.h"
#include "RecorderImage.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "ecglink/ComVornUnit.h"
#include "ecglink/CurrentTimeDrag.h"
#include "ecglink/DevicesSearchFormUnit.h"
#include "ecglink/RecorderLinksUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ecglink/WaitReadFormUnit.h"
#include "platform/SerialPort.h"
#include "shell/ShellSettingsUnit.h"
#include "TestSkip.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace ShellTest;

namespace {

const RecorderImage::TRecorderContent &Content()
{
    static const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return content;
}

const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(Content().Streams());
    return image;
}

class RegEcgWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
        Com = std::make_unique<TComRecorderSim>(Image());
        Com->HoldClock(PortClock);
        Clock.OnAdvance.push_back([this](int64_t) { Com->HostPaused(); });
        Com->Start();
        // No serial port of this computer is searched: only the recorder's.
        SerialPortNames::SystemView none;
        none.ttyNames = [] { return QStringList(); };
        none.isPresent = [](const QString &) { return false; };
        SerialPortNames::SetSystemView(none);
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM3=") + Com->SlavePath());

        TRecorderLinks links;
        links.Clock = &Clock;
        links.MakeComDevice = [this] {
            return std::make_unique<TComVornDevice>(Com->MakePort(&PortClock), Clock);
        };
        links.UsbPorts = [this] { return std::make_unique<TFtdiRecorderSim>(Image(), Clock); };
        links.MakeBthStack = [this]() -> std::unique_ptr<TBthStack> {
            auto sim = std::make_unique<TBthRecorderSim>(Clock);
            sim->DiscoveryMs = 100;
            sim->NameDelayMs = 0;
            return sim;
        };
        SetRecorderLinks(links);

        TConfigFile &config = *ShellSettings::Config();
        Saved = config;
        config.SearchComDevices = true;
        config.SearchUsbDevices = true;
        config.SearchBthDevices = true;
        config.BthIdentifyDevices = 0;
        config.card_directory = QStringList{Dir + QLatin1Char('/')};
        // The settings name the recorder's port; the main window applies them.
        config.SerialPortMap = QStringLiteral("COM3=") + Com->SlavePath();
    }
    void TearDown() override
    {
        Form.reset();
        Settle();
        *ShellSettings::Config() = Saved;
        SetRecorderLinks({});
        SerialPortNames::SetExplicitMappings({});
        SerialPortNames::ResetSystemView();
    }

    // `listed`: wait for a recorder in the list; otherwise for the search
    // to have filled it at all.
    TRegEcgForm *OpenWindow(bool listed = true)
    {
        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine({QStringLiteral("vorndesk")});
        ShowAndStart(*Form);
        Form->NRegistratorForEcgMonitorsClick();
        TRegEcgForm *reg = FirstChildWindow<TRegEcgForm>(*Form);
        if (!reg)
            return nullptr;
        // The search runs 100 ms after the window opened and fills the list.
        EXPECT_TRUE(WaitUntil(
            [reg, listed] {
                return listed ? reg->ComboBoxDevicesList->isEnabled() : reg->ComboBoxDevicesList->count() > 0;
            },
            30000));
        return reg;
    }

    void Describe(TRegEcgForm *reg, int row)
    {
        // Row 0 is the COM recorder of the monitor simulator.
        EXPECT_EQ(reg->ComboBoxDevicesList->itemText(row), ComRow());
        reg->ComboBoxDevicesList->setCurrentIndex(row);
        reg->SelectDevice();
        reg->EditPacientName->setText(QStringLiteral("  Пробный  "));
        reg->EditAge->setText(QStringLiteral("61"));
        reg->ExamDate->setDate(QDate(2024, 3, 5));
        reg->ExamTime->setTime(QTime(9, 30));
        reg->EditDoctorName->setText(QStringLiteral("Петров"));
    }

    QString ComRow() const { return QStringLiteral(" Ворн [COM 3 (%1)]").arg(Com->SlavePath()); }

    QString CardPath() const { return Dir + QStringLiteral("/Пробный 2024-03-05 09-30-00.vorn"); }

    QString Dir;
    TSimLinkClock Clock{20};
    FastPortClock PortClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
    std::unique_ptr<TComRecorderSim> Com;
    TConfigFile Saved;
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

} // namespace

TEST_F(RegEcgWindow, SearchFindsTheRecordersOfEveryPortKind)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->windowTitle(), QStringLiteral("Регистратор"));
    QStringList rows;
    for (int i = 0; i < reg->ComboBoxDevicesList->count(); ++i)
        rows << reg->ComboBoxDevicesList->itemText(i);
    // The COM recorder with the device behind its number.
    EXPECT_EQ(rows, (QStringList{ComRow(), " Ворн [USB 0]", " Ворн [BTH \"VORN-H24\"]"}));
    EXPECT_EQ(reg->GetRadioCount(), 1);
    EXPECT_TRUE(reg->ButtonMakeCard->isEnabled());
    EXPECT_TRUE(Boxes.Boxes.isEmpty());

    // A USB recorder offers no live test; selecting empties "Рег номер".
    reg->EditRegNumber->setText(QStringLiteral("17"));
    reg->ComboBoxDevicesList->setCurrentIndex(1);
    reg->SelectDevice();
    EXPECT_FALSE(reg->ButtonStartProba->isEnabled());
    EXPECT_TRUE(reg->EditRegNumber->text().isEmpty());
    EXPECT_EQ(reg->ComboBoxDevicesList->toolTip(), QStringLiteral("VORN H24 (VORN USB)"));

    // Switching Bluetooth off drops its row without a new search.
    reg->PNGButtonBthModeClick();
    EXPECT_EQ(reg->ComboBoxDevicesList->count(), 2);
    EXPECT_FALSE(reg->PNGButtonBthMode->isChecked());
    reg->PNGButtonComModeClick();
    reg->PNGButtonUsbModeClick();
    EXPECT_EQ(reg->ComboBoxDevicesList->itemText(0), QStringLiteral("Ни одного устройства ВОРН не найдено"));
    EXPECT_FALSE(reg->ComboBoxDevicesList->isEnabled());
    EXPECT_FALSE(reg->ButtonMakeCard->isEnabled());

    // The modes go back into the settings when the window closes.
    const QPointer<TRegEcgForm> closing(reg);
    reg->CloseForm();
    ASSERT_TRUE(WaitUntil([&closing] { return closing.isNull(); }));
    EXPECT_FALSE(ShellSettings::Config()->SearchBthDevices);
    EXPECT_FALSE(ShellSettings::Config()->SearchComDevices);
}

TEST_F(RegEcgWindow, ReadOutMakesACardThatOpensWithTheRecordersValues)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    Describe(reg, 0);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.Texts(), QStringList{"Карта успешно создана"}) << Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Инфо"));
    EXPECT_EQ(reg->EditPacientName->text(), QStringLiteral("Пробный"));
    ASSERT_TRUE(QFileInfo::exists(CardPath()));
    EXPECT_FALSE(reg->IsReading());
    EXPECT_TRUE(reg->IsCardMade());

    // The same streams handed straight to the card builder.
    const QString reference = Dir + QStringLiteral("/reference.vorn");
    QStringList info{"Режим_исследования=24", "Дата_начала=05-03-24", "Метка_файла=VORN", "Время_начала=09:30",
                     "Имя=Пробный"};
    TCreateCardPack().CreateEcgCard(reference, Content().Streams(), 1, info);
    TEcgCard expected;
    ASSERT_EQ(expected.LoadCard(reference, ShellSettings::Config()->UseRRnFile), 0) << expected.GetLastError().toStdString();

    ASSERT_TRUE(Form->OpenCardFile(CardPath(), nullptr));
    Settle();
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    TEcgCard *card = view->Card();
    EXPECT_EQ(card->GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Пробный"));
    EXPECT_EQ(card->GetInfoValue(QStringLiteral("Возраст_лет")), QStringLiteral("61"));
    EXPECT_EQ(card->GetInfoValue(QStringLiteral("Лечащий_врач")), QStringLiteral("Петров"));
    ASSERT_EQ(card->GetMinuteCount(), expected.GetMinuteCount());
    for (int m = 0; m < card->GetMinuteCount(); ++m)
        ASSERT_EQ(card->GetMinuteHr(m), expected.GetMinuteHr(m)) << m;
    EXPECT_EQ(card->GetRrCount(), expected.GetRrCount());
    EXPECT_EQ(card->GetFragmentCount(), expected.GetFragmentCount());
    EXPECT_GT(card->GetFragmentCount(), 0);
    // The folder is remembered for the next card.
    EXPECT_EQ(ShellSettings::Config()->card_directory.first(), Dir + QLatin1Char('/'));
}

TEST_F(RegEcgWindow, RecorderThatStopsAnsweringWritesNoCard)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    {
        std::lock_guard<std::mutex> g(Com->Lock);
        Com->Fault = TSimFault::Silence;
        Com->FaultCountdown = 40;
    }
    Describe(reg, 0);
    reg->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_EQ(Boxes.Boxes.first().Text,
              QStringLiteral("Ошибка при считывании данных:\n") + TComVornDevice::GetErrorText(101));
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes.Boxes.first().Icon, AppMessageBox::IconError);
    EXPECT_FALSE(reg->IsReading());
    EXPECT_FALSE(reg->IsCardMade());
    EXPECT_FALSE(QFileInfo::exists(CardPath()));
    EXPECT_TRUE(QDir(Dir).entryList({QStringLiteral("*.vorn*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A card name longer than the folder takes (117 "Ж" and the date make 259
// bytes) is refused before the recorder is asked for a single byte: a 24 h
// recorder would otherwise be read for many minutes for nothing.
TEST_F(RegEcgWindow, CardNameTheFolderCannotTakeIsRefusedBeforeTheReadOut)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    Describe(reg, 0);
    reg->EditPacientName->setText(QString(117, QChar(0x416)));
    const QString card = Dir + QLatin1Char('/') + QString(117, QChar(0x416)) + QStringLiteral(" 2024-03-05 09-30-00.vorn");
    ASSERT_GT(QFile::encodeName(QFileInfo(card).fileName()).size(), 255);
    const auto commands = [this] {
        std::lock_guard<std::mutex> g(Com->Lock);
        return Com->Commands.size();
    };
    const size_t before = commands();
    reg->ButtonMakeCardClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Невозможно создать файл карты:\n" + card + "\nслишком длинное имя файла"});
    EXPECT_EQ(commands(), before);
    // The box shows the cause below the path, which is wider than any box
    // may grow: the path goes on lines of its own, broken after a "/", and
    // no line is cut off.
    bool shown = false;
    QString cut;
    const QStringList lines = ShownBox::ErrorBoxLines(Boxes.Texts().value(0), &shown, &cut);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
    EXPECT_EQ(lines.value(0).toStdString(), "Невозможно создать файл карты:");
    EXPECT_EQ(lines.value(lines.size() - 1).toStdString(), "слишком длинное имя файла");
    // The name alone is wider than the box: its start and its end stay.
    const QString path = lines.mid(1, lines.size() - 2).join(QString());
    EXPECT_TRUE(path.startsWith(QFileInfo(card).path() + QStringLiteral("/ЖЖЖ"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Ж 2024-03-05 09-30-00.vorn"))) << path.toStdString();

    EXPECT_FALSE(reg->IsReading());
    EXPECT_FALSE(reg->IsCardMade());
    EXPECT_TRUE(QDir(Dir).entryList({QStringLiteral("*.vorn*"), QStringLiteral("*~new*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RegEcgWindow, ClosingTheWindowDuringTheReadOutStopsTheWorker)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    Describe(reg, 0);
    QPointer<TRegEcgForm> watched(reg);
    bool sawWait = false;
    // Once the read is under way, the user closes the recorder window.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watched && watched->WaitForm && watched->IsReading()) {
            sawWait = true;
            poll.stop();
            watched->CloseForm();
        }
    });
    poll.start();
    reg->ButtonMakeCardClick();
    EXPECT_TRUE(sawWait);
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull(); }));
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(CardPath()));
}

// The search runs in a modal loop on the stack of the window that started
// it, as that window's child. A window closed just before its first search
// is due, or while the search runs, must go without starting one in a
// frame already waiting to be deleted, and without being deleted under it.
TEST_F(RegEcgWindow, ClosingTheWindowBeforeOrDuringItsSearchIsSafe)
{
    Form = std::make_unique<TVornDesk_MainForm>();
    Form->SetCommandLine({QStringLiteral("vorndesk")});
    Form->show();

    // Closed with the first search already due: the event loop sees the due
    // search timer and the frame's deletion together.
    QPointer<TRegEcgForm> early = new TRegEcgForm(Form.get(), QString(), ShellSettings::Config(), true);
    const QDeadlineTimer due(10000);
    while (early->TimerOnStart->remainingTime() != 0 && !due.hasExpired())
        QThread::msleep(1); // no events pumped: the timer must stay due, not fire
    early->CloseForm();
    EXPECT_TRUE(WaitUntil([&] { return early.isNull(); }, 10000));
    EXPECT_EQ(Form->findChild<TDevicesSearchForm *>(), nullptr);

    // Closed while the search dialog is up: the search stops, then the
    // window goes.
    QPointer<TRegEcgForm> during = new TRegEcgForm(Form.get(), QString(), ShellSettings::Config(), false);
    bool closedDuringSearch = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *search = during ? during->findChild<TDevicesSearchForm *>() : nullptr;
        if (search && search->isVisible()) {
            closedDuringSearch = true;
            poll.stop();
            during->CloseForm();
        }
    });
    poll.start();
    EXPECT_TRUE(WaitUntil([&] { return during.isNull(); }, 10000));
    EXPECT_TRUE(closedDuringSearch);
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
}

TEST_F(RegEcgWindow, HostLaunchedWindowReportsItsCardOnce)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    const QPointer<TRegEcgForm> closing(reg);
    reg->CloseForm();
    ASSERT_TRUE(WaitUntil([&closing] { return closing.isNull(); }));
    // A host-launched window names its card in Latin letters.
    auto *host = new TRegEcgForm(Form.get(), QString(), ShellSettings::Config(), true);
    ASSERT_TRUE(WaitUntil([host] { return host->ComboBoxDevicesList->isEnabled(); }, 30000));
    host->ComboBoxCardLocation->addItem(Dir);
    host->ComboBoxCardLocation->setCurrentIndex(0);
    Describe(host, 0);
    host->ButtonMakeCardClick();
    EXPECT_TRUE(QFileInfo::exists(Dir + QStringLiteral("/Probnyy_2024-03-05_09-30-00.vorn")));
    EXPECT_FALSE(host->IsHostLaunched());
    EXPECT_EQ(Form->NewCardFileName, QStringLiteral("Probnyy_2024-03-05_09-30-00.vorn"));
    EXPECT_EQ(Form->RecordingStartText, QStringLiteral("2024-03-05 09-30-00"));
    EXPECT_FALSE(Form->EcgFragmentCountText.isEmpty());
}

// The patient text file given on the command line fills the exam
// description: name from lines 2..4, sex, age, height, weight, case
// history and the exam start of line 13 in any of the separators.
TEST_F(RegEcgWindow, PatientFileFillsTheExamDescription)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    struct Case { QStringList lines; QString name; int sex; QDate date; QTime time; };
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const Case cases[] = {
        {{"1", "Иванов", "", "Петрович", " М ", "54", "178", "81", "", "", "И-17", "", "25.12.2015 10.30.00"},
         "Иванов Петрович", 1, QDate(2015, 12, 25), QTime(10, 30)},
        {{"1", "", "", "Петровна", "ж", "", "", "", "", "", "", "", "25-12-2015 10:30"},
         "Петровна", 0, QDate(2015, 12, 25), QTime(10, 30)},
        {{"1", "А", "Б", "В", "", "", "", "", "", "", "", "", "25/12/15 10-30"}, "А Б В", 1, QDate(2015, 12, 25),
         QTime(10, 30)},
        // The date picker holds no date before 14 September 1752: an earlier
        // one counts as no date, not as the picker's first.
        {{"1", "Г", "", "", "", "", "", "", "", "", "", "", "14.09.1752 08.00.00"}, "Г", 1, QDate(1752, 9, 14),
         QTime(8, 0)},
        {{"1", "Д", "", "", "", "", "", "", "", "", "", "", "01.01.0001 10.00.00"}, "Д", 1, QDate::currentDate(),
         QTime(10, 0)},
        {{"1", "Е", "", "", "", "", "", "", "", "", "", "", "13.09.1752 11.00.00"}, "Е", 1, QDate::currentDate(),
         QTime(11, 0)},
        {{"1", "Н", "", "", "x", "", "", "", "", "", "", "", "25.12.2015"}, "Н", 0, yesterday, QTime(10, 0)},
    };
    for (const Case &c : cases) {
        const QString path = Dir + QStringLiteral("/patient.txt");
        ASSERT_TRUE(WriteBytes(path, CodePage::ToCp1251(c.lines.join(QStringLiteral("\r\n")))));
        reg->EditAddress->setText(QStringLiteral("stale"));
        reg->LoadPatientFile(path);
        EXPECT_EQ(reg->EditPacientName->text(), c.name);
        EXPECT_EQ(reg->ComboBoxSex->currentIndex(), c.sex) << c.name.toStdString();
        EXPECT_EQ(reg->ExamDate->date(), c.date) << c.name.toStdString();
        EXPECT_EQ(reg->ExamTime->time(), c.time) << c.name.toStdString();
        EXPECT_TRUE(reg->EditAddress->text().isEmpty());
    }
    EXPECT_EQ(reg->EditAge->text(), QString());
    // An empty name leaves the fields as they are.
    reg->LoadPatientFile(QString());
    EXPECT_EQ(reg->EditPacientName->text(), QStringLiteral("Н"));
}

// A patient file handed over while its share holds its data is read off
// the window's thread: the window's loop turns behind "Чтение файла
// пациента...", whose "Прервать" leaves the window as it was. Once the share
// answers the same file fills the description.
TEST_F(RegEcgWindow, APatientFileTheShareHoldsIsReadOffTheWindowAndCanBeStopped)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    const QStringList lines{"1", "Иванов", "", "Петрович"};
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/patient.txt"),
                           CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")))));
    const QString path = share.Folder() + QStringLiteral("/patient.txt");
    reg->EditPacientName->setText(QStringLiteral("Пробный"));
    const QString fileBefore = reg->PatientFileName();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    bool seen = false, abortShown = false;
    QString line;
    share.StallData(std::chrono::seconds(20));
    StalledShare::WhenReady(
        [&] { return share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
        [&] {
            const int from = ticks;
            StalledShare::WhenReady(
                [&, from] { return ticks >= from + 5; },
                [&] {
                    seen = share.Holding();
                    TMessageForm *progress = TestWindows::VisibleProgressWindow();
                    if (!progress)
                        return;
                    line = progress->FirstLine();
                    QPushButton *abort = progress->AbortButton();
                    abortShown = abort && abort->isVisible() && abort->isEnabled();
                    if (abort)
                        abort->click();
                },
                [&] { share.Release(); });
        },
        [&] { share.Release(); });
    Form->OpenRegEcgWindow(path);
    const bool stillHeld = share.Holding();
    share.Release();
    ticker.stop();

    EXPECT_TRUE(seen);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(line, QStringLiteral("Чтение файла пациента..."));
    EXPECT_TRUE(abortShown);
    EXPECT_EQ(reg->EditPacientName->text(), QStringLiteral("Пробный"));
    EXPECT_EQ(reg->PatientFileName(), fileBefore);
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();

    Form->OpenRegEcgWindow(path);
    EXPECT_EQ(reg->EditPacientName->text(), QStringLiteral("Иванов Петрович"));
    EXPECT_EQ(reg->PatientFileName(), path);
}

// With identification on, a Bluetooth device is listed only after it
// connected and answered the identify request.
TEST_F(RegEcgWindow, IdentifiedBluetoothRecorderIsListed)
{
    ShellSettings::Config()->SearchComDevices = false;
    ShellSettings::Config()->SearchUsbDevices = false;
    ShellSettings::Config()->BthIdentifyDevices = 1;
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg->ComboBoxDevicesList->count(), 1);
    EXPECT_EQ(reg->ComboBoxDevicesList->itemText(0), QStringLiteral(" Ворн [BTH \"VORN-H24\"]"));
    EXPECT_EQ(reg->ComboBoxDevicesList->toolTip(), QStringLiteral("20:16:11:07:51:77"));
    EXPECT_TRUE(reg->ButtonStartProba->isEnabled());
}

// The current time dragged from the clock: into each of the eight edits at
// the caret (over a selection), and as the exam start, which then shows its
// minute; a drag that does not come from this window's clock, or a drop on
// another field, changes nothing.
TEST_F(RegEcgWindow, CurrentTimeDragsOntoTheEditsAndTheStartTime)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    const QString hint = reg->PaintBoxCurrentTime->toolTip();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("Текущее время: "))) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QStringLiteral("\nПеретащите мышью на нужное поле"))) << hint.toStdString();

    // Offscreen no platform carries the drag: its events go to `target` as
    // the platform would deliver them over a field.
    QWidget *target = nullptr;
    int drags = 0;
    bool accepted = false;
    reg->TimeDragSource->ExecDrag = [&](QDrag &drag) {
        ++drags;
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        accepted = enter.isAccepted();
        if (!accepted)
            return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    };
    QWidget *clock = reg->PaintBoxCurrentTime;
    auto drag = [&](QWidget *onto, int distance) {
        target = onto;
        const QPointF from(4, 4), to = from + QPointF(distance, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, clock->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, clock->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, clock->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(clock, &press);
        QCoreApplication::sendEvent(clock, &move);
        QCoreApplication::sendEvent(clock, &release);
    };
    const int threshold = QApplication::startDragDistance();
    // The time put in lies between the moments before and after the drop.
    auto droppedTime = [](const QString &text, const QTime &before) {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return t.isValid() && t >= QTime(before.hour(), before.minute(), before.second())
               && t <= QTime::currentTime();
    };

    for (QLineEdit *e : {reg->EditPacientName, reg->EditAddress, reg->EditRegNumber, reg->EditRegCard,
                         reg->EditHistNumber, reg->EditPlaceNumber, reg->EditTreatment, reg->EditDoctorName}) {
        e->setText(QStringLiteral("ab"));
        e->setCursorPosition(1);
        const QTime before = QTime::currentTime();
        drag(e, threshold + 1);
        EXPECT_TRUE(accepted);
        const QString text = e->text();
        ASSERT_EQ(text.size(), 10) << text.toStdString();
        EXPECT_TRUE(text.startsWith('a') && text.endsWith('b')) << text.toStdString();
        EXPECT_TRUE(droppedTime(text.mid(1, 8), before)) << text.toStdString();
    }
    EXPECT_EQ(drags, 8);
    reg->EditDoctorName->setText(QStringLiteral("Петров"));
    reg->EditDoctorName->setSelection(1, 4);
    QTime before = QTime::currentTime();
    drag(reg->EditDoctorName, threshold + 1);
    const QString doctor = reg->EditDoctorName->text();
    EXPECT_TRUE(doctor.startsWith(QStringLiteral("П")) && doctor.endsWith(QStringLiteral("в"))) << doctor.toStdString();
    EXPECT_TRUE(droppedTime(doctor.mid(1, 8), before)) << doctor.toStdString();

    // The start-time picker takes the drop over the edit it shows its value in.
    reg->ExamTime->setTime(QTime(9, 30));
    QWidget *pickerEdit = reg->ExamTime->findChild<QLineEdit *>();
    ASSERT_NE(pickerEdit, nullptr);
    before = QTime::currentTime();
    drag(pickerEdit, threshold + 1);
    EXPECT_TRUE(accepted);
    const QTime start = reg->ExamTime->time();
    EXPECT_EQ(start.second(), 0);
    EXPECT_TRUE(start >= QTime(before.hour(), before.minute()) && start <= QTime::currentTime())
        << start.toString().toStdString();
    EXPECT_EQ(reg->ExamTime->text(), start.toString(QStringLiteral("HH:mm")));

    // Less than the drag distance starts no drag; another field takes none.
    const int dragsBefore = drags;
    drag(reg->EditRegCard, threshold - 1);
    EXPECT_EQ(drags, dragsBefore);
    reg->EditAge->setText(QStringLiteral("61"));
    drag(reg->EditAge, threshold + 1);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(reg->EditAge->text(), QStringLiteral("61"));

    // The same drag named by another clock is refused.
    reg->ExamTime->setTime(QTime(9, 30));
    std::unique_ptr<QMimeData> foreign(CurrentTimeDrag::MakeMimeData(reg->PanelHeader));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pickerEdit, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pickerEdit, &drop);
    EXPECT_EQ(reg->ExamTime->time(), QTime(9, 30));
}

// USB mode on with an FTDI device this user may not open, or with none at
// all, and Bluetooth switched on where no Bluetooth service runs: the window
// says what is missing instead of an empty list alone.
TEST_F(RegEcgWindow, MissingDeviceOrServiceIsNamed)
{
    TConfigFile &config = *ShellSettings::Config();
    config.SearchComDevices = false;
    config.SearchBthDevices = false;
    uint32_t usbDevices = 1;
    TRecorderLinks links = RecorderLinks();
    links.UsbPorts = [this, &usbDevices] {
        auto sim = std::make_unique<TFtdiRecorderSim>(Image(), Clock);
        sim->Devices = usbDevices;
        sim->Fault = TSimFault::Disconnect; // listed, but it does not open
        return sim;
    };
    links.MakeBthStack = [] { return std::unique_ptr<TBthStack>(); };
    SetRecorderLinks(links);
    const QString usb = QStringLiteral("USB-устройство не найдено или нет прав доступа к нему");

    TRegEcgForm *reg = OpenWindow(false);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->ComboBoxDevicesList->itemText(0), QStringLiteral("Ни одного устройства ВОРН не найдено"));
    ASSERT_EQ(Boxes.Texts(), QStringList{usb});
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes.Boxes.first().Icon, AppMessageBox::IconWarning);

    // No FTDI device at all: said when the user asks for the list, not each
    // time the window searches on its own.
    usbDevices = 0;
    reg->PNGButtonUsbModeClick();
    reg->PNGButtonUsbModeClick();
    ASSERT_TRUE(reg->IsUsbReady());
    Boxes.Boxes.clear();
    reg->SearchDevices();
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
    reg->ButtonUpdateDevicesListClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{usb});

    Boxes.Boxes.clear();
    reg->PNGButtonBthModeClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Служба Bluetooth недоступна")});
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(reg->IsBthReady());
    EXPECT_FALSE(reg->PNGButtonBthMode->isChecked());
}

// The exam's date and time take a whole value typed after select-all.
TEST_F(RegEcgWindow, ExamDateAndTimeTakeWholeTypedValues)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    reg->ExamTime->setTime(QTime(18, 30));
    EditingKeys::TypeWhole(reg->ExamTime, QStringLiteral("07:45"));
    EXPECT_EQ(reg->ExamTime->time(), QTime(7, 45));
    EditingKeys::TypeWhole(reg->ExamDate, QStringLiteral("31122025"));
    EXPECT_EQ(reg->ExamDate->date(), QDate(2025, 12, 31));
}

// The window's exam date and start go through the table of key sequences
// beside a plain field of their kind and format.
TEST_F(RegEcgWindow, PickersTypeAsThePlainField)
{
    TRegEcgForm *reg = OpenWindow();
    ASSERT_NE(reg, nullptr);
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    for (QDateTimeEdit *edit : {static_cast<QDateTimeEdit *>(reg->ExamTime), static_cast<QDateTimeEdit *>(reg->ExamDate)}) {
        SCOPED_TRACE(edit->displayFormat().toStdString());
        ASSERT_TRUE(edit->isEnabled());
        EXPECT_GT(PickerKeys::Drive(edit, boxes), 0);
    }
    AppMessageBox::SetHook(old);
}
