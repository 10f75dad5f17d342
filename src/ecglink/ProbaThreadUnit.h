#pragma once
// The worker of one live test: connects to the recorder over COM, USB or
// Bluetooth, makes it stream, moves every received byte into the window's
// live-test buffer and stops and disconnects when the stream falls silent
// (4 s after the last byte) or when it is asked to end. It does not decode:
// the window drains the buffer on its monitor timer.
//
// One step per 10 ms turn (connect, start, receive, stop, disconnect); a
// terminate request still runs stop and disconnect. The wait dialog polls the
// state, the terminated flag and the status text; error text, stream variant
// and configuration are read only after the wait.
#include "BthLinkUnit.h"
#include "BthStack.h"
#include "LinkClock.h"
#include "RecorderWorkerUnit.h"

#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TComVornDevice;
class TFifo;
class TFtdiDevice;

class TProbaThread : public TRecorderWorker
{
    Q_OBJECT
public:
    enum TState { stIdle, stConnect, stStart, stReceive, stStop, stDisconnect, stDone };
    enum TVariant { svNone, svOlder, svFramed };

    // Made suspended: fill the inputs, then start().
    explicit TProbaThread(bool createSuspended = true, TLinkClock &clock = SystemLinkClock());
    ~TProbaThread() override;


    // Published after the stream variant and the configuration.
    int State() const { return m_state.load(std::memory_order_acquire); }

    int UsbDeviceNumber = 0;
    TFifo *ProbaDataFifo = nullptr;

    int StreamVariant = svNone;
    // Accelerometer offsets X, Y, Z from the recorder's configuration reply.
    std::array<int16_t, 3> Configuration{0, 0, 0};

protected:
    void run() override; // Execute

private:
    void SetState(int state) { m_state.store(state, std::memory_order_release); }
    void RunMachine();
    void Step(const char *text);
    bool Connect();
    bool Start();
    bool Receive();
    void Stop();
    void Disconnect();
    void Turn();
    void RestartDeadline();
    // The stream started: an empty FIFO, the status line and a fresh deadline.
    bool BeginReceiving();
    bool MoveBytes(const uint8_t *data, int count);

    bool ComConnect();
    bool ComStart();
    bool UsbStart();
    bool ComUsbReceive();
    bool BthConnect();
    // Runs `take` once a turn until it answers; false when asked to end
    // first (the link is closed then).
    bool AwaitTake(const std::function<TBthTake()> &take, TBthTake &result);
    bool BthRequestConfiguration();
    bool BthStartStream(uint8_t command);
    bool BthReceiveOlder();

    std::atomic<int> m_state{stIdle};
    int64_t m_deadline = 0;
    std::unique_ptr<TBthStack> m_bthStack;
    std::unique_ptr<TBthLink> m_bthLink;
    int m_pollStep = 0;
    int m_pollFailures = 0;
};
