// A live test from the recorder window against the simulated COM and
// Bluetooth recorders: the wait dialog, the samples in the rings and on the
// graph, stop, silence, cancel and a failed start.
#include "ecglink/ComVornUnit.h"
#include "ecglink/ProbaPanelUnit.h"
#include "ecglink/RecorderLinksUnit.h"
#include "ecglink/RegEcgFormUnit.h"
#include "ecglink/WaitProbaFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/RepeatButtonUnit.h"

#include "EcgRecorderSims.h"
#include "ModalDriver.h"
#include "ProbaStreamBuilder.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "platform/SerialPort.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// The image is built on the first call and kept for the whole run, so the COM and USB simulators
// here start from the same bytes and the cost is paid once.
const QByteArray &Image()
{
    static const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(20, 10, 2).Streams());
    return image;
}

// Pumps this thread's event loop in slices of up to 10 ms, because the window's timers and queued
// calls run here and would stand still in a plain sleep. The limit is real time, not time on the
// simulated link clock.
bool WaitFor(const std::function<bool()> &done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more after the loop, so a condition met by the last batch of events still counts
    // when the deadline has just passed.
    return done();
}

// 1,600 sets of the test wave, then 400 of 1 mV on lead 1 (byte 178) and 0
// on lead 2, so the newest 300 pixels of band 1 lie 30 pixels above its
// middle.
QByteArray ComStream()
{
    QByteArray s = ProbaStream::LeadPairs(1600);
    for (int i = 0; i < 400; ++i)
        s += QByteArray("\xB2\x80", 2);
    return s;
}

// Fixture that puts a recorder window in front of simulated recorders. SetUp starts the COM
// recorder, hands the link factories to the program and hooks the message boxes; Open then lets
// the window search and selects a row; the test starts the live test and reads the panel's rings,
// the picture and Boxes. Row 0 is the COM recorder and row 1 the Bluetooth one. The COM simulator
// is already running when a test body begins, so its fields are touched under Com->Lock, which
// must not be held while waiting for the window.
class ProbaWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        // Must exist before the clock callback and the factories below are used, since they reach
        // it through this fixture. Its stream and port clock are set before Start, so no lock is
        // needed yet.
        Com = std::make_unique<TComRecorderSim>(Image());
        Com->ProbaStream = ComStream();
        Com->HoldClock(PortClock);
        Clock.OnAdvance.push_back([this](int64_t) { Com->HostPaused(); });
        Com->Start();
        // An empty system view keeps the real ports of the test machine out of the search; COM3
        // exists through the explicit mapping alone.
        SerialPortNames::SystemView none;
        none.ttyNames = [] { return QStringList(); };
        none.isPresent = [](const QString &) { return false; };
        SerialPortNames::SetSystemView(none);
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM3=") + Com->SlavePath());

        TRecorderLinks links;
        links.Clock = &Clock;
        links.MakeComDevice = [this] { return std::make_unique<TComVornDevice>(Com->MakePort(&PortClock), Clock); };
        links.UsbPorts = [this] { return std::make_unique<TFtdiRecorderSim>(Image(), Clock); };
        // The Bth fields are read when a stack is made, not here. A test can therefore set them in
        // its body, and a change after Open affects the stacks made from then on, not the one the
        // search used.
        links.MakeBthStack = [this]() -> std::unique_ptr<TBthStack> {
            auto sim = std::make_unique<TBthRecorderSim>(Clock);
            sim->DiscoveryMs = 100;
            sim->NameDelayMs = 0;
            sim->ConfigPayload = QByteArray::fromHex("000000000000");
            sim->FramedStream = BthStream;
            sim->AnswerConfig = BthAnswerConfig;
            sim->OlderStream = BthOlder;
            sim->Fault = BthFault;
            sim->FaultCountdown = BthFaultCountdown;
            return sim;
        };
        SetRecorderLinks(links);
        Config.SearchComDevices = true;
        Config.SearchBthDevices = true;
        Config.SearchUsbDevices = false;
        Config.BthSearchTime = 5;
        Config.BthPinCode = QStringLiteral("4821");
        // Records the request and answers OK at once, so a message box cannot block the test. The
        // earlier hook is kept for TearDown.
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r;
            return int(AppMessageBox::mrOk);
        });
    }
    void TearDown() override
    {
        // The window goes first, while the message hook, the links and the port mapping it may
        // still use during closing are in place.
        Form.reset();
        AppMessageBox::SetHook(Previous);
        SetRecorderLinks({});
        SerialPortNames::SetExplicitMappings({});
        SerialPortNames::ResetSystemView();
    }

    // Returns a pointer that Form owns, so it is dead after Form.reset(). The device list is
    // disabled during the search, and its enabling marks the end. The check is an EXPECT because a
    // gtest ASSERT cannot be used in a function that returns a value.
    TRegEcgForm *Open(int row)
    {
        Form = std::make_unique<TRegEcgForm>(nullptr, QString(), &Config, false);
        Form->resize(1200, 900);
        Form->show();
        EXPECT_TRUE(WaitFor([this] { return Form->ComboBoxDevicesList->isEnabled(); }));
        Form->ComboBoxDevicesList->setCurrentIndex(row);
        Form->SelectDevice();
        return Form.get();
    }

    TSimLinkClock Clock{20};
    FastPortClock PortClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
    std::unique_ptr<TComRecorderSim> Com;
    QByteArray BthStream;
    bool BthAnswerConfig = true;
    QByteArray BthOlder;
    TSimFault BthFault = TSimFault::None;
    int BthFaultCountdown = 0;
    TConfigFile Config;
    QList<AppMessageBox::TRequest> Boxes;
    AppMessageBox::THook Previous;
    // Declared last, so it is destroyed before the clocks and the simulator even if TearDown has
    // not reset it.
    std::unique_ptr<TRegEcgForm> Form;
};

} // namespace

TEST_F(ProbaWindow, ComLiveTestDrawsTheRecordersSamplesUntilStop)
{
    TRegEcgForm *reg = Open(0);
    ASSERT_EQ(reg->ComboBoxDevicesList->currentText(), QStringLiteral(" Ворн [COM 3 (%1)]").arg(Com->SlavePath()));
    EXPECT_EQ(reg->ComboBoxDevicesList->toolTip(), Com->SlavePath());
    ASSERT_TRUE(reg->ButtonStartProba->isEnabled());
    reg->ButtonStartProba->click(); // returns once the wait dialog closed with 1
    ASSERT_TRUE(reg->IsProbaRunning());
    TProbaPanel *panel = reg->PanelProba;
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(reg->PanelCard->isVisible());
    EXPECT_FALSE(reg->ComboBoxDevicesList->isEnabled());
    EXPECT_FALSE(panel->ButtonAccel->isVisible());
    EXPECT_EQ(panel->View.HZoom, 4);
    EXPECT_EQ(panel->View.VZoom, 2);

    // Waits for at least 2,000 sets, and the next check wants exactly that: 1,600 of the wave plus
    // 400 of the level, with none lost or doubled.
    ASSERT_TRUE(WaitFor([panel] { return panel->Decoder.Rings.ProbaEcgIndex >= 2000; }));
    const TProbaRings &rings = panel->Decoder.Rings;
    EXPECT_EQ(rings.ProbaEcgIndex, 2000);
    const QByteArray sent = ComStream();
    for (int i = 0; i < 2000; ++i) {
        // Two bytes make a set, lead 1 first. A byte counts 20 microvolts a step around 128: 178
        // gives 3560 - 2560 = 1000, and 128 gives 0.
        ASSERT_EQ(rings.Ecg[i][0], uint8_t(sent[2 * i]) * 20 - 2560) << i;
        ASSERT_EQ(rings.Ecg[i][1], uint8_t(sent[2 * i + 1]) * 20 - 2560) << i;
    }
    const QImage shot = panel->PaintBoxProbaGraph->grab().toImage();
    const QRect band = panel->View.Bands[0];
    // More than 100 pixels of height keeps the probes at 30 and 40 pixels above the middle inside
    // the band.
    ASSERT_GT(band.height(), 100);
    const int mid = band.top() + band.height() / 2, right = band.width() - 1;
    // Both columns lie in the newest 300 pixels, where the trace is flat at 1 mV. The third probe,
    // ten pixels higher, must not be black, which tells a trace from a column that is black all
    // over.
    EXPECT_EQ(shot.pixel(right - 50, mid - 30), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(right - 250, mid - 30), qRgb(0, 0, 0));
    EXPECT_NE(shot.pixel(right - 250, mid - 40), qRgb(0, 0, 0));

    // Pause keeps the backlog for later; "Стоп" ends the test.
    panel->ButtonProbaPause->click();
    EXPECT_EQ(panel->ButtonProbaPause->text(), QStringLiteral("Продолжить"));
    // The handler is called directly, and a press during the pause must leave the zoom at 4.
    panel->ButtonHZoomPlus->OnClick(panel->ButtonHZoomPlus);
    EXPECT_EQ(panel->View.HZoom, 4);
    panel->ButtonProbaPause->click();
    panel->ButtonStopProba->click();
    // Stopping takes a while: the worker has to finish and the window has to handle its end, so
    // events are pumped until the panel is released.
    ASSERT_TRUE(WaitFor([reg] { return !reg->IsProbaRunning(); }));
    EXPECT_TRUE(reg->PanelCard->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(reg->ComboBoxDevicesList->isEnabled());
    EXPECT_FALSE(panel->TimerProbaMonitor->isActive());
    EXPECT_TRUE(Boxes.isEmpty());
    // Taken after the wait, because the counter belongs to the simulator's thread.
    std::lock_guard<std::mutex> g(Com->Lock);
    EXPECT_GE(Com->StopCharacters, 10);
}

// The recorder falls silent after its stream: 4 s of link time later the
// window is back on the card face without a message.
TEST_F(ProbaWindow, SilenceReturnsToTheCardFace)
{
    TRegEcgForm *reg = Open(0);
    reg->ButtonStartProbaClick();
    ASSERT_TRUE(reg->IsProbaRunning());
    int64_t lastByte = 0;
    int seen = 0;
    // The condition also does the measuring: whenever the sample index has moved, it notes the
    // index and the link time. Data that came before the first look is caught too, as seen starts
    // at 0.
    ASSERT_TRUE(WaitFor([&] {
        if (reg->PanelProba->Decoder.Rings.ProbaEcgIndex != seen) {
            seen = reg->PanelProba->Decoder.Rings.ProbaEcgIndex;
            lastByte = Clock.NowMs();
        }
        return !reg->IsProbaRunning();
    }));
    EXPECT_EQ(seen, 2000);
    // The last change is noticed at a poll, somewhat after the bytes came, so the measured gap can
    // be shorter than the real 4 s; 3 s leaves room for that.
    EXPECT_GE(Clock.NowMs() - lastByte, 3000);
    EXPECT_TRUE(reg->PanelCard->isVisible());
    EXPECT_TRUE(Boxes.isEmpty());
}

// The port is present during the search and gone at the start, which must end in one error box and
// the card face.
TEST_F(ProbaWindow, MissingComPortShowsTheStartError)
{
    TRegEcgForm *reg = Open(0);
    // Remapped after the row was chosen. The message names the new path, so COM3 is resolved again
    // when the test starts.
    SerialPortNames::SetExplicitMappings(QStringLiteral("COM3=/nonexistent/tty"));
    reg->ButtonStartProbaClick();
    EXPECT_FALSE(reg->IsProbaRunning());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Сбой при запуске функциональной пробы\n"
                                            "Невозможно открыть указанный порт COM3 (/nonexistent/tty)"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes[0].Icon, AppMessageBox::IconError);
    EXPECT_TRUE(reg->PanelCard->isVisible());
}

// A type 0x00 recorder answering in long length mode has named no address
// for the stream program: nothing is written or run, and the start fails
// with the monitor's cause.
TEST_F(ProbaWindow, RecorderThatNamedNoCodeAddressGetsNoStreamProgram)
{
    {
        // The braces release the lock before Open, whose search needs the simulator to answer.
        std::lock_guard<std::mutex> g(Com->Lock);
        Com->LongLengthMode = true;
        Com->Memory.Write(24, 0x00);
    }
    TRegEcgForm *reg = Open(0);
    reg->ButtonStartProbaClick();
    EXPECT_FALSE(reg->IsProbaRunning());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Сбой при запуске функциональной пробы\n"
                                            "Сбои при обмене с носимым аппаратом"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(reg->PanelCard->isVisible());
    // Lets the simulator finish what it has received, so a late command is in the list before it
    // is checked. This must come before the lock is taken.
    ASSERT_TRUE(Com->WaitIdle());
    std::lock_guard<std::mutex> g(Com->Lock);
    for (const auto &[address, op] : Com->Commands)
        EXPECT_EQ(op, 0x20) << "operation " << int(op) << " at " << address;
}

// Covers the framed stream: three leads, battery and position, the info rows and the blinking of
// the advice row.
TEST_F(ProbaWindow, BluetoothFramedLiveTestShowsBatteryAndPosition)
{
    // The position frame comes last, so once an accelerometer sample is in the rings, the ECG and
    // battery frames before it have been decoded. The battery value 1280 is shown as 1,28В.
    BthStream = ProbaStream::FramedEcg(2000, 20) + ProbaStream::Frame(ProbaStream::BatteryPayload(1280))
                + ProbaStream::Frame(ProbaStream::AccelPayload(0, -1000, 0));
    TRegEcgForm *reg = Open(1);
    ASSERT_EQ(reg->ComboBoxDevicesList->currentText(), QStringLiteral(" Ворн [BTH \"VORN-H24\"]"));
    reg->ButtonStartProbaClick();
    ASSERT_TRUE(reg->IsProbaRunning());
    TProbaPanel *panel = reg->PanelProba;
    EXPECT_FALSE(panel->ButtonAccel->isHidden());
    EXPECT_FALSE(panel->LabelAccelMode->isHidden());
    ASSERT_TRUE(WaitFor([panel] { return panel->Decoder.Rings.ProbaAccelIndex > 0; }));
    const TProbaRings &rings = panel->Decoder.Rings;
    EXPECT_EQ(rings.ProbaEcgIndex, 2000);
    for (int i = 0; i < 2000; ++i)
        for (int lead = 0; lead < 3; ++lead)
            ASSERT_EQ(rings.Ecg[i][lead], ProbaFramedMicrovolts(ProbaStream::WaveByte(lead, i), 5)) << i;
    // mid(1) leaves out the first info row, which is not compared here.
    EXPECT_EQ(ProbaInfoTexts(panel->View, rings).mid(1),
              (QStringList{"Уровень батареи:  1,28В  (70%)", "Требуется зарядить батарею", "Положение: стоит/идет"}));
    // Three bands, and the low battery makes the advice row blink.
    panel->PaintBoxProbaGraph->grab();
    // There is one extra pixel row for each of the two bands above: with bands 200 high the third
    // starts at 402.
    EXPECT_EQ(panel->View.Bands[2].top(), 2 * panel->View.Bands[0].height() + 2);
    EXPECT_TRUE(panel->TimerBlinkBattery->isActive());
    // The running timer may have turned the colour already: each turn
    // switches it, and the picture is taken at light red.
    const int32_t before = panel->View.BatteryColor;
    panel->TimerBlinkBatteryTimer();
    EXPECT_EQ(panel->View.BatteryColor, before == 0xFFFFFF ? 0x8080FF : 0xFFFFFF);
    // If the first turn went to white, a second brings back light red. No events are processed
    // between here and the grab, so the running timer cannot change the colour again.
    if (panel->View.BatteryColor != 0x8080FF)
        panel->TimerBlinkBatteryTimer();
    EXPECT_EQ(panel->View.BatteryColor, 0x8080FF);
    const QImage shot = panel->PaintBoxProbaGraph->grab().toImage();
    // The colour is stored with red in the low byte, so 0x8080FF has red 0xFF and green 0x80,
    // below the limit of 0x90, while white would fail with 0xFF. With rows of 17 pixels, y = 41
    // falls in the third row, the charging advice.
    EXPECT_EQ(qRed(shot.pixel(206, 4 + 1 + 2 * 17 + 2)), 0xFF);
    EXPECT_LT(qGreen(shot.pixel(206, 4 + 1 + 2 * 17 + 2)), 0x90);

    panel->ButtonStopProba->click();
    ASSERT_TRUE(WaitFor([reg] { return !reg->IsProbaRunning(); }));
    EXPECT_FALSE(panel->TimerBlinkBattery->isActive());
    EXPECT_TRUE(Boxes.isEmpty());
}

// Cancel while the recorder keeps quiet: "Отменено пользователем" and the
// thread is gone.
TEST_F(ProbaWindow, CancelInTheWaitDialog)
{
    TRegEcgForm *reg = Open(1);
    ASSERT_EQ(reg->ComboBoxDevicesList->currentText(), QStringLiteral(" Ворн [BTH \"VORN-H24\"]"));
    // Set after Open, so the search finds a healthy recorder and the silence hits the stack made
    // for the live test.
    BthFault = TSimFault::Silence;
    // Registered before the start, because that call does not return while the wait dialog is
    // open. The dialog is the timer's context, so the click is dropped if the dialog has gone by
    // then.
    ModalDriver::OnNext<TWaitProbaForm>([](TWaitProbaForm *wait) {
        QTimer::singleShot(300, wait, [wait] { wait->ButtonCancel->click(); });
    });
    reg->ButtonStartProbaClick();
    EXPECT_FALSE(reg->IsProbaRunning());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Отменено пользователем"));
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Инфо"));
    EXPECT_TRUE(reg->PanelCard->isVisible());
}

// Closing the window during a live test stops the recorder and waits for
// the thread.
TEST_F(ProbaWindow, ClosingTheWindowEndsTheLiveTest)
{
    {
        std::lock_guard<std::mutex> g(Com->Lock);
        // Without this the stream would end after 2,000 sets, and the silence could end the test
        // before the window is closed.
        Com->ProbaLoop = true;
    }
    TRegEcgForm *reg = Open(0);
    reg->ButtonStartProbaClick();
    ASSERT_TRUE(reg->IsProbaRunning());
    ASSERT_TRUE(WaitFor([reg] { return reg->PanelProba->Decoder.Rings.ProbaEcgIndex > 100; }));
    // Destroys the window in the middle of the test; reg is invalid from here. The lock is taken
    // afterwards, since the closing still needs the recorder to take the stop characters.
    Form.reset();
    std::lock_guard<std::mutex> g(Com->Lock);
    EXPECT_GE(Com->StopCharacters, 10);
}

// A recorder that does not answer the configuration request streams the
// older way: no accelerometer button, battery from every set.
TEST_F(ProbaWindow, BluetoothOlderStreamHidesTheAccelerometer)
{
    // Both fields are set before Open, so the stack made for the search and the one for the live
    // test behave alike.
    BthAnswerConfig = false;
    BthOlder = ProbaStream::LeadQuads(300, 240);
    TRegEcgForm *reg = Open(1);
    reg->ButtonStartProbaClick();
    ASSERT_TRUE(reg->IsProbaRunning());
    TProbaPanel *panel = reg->PanelProba;
    EXPECT_TRUE(panel->ButtonAccel->isHidden());
    EXPECT_TRUE(panel->LabelAccelMode->isHidden());
    ASSERT_TRUE(WaitFor([panel] { return panel->Decoder.Rings.ProbaEcgIndex >= 300; }));
    // The last set, third lead: the older stream uses the same scale of 20 microvolts a step
    // around 128 as the COM one.
    EXPECT_EQ(panel->Decoder.Rings.Ecg[299][2], ProbaStream::WaveByte(2, 299) * 20 - 2560);
    EXPECT_EQ(ProbaInfoTexts(panel->View, panel->Decoder.Rings).mid(1),
              (QStringList{"Уровень батареи:  2,35В  (100%)", "Батарея заряжена"}));
    // Four unanswered polls end it.
    ASSERT_TRUE(WaitFor([reg] { return !reg->IsProbaRunning(); }));
    EXPECT_TRUE(reg->PanelCard->isVisible());
    EXPECT_TRUE(Boxes.isEmpty());
}

