/*
 * Searches for recorders in up to three steps, COM, USB and then Bluetooth, and builds the texts
 * that list a found one. Showing the dialog arms a one-shot timer whose handler runs the enabled
 * steps in turn on the GUI thread, each adding to Found, and then closes the dialog. Cancel is the
 * shared stop signal: events are pumped between devices so that the button can set it, and the
 * steps test it as they go. Bluetooth discovery gathers addresses, stacks and names in three
 * parallel lists, which become results directly or after an identify exchange.
 */
#include "DevicesSearchFormUnit.h"

#include "BthLinkUnit.h"
#include "ComVornUnit.h"
#include "ProcessStripUnit.h"
#include "UsbDeviceUnit.h"
#include "Common/QuitState.h"
#include "platform/SerialPort.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTurnMs = 10;
constexpr int kComPorts = 256;
// Limit of the wait for one device's name; with a retry every 100 ms that is about 50 queries for
// an address.
constexpr int kNameWaitMs = 5000;
constexpr int kNameRetryMs = 100;

} // namespace

QString FoundRecorderRowText(const TFoundRecorder &d)
{
    switch (d.PortKind) {
    case 1: {
        const QString port = QStringLiteral("COM ") + QString::number(d.ComPort);
        return QStringLiteral(" Ворн [") + SerialPortNames::PortCaption(port, SerialPortNames::DeviceForComPort(d.ComPort))
               + QLatin1Char(']');
    }
    case 2: return QStringLiteral(" Ворн [USB ") + QString::number(d.UsbIndex) + QLatin1Char(']');
    // Bluetooth, and also a record whose PortKind was left at 0.
    default: return QStringLiteral(" Ворн [BTH \"") + d.DisplayName + QStringLiteral("\"]");
    }
}

QString FoundRecorderHint(const TFoundRecorder &d)
{
    switch (d.PortKind) {
    case 1: return SerialPortNames::DeviceForComPort(d.ComPort);
    case 3: return d.BthAddress;
    default: return d.DisplayName;
    }
}

TDevicesSearchForm::TDevicesSearchForm(QWidget *owner, TLinkClock &clock) : TBusyDialog(owner), Clock(clock)
{
    setWindowTitle(QStringLiteral("Поиск устройств"));
    // With the customize flag only the title is asked for, not a close button, so the user leaves
    // through "Отмена".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    LabelInfo = new QLabel(QStringLiteral("Поиск устройств..."), this);
    QFont bold = LabelInfo->font();
    bold.setBold(true);
    LabelInfo->setFont(bold);
    LabelInfo->setAlignment(Qt::AlignCenter);
    LabelInfo->setMinimumWidth(320);
    Strip = new TProcessStrip(this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ButtonCancel, &QPushButton::clicked, this, &TDevicesSearchForm::ButtonCancelClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelInfo);
    layout->addWidget(Strip);
    layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
}

void TDevicesSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Strip->Start();
    // A dialog hidden and shown again gets another show event; the flag keeps a second search from
    // being scheduled.
    if (!Started) {
        Started = true;
        QTimer::singleShot(100, this, &TDevicesSearchForm::TimerOnStartTimer);
    }
}


void TDevicesSearchForm::SetInfo(const QString &text, const QString &port)
{
    // "Поиск устройств" with "COM3" reads "Поиск устройств: порт COM3". The events are processed
    // at once because the caller goes on to a blocking probe and the label would not repaint
    // before it.
    LabelInfo->setText(port.isEmpty() ? text : text + QStringLiteral(": порт ") + port);
    QCoreApplication::processEvents();
}

void TDevicesSearchForm::Turn(int ms)
{
    QCoreApplication::processEvents();
    // The pause goes through Clock, so a hand-driven clock can move on here without a real sleep.
    Clock.SleepMs(ms);
}

void TDevicesSearchForm::TimerOnStartTimer()
{
    Found.clear();
    // -1 means that Bluetooth was not searched to the end; 0 means it was, and no radio was found.
    RadioCount = -1;
    UsbNoDevice = UsbNoAccess = false;
    {
        // The program's end at the system's word stops the search as
        // "Отмена" does.
        const QuitState::TWaitStop stopOnQuit([this] { ButtonCancel->click(); });
        // A step runs only when it was asked for and its device object was given; a null pointer
        // skips it silently.
        if (SearchCom && ComDevice && !Cancel)
            SearchComPorts();
        if (SearchUsb && UsbDevice && !Cancel)
            SearchUsbDevices();
        if (SearchBth && BthStack && !Cancel)
            SearchBthDevices();
    }
    // A cancel during the Bluetooth step leaves a radio count behind; it is taken back so that a
    // broken-off search does not pass for a finished one.
    if (!SearchBth || !BthStack || Cancel)
        RadioCount = -1;
    // Busy() returns this flag, so it drops before done() closes the dialog.
    Searching = false;
    Strip->Stop();
    done(1);
}

void TDevicesSearchForm::SearchComPorts()
{
    for (int n = 1; n <= kComPorts; ++n) {
        QCoreApplication::processEvents();
        if (Cancel)
            return;
        // A number without a serial device is a port that does not open.
        if (SerialPortNames::DeviceForComPort(n).isEmpty())
            continue;
        SetInfo(QStringLiteral("Поиск устройств"), QStringLiteral("COM") + QString::number(n));
        // Number 12 becomes \\.\com12, the device form that Windows needs for ports above 9. A
        // probe result of 0 counts as a recorder.
        if (ComDevice->Probe(QStringLiteral("\\\\.\\com") + QString::number(n)) == 0) {
            TFoundRecorder r;
            r.PortKind = 1;
            r.ComPort = n;
            Found << r;
        }
    }
}

void TDevicesSearchForm::SearchUsbDevices()
{
    uint32_t count = 0;
    // A failed count is reported like an empty bus.
    if (!UsbDevice->GetDeviceCount(count) || count == 0) {
        UsbNoDevice = true;
        return;
    }
    // Slow recorders need longer for the identify reply.
    const int oldTimeout = UsbDevice->GetTimeout();
    // The device object belongs to the caller, so the longer time-out holds for this loop only.
    // Cancel leaves the loop by break, not return, so that the old value is put back below.
    UsbDevice->SetTimeout(oldTimeout * 5);
    for (uint32_t i = 0; i < count; ++i) {
        QCoreApplication::processEvents();
        if (Cancel)
            break;
        SetInfo(QStringLiteral("Поиск устройств"), QStringLiteral("USB") + QString::number(i));
        // A device that lists but tells nothing and does not open is one this
        // user may not use.
        QString description;
        // Close is called only after a successful Open; a device that fails here is skipped
        // without it.
        if (!UsbDevice->GetDeviceDescription(int(i), description) || !UsbDevice->Open(int(i))) {
            UsbNoAccess = true;
            continue;
        }
        QString name;
        if (IdentifyUsbRecorder(*UsbDevice, name)) {
            TFoundRecorder r;
            r.PortKind = 2;
            r.UsbIndex = int(i);
            r.DisplayName = name + QStringLiteral(" (") + description + QLatin1Char(')');
            Found << r;
        }
        UsbDevice->Close();
    }
    UsbDevice->SetTimeout(oldTimeout);
}

void TDevicesSearchForm::SearchBthDevices()
{
    SetInfo(QStringLiteral("Поиск устройств"), QStringLiteral("BTH"));
    CandidateAddress.clear();
    CandidateStack.clear();
    CandidateName.clear();
    QList<TBthRadio> radios;
    // A failed listing counts as no radios, which leaves RadioCount at 0.
    if (BthStack->EnumRadios(radios) != 0)
        radios.clear();
    RadioCount = int(radios.size());
    for (const TBthRadio &radio : radios) {
        if (Cancel)
            break;
        const QString stackName = BthStackName(radio.StackKind);
        // Set anew for each radio, so that the addresses found are recorded with the stack of the
        // radio that found them.
        BthStack->OnDiscoveryComplete = [this, stackName](const QStringList &addresses) {
            DiscoveryComplete(stackName, addresses);
        };
        // Raised before the start, so that a completion arriving while StartDiscovery still runs
        // is not overwritten and waited for in vain.
        Discovering = true;
        // Only the low byte of the time is passed: 15 stays 15, 300 would become 44.
        if (BthStack->StartDiscovery(radio, BthTime & 0xFF) != 0) {
            Discovering = false;
            continue;
        }
        while (Discovering && !Cancel)
            Turn(kTurnMs);
        // Still set only when Cancel ended the wait; the discovery is then running and has to be
        // stopped.
        if (Discovering) {
            BthStack->StopDiscovery();
            Discovering = false;
        }
    }
    // The callback captures this dialog and must not stay in the stack object, which the dialog
    // does not own.
    BthStack->OnDiscoveryComplete = nullptr;
    if (Cancel)
        return;
    // Without identification every discovered device is listed, whether or not it is a recorder.
    if (BthIdentify == 0) {
        for (int i = 0; i < CandidateAddress.size(); ++i) {
            TFoundRecorder r;
            r.PortKind = 3;
            r.BthAddress = CandidateAddress.at(i);
            r.BthStackName = CandidateStack.at(i);
            r.DisplayName = CandidateName.at(i);
            Found << r;
        }
        return;
    }
    IdentifyBthCandidates();
}

void TDevicesSearchForm::DiscoveryComplete(const QString &stackName, const QStringList &addresses)
{
    for (const QString &address : addresses) {
        // A device tells its name some time after it was found.
        QString name;
        int rc = 0;
        const int64_t until = Clock.NowMs() + kNameWaitMs;
        for (;;) {
            // A non-zero code ends the wait at once; an empty name with code 0 means "not yet" and
            // is asked for again until the deadline.
            rc = BthStack->DeviceName(address, name);
            if (rc != 0 || !name.isEmpty() || Clock.NowMs() >= until)
                break;
            Clock.SleepMs(kNameRetryMs);
        }
        // The placeholder keeps the three candidate lists equally long, since they are read by a
        // common index.
        if (rc != 0 || name.isEmpty())
            name = QStringLiteral("-");
        CandidateAddress << address;
        CandidateStack << stackName;
        CandidateName << name;
    }
    // Cleared last: this releases the wait in SearchBthDevices, which goes on to use the lists.
    Discovering = false;
}

void TDevicesSearchForm::IdentifyBthCandidates()
{
    TBthLink link(*BthStack, Clock, BthSearchTimes(BthTime));
    link.Cancelled = [this] { return Cancel; };
    for (int i = 0; i < CandidateAddress.size() && !Cancel; ++i) {
        const QString address = CandidateAddress.at(i);
        SetInfo(QStringLiteral("Опрос устройств"), QStringLiteral("BTH ") + address);
        const bool answered = link.Connect(address, CandidateStack.at(i), BthRegister != 0, BthPin)
                              && link.Exchange(BthCommand::Identify, 0, true, nullptr);
        // Done after a failed connect or exchange too, so that the next candidate starts on a
        // disconnected link.
        link.BthDisconnect();
        // An answer that came together with a cancel is not added.
        if (answered && !Cancel) {
            TFoundRecorder r;
            r.PortKind = 3;
            r.BthAddress = address;
            r.BthStackName = CandidateStack.at(i);
            r.DisplayName = CandidateName.at(i);
            Found << r;
        }
    }
}
