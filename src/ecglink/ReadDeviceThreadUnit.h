#pragma once
// The recorder read-out on a worker thread: the recorder's memory over COM
// (memory monitor) or USB (command set) into a 2 MB image and then the eight
// streams, or the recorder's files in numbered blocks over Bluetooth. A
// small state machine (connect, start, read, finish, disconnect) takes one
// step per 10 ms turn and looks for a terminate request after each; finish
// and disconnect still run after one. The wait dialog polls the status text
// (under its own lock) and the counters; result, error text and streams are
// read only after the thread has ended.
#include "BthStack.h"
#include "LinkClock.h"
#include "RecorderWorkerUnit.h"
#include "card/RecorderDirectory.h"
#include "card/RecorderStreams.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class TComVornDevice;
class TFtdiDevice;
class TBthLink;

namespace ReadDevice {
constexpr int ImageSize = 0x200000;
constexpr int ComPiece = 2048;
constexpr int UsbPiece = 4096;
constexpr int BthBlocks = 1440;
constexpr int BthTableOffset = 20;
constexpr int BthTableSize = 64;
constexpr int BthPieceLimit = 0x8000;
constexpr int FrnPages = 6;

// Pieces a read of the directory's areas takes: per area and 32 KB window,
// in pieces of at most `piece` bytes.
qint64 PieceCount(const TRecorderDirectory &dir, int piece);
// The start checks of a read-out: a heart-rate area, something to read, the
// recorders' seven-entry rule, and every area inside the image.
bool DirectoryAcceptable(const TRecorderDirectory &dir, int piece);

// One Bluetooth block's payload appended to the streams. False when a file
// piece lies outside the payload, with what is wrong in `errorText` when
// given. `measurementId` is taken from block 0.
bool StoreBthBlock(const QByteArray &payload, uint32_t block, TRecorderStreams &streams, uint32_t &measurementId,
                   QString *errorText = nullptr);
} // namespace ReadDevice

class TReadDeviceThread : public TRecorderWorker
{
    Q_OBJECT
public:
    // Made suspended: fill the fields, then start().
    explicit TReadDeviceThread(TLinkClock &clock = SystemLinkClock());
    ~TReadDeviceThread() override;



    // 0 while running, 1 success, 2 error.
    std::atomic<int> Result{0};
    std::atomic<int> State{0};

    int UsbDeviceIndex = 0;

    uint32_t MeasurementId = 0;
    std::atomic<int> Total{1};
    std::atomic<int> Done{0};
    TRecorderStreams Streams;

protected:
    void run() override; // Execute

private:
    enum TVerdict { Pending, Succeeded, Failed };
    void RunMachine();
    void Step(const char *text);
    bool Connect();
    bool StartRead();
    TVerdict ReadData();
    void Finish();
    void Disconnect();
    bool ComConnect();
    bool ComStartRead();
    TVerdict ComUsbReadData();
    bool UsbStartRead();
    bool ReadDirectory(int piece, const std::function<bool(uint16_t, uint8_t *, uint16_t)> &read);
    bool BthConnect();
    bool BthStartRead();
    TVerdict BthReadData();
    bool Fail(const QString &text = QString());
    void Turn();

    TRecorderDirectory m_directory;
    QByteArray m_image;
    std::unique_ptr<TBthStack> m_bthStack;
    std::unique_ptr<TBthLink> m_bthLink;
    int m_bthRetries = 0;
};
