// A COM recorder in the recorder window's list, and a COM port that fails as
// the read-out or the live test connects, name the device behind the number,
// so that the user can find the adapter and check who may open it. A port
// that opens but has no recorder behind it keeps the monitor's text alone.
#include "ecglink/ComVornUnit.h"
#include "ecglink/DevicesSearchFormUnit.h"
#include "ecglink/FifoUnit.h"
#include "ecglink/ProbaThreadUnit.h"
#include "ecglink/ReadDeviceThreadUnit.h"

#include "EcgRecorderSims.h"
#include "FastPortClock.h"
#include "PtyPair.h"
#include "ShownBox.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/AppMessageBox.h"
#include "platform/SerialPort.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kPort = 5;

// No serial device of this computer takes part: COM numbers lead only where
// `mapping` says.
struct PortNamesScope
{
    explicit PortNamesScope(const QString &mapping)
    {
        SerialPortNames::SystemView none;
        none.ttyNames = [] { return QStringList(); };
        none.isPresent = [](const QString &) { return false; };
        SerialPortNames::SetSystemView(none);
        SerialPortNames::SetExplicitMappings(mapping);
    }
    ~PortNamesScope()
    {
        SerialPortNames::SetExplicitMappings({});
        SerialPortNames::ResetSystemView();
    }
};

// The error text a worker leaves after connecting to COM kPort through the
// program's own serial port.
template <class Thread>
QString ConnectError(Thread &t, TComVornDevice &device)
{
    t.PortKind = 1;
    t.ComPortNumber = kPort;
    t.ComDevice = &device;
    t.start();
    EXPECT_TRUE(t.wait(60000));
    EXPECT_FALSE(device.IsOpen());
    return t.ErrorText;
}

QString ReadOutError()
{
    FastPortClock portClock;
    TSimLinkClock clock;
    TComVornDevice device(MakeSystemComPort(&portClock), clock);
    TReadDeviceThread t(clock);
    const QString error = ConnectError(t, device);
    EXPECT_EQ(t.Result, 2);
    return error;
}

QString LiveTestError()
{
    FastPortClock portClock;
    TSimLinkClock clock;
    TComVornDevice device(MakeSystemComPort(&portClock), clock);
    TFifo fifo(1024);
    TProbaThread t(true, clock);
    t.ProbaDataFifo = &fifo;
    const QString error = ConnectError(t, device);
    EXPECT_NE(t.State(), TProbaThread::stReceive);
    return error;
}

} // namespace

TEST(RecorderPortCaption, ListRowAndPortFailuresNameTheDevice)
{
    // A port another program holds open.
    PtyPair held;
    ASSERT_TRUE(held.IsValid());
    TSerialPort holder;
    ASSERT_EQ(holder.Open(held.SlavePath()), 0);
    // A port that opens, with nothing answering on it.
    PtyPair silent;
    ASSERT_TRUE(silent.IsValid());
    // A file where the settings expect a serial device.
    const QString plainFile = TestPaths::ScratchDir() + QStringLiteral("/not-a-tty");
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const QString cannotOpen = QStringLiteral("Невозможно открыть указанный порт COM5");
    struct Case
    {
        const char *name;
        QString device; // what the settings map COM 5 to; empty: nothing
        QString row;
        QString error;
    };
    const Case cases[] = {
        {"no device behind the number", {}, QStringLiteral(" Ворн [COM 5]"), cannotOpen},
        {"adapter unplugged", QStringLiteral("/nonexistent/tty"), QStringLiteral(" Ворн [COM 5 (/nonexistent/tty)]"),
         cannotOpen + QStringLiteral(" (/nonexistent/tty)")},
        {"port held by another program", held.SlavePath(),
         QStringLiteral(" Ворн [COM 5 (%1)]").arg(held.SlavePath()),
         cannotOpen + QStringLiteral(" (%1)").arg(held.SlavePath())},
        {"no serial device", plainFile, QStringLiteral(" Ворн [COM 5 (%1)]").arg(plainFile),
         cannotOpen + QStringLiteral(" (%1)").arg(plainFile)},
        {"no recorder answers", silent.SlavePath(), QStringLiteral(" Ворн [COM 5 (%1)]").arg(silent.SlavePath()),
         QStringLiteral("Не обнаружен носимый аппарат")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortNamesScope names(c.device.isEmpty() ? QString() : QStringLiteral("COM5=") + c.device);
        TFoundRecorder found;
        found.PortKind = 1;
        found.ComPort = kPort;
        EXPECT_EQ(FoundRecorderRowText(found), c.row);
        EXPECT_EQ(FoundRecorderHint(found), c.device); // for a list too narrow for the row
        EXPECT_EQ(ReadOutError(), c.error);
        EXPECT_EQ(LiveTestError(), c.error);
    }
    // The other kinds keep their rows.
    TFoundRecorder usb;
    usb.PortKind = 2;
    usb.UsbIndex = 1;
    EXPECT_EQ(FoundRecorderRowText(usb), QStringLiteral(" Ворн [USB 1]"));
    TFoundRecorder bth;
    bth.PortKind = 3;
    bth.DisplayName = QStringLiteral("VORN-H24");
    EXPECT_EQ(FoundRecorderRowText(bth), QStringLiteral(" Ворн [BTH \"VORN-H24\"]"));
}


// A port failure names a long device path: the box keeps "COM3 (path)" on
// one line, breaking before it when the box is too narrow for the line.
TEST(RecorderPortCaption, ErrorBoxKeepsTheCaptionOnOneLine)
{
    TestApp::EnsureApp();
    const QString caption = QStringLiteral("COM3 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)");
    const QString text = QStringLiteral("Сбой при запуске функциональной пробы\nНевозможно открыть указанный порт ")
                         + caption;
    EXPECT_EQ(ShownBox::Readable(SerialPortNames::KeepPortCaptionsWhole(text)), text);
    const QString plain = QStringLiteral("Не обнаружен носимый аппарат (COM 3)");
    EXPECT_EQ(SerialPortNames::KeepPortCaptionsWhole(plain), plain);

    bool seen = false;
    const QStringList readable = ShownBox::ErrorBoxLines(text, &seen);
    ASSERT_TRUE(seen);
    // The box is narrower than the second line: it breaks before the caption.
    EXPECT_TRUE(readable.contains(caption)) << readable.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readable.first(), QStringLiteral("Сбой при запуске функциональной пробы"));
    EXPECT_GE(readable.size(), 3);
}
