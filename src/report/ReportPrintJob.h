#pragma once
// The outcome of one print run. Painting the last sheet only hands the
// document to the print server; whether the server took it is asked of the
// server itself, so a queue that refuses jobs, a server that is down or a
// job given up are told to the user instead of being taken for a print, and
// a job that waits in a stopped queue is told as waiting. A run to a file is
// written as any save is: into a temporary file beside the target, every
// write checked, then renamed into place.
#include <QString>

class QPrinter;
class QWidget;

namespace PrintQueue {
struct TQueueState;
}

namespace Report {

class TPreparedPages;

class TPrintJobCheck {
public:
    // Reads the printer as the print dialog left it.
    explicit TPrintJobCheck(const QPrinter &printer);

    // The run goes to a file, not to a print server.
    bool ToFile() const { return File; }
    // Before painting: why no job can go now (no server, no such queue, a
    // queue that refuses jobs); empty when it may.
    QString CannotStart();
    // Right after the painter ended (`painted`: it began and ended well): why
    // the report was not printed; empty when the job is in the queue.
    QString Failure(const QPrinter &printer, bool painted);
    // After a run the queue took: what the user must know of a job that
    // waits (a stopped printer); empty when it prints now.
    QString Waiting() const { return WaitingText; }

private:
    QString QueueFailure(const PrintQueue::TQueueState &state) const;

    bool File = false;
    QString Queue; // empty for a run to a file
    QString WaitingText;
    int JobBefore = 0;
};

// Writes sheets from..to (0-based, inclusive) as a PDF into the file the
// print dialog chose, with the printer's page layout and resolution: whole,
// or not at all (an older file there is left as it was). Returns why it was
// not written; empty when it was.
QString PrintToFile(const QPrinter &printer, const TPreparedPages &pages, int from, int to);

// The error box of a run that printed nothing.
void ShowPrintFailure(QWidget *owner, const QString &cause);
// The box of a job the queue holds until its printer is started.
void ShowPrintWaiting(QWidget *owner, const QString &text);

} // namespace Report
