#pragma once
// The outcome of one print run. Painting the last sheet only hands the
// document to the print server; whether the server took it is asked of the
// server itself, so a queue that refuses jobs, a stopped queue, a server that
// is down or a job given up are told to the user instead of being taken for
// a print. A run to a file is judged by the file.
#include <QString>

class QPrinter;
class QWidget;

namespace PrintQueue {
struct TQueueState;
}

namespace Report {

class TPrintJobCheck {
public:
    // Reads the printer as the print dialog left it.
    explicit TPrintJobCheck(const QPrinter &printer);

    // Before painting: why no job can go now (no server, no such queue, a
    // queue that refuses jobs); empty when it may.
    QString CannotStart();
    // Right after the painter ended (`painted`: it began and ended well): why
    // the report was not printed; empty when the job is in the queue.
    QString Failure(const QPrinter &printer, bool painted);

private:
    QString QueueFailure(const PrintQueue::TQueueState &state) const;

    QString Queue;    // empty for a run to a file
    QString FileName; // the run's file, when it goes to one
    int JobBefore = 0;
};

// The error box of a run that printed nothing.
void ShowPrintFailure(QWidget *owner, const QString &cause);

} // namespace Report
