#pragma once
// What every recorder exchange shares: the open-and-configure sequence of a
// recorder port, and the polling turn (pump the GUI's messages, stop on
// cancel, one step, 5 ms pause) with its waits for queued bytes.
#include "platform/SerialPort.h"

#include <QString>
#include <chrono>
#include <functional>

struct TBpPollContext {
    // The dialog's cancel flag; none means the exchange cannot be cancelled.
    const bool *Cancelled = nullptr;
    // Pumps the application's messages; none means QCoreApplication's queue.
    std::function<void()> ProcessMessages;

    // Start of a turn: pumps messages; false when the user cancelled.
    bool BeginTurn() const;
    bool IsCancelled() const { return Cancelled && *Cancelled; }
};

// Prepares a recorder port: open "COM" + number, 115,200 8N1, the recorder
// time-outs, the given input queue, purge. 1 when ready; 0 with the step's
// message (the port named with its device path) in `message` and the port
// closed.
int OpenRecorderPort(TSerialPort &port, const QString &portName, uint32_t inputQueue, QString &message);
QString RecorderPortName(int portNumber);

namespace BpPoll {

enum class Wait { Ready, Pending, Failed };

// Asks the port whether `count` bytes are queued.
Wait QueuedAtLeast(TSerialPort &port, int count);
// The number of queued bytes; -1 when the query failed.
int Queued(TSerialPort &port);
// Read or write of exactly `count` bytes: result 0 and every byte moved.
bool ReadExactly(TSerialPort &port, void *buffer, int count);
bool WriteExactly(TSerialPort &port, const void *buffer, int count);
// The polling pause at the end of a turn.
void EndTurn(TSerialPort &port);

inline TPortClock::time_point Deadline(TSerialPort &port, std::chrono::milliseconds span)
{
    return port.Clock().Now() + span;
}
inline bool Passed(TSerialPort &port, TPortClock::time_point deadline)
{
    return port.Clock().Now() >= deadline;
}

} // namespace BpPoll
