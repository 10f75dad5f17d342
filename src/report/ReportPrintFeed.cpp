#include "ReportPrintFeed.h"

#include "Common/AtomicSave.h"
#include "Common/OffWindowWork.h"
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Report {

struct TDocumentFeed::TState {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<QByteArray> Pieces;
    bool Writing = false; // a piece taken from Pieces is being written
    QString Failure;
    bool Closed = false;
    TWorkStop Stop;
};

namespace {

using TNews = TDocumentFeed::TNews;

// The writing thread. Its writer, and with it the temporary file, lives and
// goes here (a removal waits on the share as a write does), before the run
// hears that the feed ended: what the run is told of is already so.
void Write(const std::shared_ptr<TDocumentFeed::TState> &state, const QString &path,
           const std::function<void(const TNews &)> &tell)
{
    auto writer = std::make_unique<AtomicSave::TPieceWriter>(path);
    QString error;
    if (!writer->Open(&error)) {
        writer.reset();
        tell({TNews::Failed, 0, error});
        return;
    }
    qint64 written = 0;
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> g(state->Lock);
            state->Changed.wait(g, [&] { return state->Stop.Stopped() || !state->Pieces.empty() || state->Closed; });
            if (state->Stop.Stopped())
                return;
            if (!state->Pieces.empty()) {
                piece = std::move(state->Pieces.front());
                state->Pieces.pop_front();
                state->Writing = true;
            }
        }
        if (piece.isEmpty())
            break;
        errno = 0;
        const bool wrote = writer->Write(piece.constData(), piece.size());
        const int err = errno != 0 ? errno : EIO;
        {
            // The painting looks here before each sheet: a failure is known
            // to it from now, whenever the news below reaches it.
            const std::lock_guard<std::mutex> g(state->Lock);
            state->Writing = false;
            if (!wrote)
                state->Failure = SystemErrorText::ForErrno(err);
        }
        if (!wrote) {
            writer.reset();
            tell({TNews::Failed, written, SystemErrorText::ForErrno(err)});
            return;
        }
        written += piece.size();
        tell({TNews::Progress, written, {}});
    }
    if (!state->Stop.BeginPlacing())
        return;
    tell({TNews::Placing, written, {}});
    const bool placed = writer->Commit(&error);
    writer.reset();
    tell(placed ? TNews{TNews::Placed, written, {}} : TNews{TNews::Failed, written, error});
}

} // namespace

TDocumentFeed::TDocumentFeed(const QString &path, const TPeerThread::TPost &post, TTold told)
    : State(std::make_shared<TState>())
{
    // The news goes to `told` alone: the feed may be gone by the time it
    // comes.
    auto tell = [post, told = std::move(told)](const TNews &news) { post([told, news] { told(news); }); };
    std::thread([state = State, path, tell] {
        Write(state, path, tell);
        // A temporary file a share that went away kept goes as soon as it
        // answers again, while the program runs on.
        OffWindowWork::RemoveLeftTemporaries();
        tell({TNews::Ended, 0, {}});
    }).detach();
}

TDocumentFeed::~TDocumentFeed()
{
    Stop();
}

void TDocumentFeed::Add(QByteArray piece)
{
    if (piece.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> g(State->Lock);
        State->Pieces.push_back(std::move(piece));
    }
    State->Changed.notify_all();
}

void TDocumentFeed::Close()
{
    {
        const std::lock_guard<std::mutex> g(State->Lock);
        State->Closed = true;
    }
    State->Changed.notify_all();
}

int TDocumentFeed::Unwritten() const
{
    const std::lock_guard<std::mutex> g(State->Lock);
    return int(State->Pieces.size()) + (State->Writing ? 1 : 0);
}

QString TDocumentFeed::Failure() const
{
    const std::lock_guard<std::mutex> g(State->Lock);
    return State->Failure;
}

bool TDocumentFeed::Stop()
{
    const bool stopped = State->Stop.Stop();
    {
        // Taken so that the thread, between its look and its wait, cannot
        // miss the news.
        const std::lock_guard<std::mutex> g(State->Lock);
    }
    State->Changed.notify_all();
    return stopped;
}

} // namespace Report
