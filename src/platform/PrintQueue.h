#pragma once
// What the print server (CUPS) says of one queue and of this user's jobs on
// it. The platform's print engine hands a finished document to the server and
// keeps the answer to itself; these calls ask the server afterwards, so a job
// it refused or dropped is not taken for a printed one.
#include <QString>

namespace PrintQueue {

struct TQueueState {
    bool ServerReached = false;
    bool Known = false;       // the server has a queue of that name
    bool Accepting = false;   // it takes new jobs
    bool Stopped = false;     // it holds its jobs until someone starts it again
    QString ServerError;      // why it was not reached, in the program's words
};

// The queue's state now. `queue` is the printer's name as the print dialog
// gives it (an instance after "/" names the same queue).
TQueueState QueryQueue(const QString &queue);

struct TJob {
    int Id = 0; // 0: none
    int State = 0;
    // The server gave the job up (cancelled or aborted) before it printed.
    bool Failed() const;
};

// This user's newest job on `queue` (pending, printing or finished).
TJob NewestJob(const QString &queue);

// The answer to the last request this thread sent to the server. The
// platform's engine sends its job on the thread that ends the painting, so
// read right after that the answer is the job's.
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
