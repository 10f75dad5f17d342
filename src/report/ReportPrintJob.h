#pragma once
// One print run. The sheets are painted as a PDF, one sheet at a time
// between the owner window's events, and written by a thread of the run's,
// under a progress window whose "Прервать" ends the run with nothing left
// behind. A run to a file is written as any save is: into a temporary file
// beside the target, every write checked (a full disk ends the run within a
// sheet or two of the one that filled it), then renamed into place. A run
// to a queue writes the document into a
// private temporary file and hands it to the print server whole, so a run
// stopped part-way leaves no job; the job is then followed until the server
// has settled it (printed, given up) or for a while at most, so a queue that
// refuses it, a server that is down, a job given up or held for a password
// after it was taken, or one that waits are told to the user as the server
// last told them instead of being taken for a print.
#include "platform/PrintQueue.h"

#include <QString>

class QPrinter;
class QWidget;

namespace Report {

class TPreparedPages;

class TPrintJobCheck {
public:
    // Reads the printer as the print dialog left it.
    explicit TPrintJobCheck(const QPrinter &printer);

    // The run goes to a file, not to a print server.
    bool ToFile() const { return File; }
    QString QueueName() const { return Queue; }

    // The questions to the server go off the window's thread: each is a
    // function of plain values the caller runs there, and its answer is
    // judged here, on the window's.

    // The server did not answer in the time it was given.
    static QString ServerSilent();

    // Before painting: why no job can go now (no server, no such queue, a
    // queue that refuses jobs) by the queue's state; empty when it may.
    QString CannotStart(const PrintQueue::TQueueState &state) const;

    // The document written at `path` as one job with the dialog's settings,
    // read from the printer here; Submit hands it to the queue.
    struct TJob {
        QString Queue;
        QString Path;
        QString Title;
        PrintQueue::TJobOptions Options;
    };
    TJob Job(const QPrinter &printer, const QString &path) const;
    struct TSubmitted {
        int JobId = 0;
        PrintQueue::TStatus Status;
        PrintQueue::TQueueState Queue; // asked only when the server refused the job
    };
    static TSubmitted Submit(const TJob &job);
    // Why the server did not take the job, empty when it did.
    QString Submitted(const TSubmitted &submitted);

    // Where the submitted job stands now, and, for a job that waits, whether
    // its queue is stopped.
    struct TAnswer {
        PrintQueue::TJobState Job;
        bool QueueStopped = false;
    };
    static TAnswer Ask(const QString &queue, int jobId);
    int JobId() const { return Id; }

    enum class TFollow { Again, Printed, Waiting, Failed };
    // Judges an answer (null: the server gave none in time). Again: ask
    // later; `last` says there is no later, and the job is judged as the
    // server last told it. Failed: Failure() says why; Waiting (queued,
    // held, still printing): Waiting() says what the user must know.
    TFollow Follow(const TAnswer *answer, bool last);
    QString Failure() const { return FailureText; }
    QString Waiting() const { return WaitingText; }

private:
    QString QueueFailure(const PrintQueue::TQueueState &state) const;

    bool File = false;
    QString Queue; // empty for a run to a file
    int Id = 0;
    PrintQueue::TJobState LastState; // as the server last told it
    QString FailureText;
    QString WaitingText;
};

// The error box of a run that printed nothing.
void ShowPrintFailure(QWidget *owner, const QString &cause);
// The box of a job the queue holds for later.
void ShowPrintWaiting(QWidget *owner, const QString &text);

} // namespace Report
