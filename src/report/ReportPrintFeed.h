#pragma once
// Inside the report folder: the document of a print run, written by a thread
// of its own while the window paints the sheets, so a share (or a disk) that
// stops taking writes holds that thread only. The pieces go, in order, into
// a temporary file beside the target (the atomic save's); once every piece is
// written after Close, the file is put in place, unless the feed was stopped
// first. A feed stopped or destroyed before its file is placed leaves
// nothing: its thread removes what it wrote as soon as the write it may be
// waiting on ends. Every look at the folder, the file's creation included,
// is made on that thread.
#include "Common/OffWindowWork.h"
#include "platform/PeerThread.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Report {

class TDocumentFeed {
public:
    // What the writing thread tells, in order, on the thread `post` hands
    // it to.
    struct TNews {
        // Ended comes last, whatever came before, once the thread has
        // ended: what it wrote and did not place is gone by then.
        enum TKind { Progress, Placing, Placed, Failed, Ended } Kind = Progress;
        qint64 Written = 0; // bytes in the file so far
        QString Failure;    // why it was not written, in the program's words
    };
    using TTold = std::function<void(const TNews &news)>;

    TDocumentFeed(const QString &path, const TPeerThread::TPost &post, TTold told);
    // Stops the feed (see Stop).
    ~TDocumentFeed();
    TDocumentFeed(const TDocumentFeed &) = delete;
    TDocumentFeed &operator=(const TDocumentFeed &) = delete;

    void Add(QByteArray piece);
    // No more pieces: the file is placed once they are written.
    void Close();
    // Nothing is written or placed any more: true, unless the placing has
    // begun (false; the feed then ends as placed or failed).
    bool Stop();

    // Pieces handed over and not yet written (the one being written
    // included), as the writing thread has them now, not as its news has
    // told so far.
    int Unwritten() const;
    // Why a write failed, as soon as it has; empty until then.
    QString Failure() const;

    // What the feed and its thread share.
    struct TState;

private:
    std::shared_ptr<TState> State;
};

} // namespace Report
