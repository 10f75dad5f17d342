/*
 * Opens and sets up a recorder's serial port and supplies the small steps for polling it.
 * BeginTurn keeps events flowing and reports cancellation, the queue checks tell whether enough
 * bytes have arrived, the exact transfers move them, and EndTurn sleeps 5 ms so that waiting does
 * not keep the processor busy.
 */
#include "BpLinkPolling.h"
#include "BpRecorderWire.h"

#include <QCoreApplication>

// Events are handled first, since one of them may cancel the operation, and the answer then
// reflects it.
bool TBpPollContext::BeginTurn() const
{
    if (ProcessMessages)
        ProcessMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return !IsCancelled();
}

QString RecorderPortName(int portNumber)
{
    return QStringLiteral("COM") + QString::number(portNumber);
}

// Returns 1 with the port configured and message empty, or 0 with the port closed and message
// filled.
int OpenRecorderPort(TSerialPort &port, const QString &portName, uint32_t inputQueue, QString &message)
{
    message.clear();
    auto fail = [&](const QString &text) {
        port.Close();
        message = text + SerialPortNames::PortCaption(portName, port.DevicePath());
        return 0;
    };
    if (port.Open(portName) != 0) {
        // Read before fail() closes the port, so that it still describes the failed open.
        const QString cause = TSerialPort::OpenFailureCause(port.LastError());
        fail(QStringLiteral("Ошибка при открытии порта "));
        if (!cause.isEmpty())
            message += QStringLiteral(": ") + cause;
        return 0;
    }
    if (port.SetParams(BpWire::kBaudRate, 8, NOPARITY, ONESTOPBIT) != 0)
        return fail(QStringLiteral("Ошибка при настройке параметров порта "));
    if (port.SetTimeouts(BpWire::kReadIntervalMs, BpWire::kReadMultiplierMs, BpWire::kReadConstantMs,
                         BpWire::kWriteMultiplierMs, BpWire::kWriteConstantMs) != 0)
        return fail(QStringLiteral("Ошибка при настройке таймаута порта "));
    if (port.SetBuffers(inputQueue, BpWire::kOutputQueue) != 0)
        return fail(QStringLiteral("Ошибка при настройке буфера порта "));
    if (port.Purge(true, true) != 0)
        return fail(QStringLiteral("Ошибка при очистке порта "));
    return 1;
}

namespace BpPoll {

int Queued(TSerialPort &port)
{
    uint32_t errors = 0;
    TComStat stat;
    if (port.GetQueueStatus(errors, stat) != 0)
        return -1;
    // Capped so that the cast cannot turn negative and be mistaken for the -1 of a failed query.
    return int(std::min<uint32_t>(stat.cbInQue, 0x7FFFFFFF));
}

Wait QueuedAtLeast(TSerialPort &port, int count)
{
    const int queued = Queued(port);
    if (queued < 0)
        return Wait::Failed;
    return queued >= count ? Wait::Ready : Wait::Pending;
}

// A short read counts as failure even when Read itself reports no error.
bool ReadExactly(TSerialPort &port, void *buffer, int count)
{
    int moved = 0;
    return port.Read(buffer, count, moved) == 0 && moved == count;
}

bool WriteExactly(TSerialPort &port, const void *buffer, int count)
{
    int moved = 0;
    return port.Write(buffer, count, moved) == 0 && moved == count;
}

void EndTurn(TSerialPort &port)
{
    port.Clock().Sleep(std::chrono::milliseconds(5));
}

} // namespace BpPoll
