#pragma once
// The print server (CUPS) as the program talks to it: a queue's state, a
// finished document handed over as one job, and where that job stands. A
// job is followed by its own number, so a job the server refused, dropped
// or gave up right after taking it is not taken for a printed one.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace PrintQueue {

struct TQueueState {
    bool ServerReached = false;
    bool Known = false;       // the server has a queue of that name
    bool Accepting = false;   // it takes new jobs
    bool Stopped = false;     // it holds its jobs until someone starts it again
    QString ServerError;      // why it was not reached, in the program's words
};

// Asks the server what the platform's printer object and its print dialog
// ask before anything is shown: the printers, the default one (else the
// first) and that one's description. Returns once the server has answered,
// whatever it said (a server that is not there answers at once): asked off
// the window's thread, it tells whether the platform's own questions that
// follow on the window's thread will be answered.
void AskPrinters();

// The queue's state now. `queue` is the printer's name as the print dialog
// gives it (an instance after "/" names the same queue).
TQueueState QueryQueue(const QString &queue);

// Hands the file at `path` (a PDF) to `queue` as one job named `title`,
// with the print options as name and value. The job's number, or 0 when the
// server did not take it (LastStatus() then says why).
using TJobOptions = std::vector<std::pair<QByteArray, QByteArray>>;
int SubmitFile(const QString &queue, const QString &path, const QString &title, const TJobOptions &options);

// Where one job stands, as the server tells it now.
struct TJobState {
    bool Known = false; // the server answered and knows the job
    int State = 0;
    QStringList Reasons; // the server's keywords ("job-canceled-by-user" …)
    QString HoldUntil;   // what a held job waits for ("indefinite", "auth-info-required", a time …)
};
TJobState QueryJob(int id);

// What a job's state means to one waiting to know whether it prints.
enum class TJobTurn {
    Unknown,  // no answer
    Waiting,  // pending: not yet taken by the printer
    Stopping, // processing, but the server is stopping it
    Printing, // the printer has it
    Held,     // kept by the server until someone releases it (an operator, a password, a time)
    Done,     // printed
    Failed,   // cancelled, aborted or stopped: it will not print as it is
};
TJobTurn Turn(const TJobState &job);
// Why a failed job did not print, in the program's words.
QString FailureReason(const TJobState &job);
// What a held job waits for and when it prints, in the program's words (a
// sentence of its own).
QString HoldReason(const TJobState &job);

// The answer to the last request this thread sent to the server (read
// right after SubmitFile, the answer to the job).
struct TStatus {
    int Code = 0;
    bool Failed() const;
    bool NotAccepting() const;
    bool NotFound() const;
    bool Forbidden() const;
    // Why the server failed the request, in the program's words.
    QString Cause() const;
};
TStatus LastStatus();

} // namespace PrintQueue
