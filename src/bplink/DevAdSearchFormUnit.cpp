/*
 * Finds recorders by opening the existing serial ports in two passes, one for each recorder type,
 * with a pause between them. Both passes share one loop that differs only in the port object and
 * the probe it is given. A port that answers goes into FoundPorts and FoundTypes at the same
 * index, and its bit in ProbedPorts keeps the second pass away from it.
 */
#include "DevAdSearchFormUnit.h"
#include "BpMeasurementRecords.h"
#include "BpRecorderWire.h"
#include "Kx40ComPortUnit.h"
#include "Kx40Protocol.h"
#include "Rt22mComPortUnit.h"
#include "Rt22mProtocol.h"

#include <QCoreApplication>

TDevAdSearchForm::TDevAdSearchForm(QWidget *owner)
    : TBpLinkProgressDialog(owner, QStringLiteral("Поиск устройств..."))
{
}

void TDevAdSearchForm::AddFoundDevice(int port, int type)
{
    FoundPorts << port;
    FoundTypes << type;
    ++FoundCount;
}

void TDevAdSearchForm::ShowStatusText(const QString &caption, const QString &detail)
{
    ShowText(detail.isEmpty() ? caption : caption + QStringLiteral(": порт ") + detail);
}

int TDevAdSearchForm::RunWork()
{
    SearchPorts();
    return 1;
}

void TDevAdSearchForm::SearchPorts()
{
    ProbedPorts.reset();
    const TBpPollContext ctx = PollContext();
    // "COM n" stands for the serial devices that exist; numbers without one
    // could not be opened anyway.
    QList<int> ports;
    // The upper bound keeps n inside ProbedPorts, whose 257 bits cover 0 to 256.
    for (int n : SerialPortNames::AvailableComPorts())
        if (n >= 1 && n <= 256)
            ports << n;

    auto pass = [&](TSerialPort &port, int type, auto probe) {
        for (int n : ports) {
            // Pending events run first, so a press of the cancel button is seen by the test that
            // follows.
            QCoreApplication::processEvents();
            if (Cancelled)
                break;
            if (ProbedPorts[size_t(n)])
                continue;
            const QString name = RecorderPortName(n);
            QString message;
            if (!OpenRecorderPort(port, name, BpWire::kSearchInputQueue, message))
                continue;
            ShowStatusText(QStringLiteral("Поиск устройств"), name);
            if (probe(port)) {
                AddFoundDevice(n, type);
                ProbedPorts[size_t(n)] = true;
            }
            // Closed after a failed probe too, because the second pass opens the same port through
            // another object.
            port.Close();
        }
    };
    {
        TKX40ComPort kx40;
        PreparePort(kx40);
        pass(kx40, brtKx40, [&](TSerialPort &p) { return Kx40Protocol::QueryKx40(p, ctx) == 1; });
    }
    TRT22MComPort rt22m;
    PreparePort(rt22m);
    // The pause between the passes is line time like every other wait of the
    // exchange, so it runs on the port's clock.
    for (int i = 0; i < PauseSteps; ++i) {
        QCoreApplication::processEvents();
        rt22m.Clock().Sleep(std::chrono::milliseconds(100));
    }
    pass(rt22m, brtRt22m, [&](TSerialPort &p) {
        return Rt22mProtocol::IdentifyRt22m(p, ctx, Rt22mProtocol::kSearchStepTimeout) == 1;
    });
}
