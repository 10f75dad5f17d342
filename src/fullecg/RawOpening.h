#pragma once
// Opening a raw recording (load and preparing the view) on another thread,
// into a recording of its own, so that the window keeps answering while the
// file is read, however slow the file answers, and the user can give the
// open up. Whoever waits for it hears of its progress and its end on the
// thread of a receiver object, and takes the recording over whole: its
// plain descriptor included, which belongs to no thread. Given up, the open
// ends by itself at its next look at the flag and drops what it read; given
// up while a read of its pass is stalled, what it read and its decoding
// threads go at once, and only the thread in the read stays until the read
// returns. Nobody waits for it, neither the next open nor the program's exit. Opens given up one after another on a
// share that never answers leave no more threads behind than there are
// files that do not answer, and an open of any other file starts at once.
// Every read of the file, the first look at its id included, is the
// thread's.
#include "RawUnit.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

class TRawOpening
{
public:
    enum class TStage { Loading, Preparing };
    struct THooks
    {
        // How far the current stage has got (done out of total).
        std::function<void(TStage stage, int64_t done, int64_t total)> Progress;
        // The open has ended, loaded or not.
        std::function<void()> Finished;
    };

    // Starts opening `fileName` as `like` would load it (its reads and its
    // limits). The hooks run on `receiver`'s thread, through its event loop.
    // With `recordingId`, a file that begins as a recording of another id is
    // refused before it is read any further.
    TRawOpening(const QString &fileName, const TRawData &like, QObject *receiver, THooks hooks,
                std::optional<uint32_t> recordingId = std::nullopt);
    // Gives the open up when it has not been taken: nothing is heard of it afterwards.
    ~TRawOpening();
    TRawOpening(const TRawOpening &) = delete;
    TRawOpening &operator=(const TRawOpening &) = delete;

    // Asks the thread to stop; nothing is heard of the open afterwards.
    void Cancel();
    // Once Finished has been heard: the open's result (0 loaded and prepared,
    // 1 failed, 2 refused as a recording of another id) and its recording,
    // which goes to `into` (on failure with only the error text); `failure`
    // is the text to tell, empty when loaded or refused.
    int32_t TakeResult(TRawData &into, QString &failure);
    // After a refusal: the id of the recording the file holds.
    std::optional<uint32_t> OtherRecording() const;

    // What the open and its thread share (inside the opening).
    struct TShared;

private:
    std::shared_ptr<TShared> Shared;
};
