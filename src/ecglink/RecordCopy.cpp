#include "RecordCopy.h"

#include "Common/AtomicSave.h"
#include "platform/OwnFiles.h"
#include "platform/SequentialReads.h"
#include "platform/SystemErrorText.h"

#include <QFile>
#include <cerrno>
#include <algorithm>
#include <memory>
#include <vector>

namespace RecordCopy {

namespace {

constexpr int kKeptHead = 15;

// The step's own text, then why the system refused, on a line of its own.
QString WithCause(const QString &text, const QString &cause)
{
    return cause.isEmpty() ? text : text + QLatin1Char('\n') + cause;
}

// One file of the copy: what it reported once its producer ran.
struct TCopyState
{
    TCopyState(QString caption, QString source, QString destination)
        : Caption(std::move(caption)), Source(std::move(source)), Destination(std::move(destination))
    {
    }
    QString Caption, Source, Destination;
    bool Started = false;
    int Result = 0;
    QString ErrorText;
};

int CopyChunks(QFile &source, const AtomicSave::TWriteFunction &write, const THooks &hooks, QByteArray &buffer,
               TCopyState &s)
{
    const qint64 total = source.size();
    qint64 remaining = total;
    qint64 copied = 0;
    for (;;) {
        if (remaining == 0)
            return 0;
        if (hooks.Cancelled && hooks.Cancelled())
            return 2;
        if (hooks.Progress)
            hooks.Progress(int(copied * 100 / total));
        const qint64 chunk = std::min(remaining, ChunkSize);
        remaining -= chunk;
        copied += chunk;
        if (source.read(buffer.data(), chunk) != chunk) {
            s.ErrorText = WithCause(QStringLiteral("Сбой при чтении данных из файла: \n") + s.Source,
                                    SystemErrorText::ForFile(source));
            return 1;
        }
        if (!write(buffer.constData(), chunk)) {
            // The write leaves its errno: a full disk is told as one.
            const int err = errno;
            s.ErrorText = WithCause(QStringLiteral("Сбой при записи данных в файл: \n") + s.Destination,
                                    SystemErrorText::ForErrno(err));
            return 1;
        }
    }
}

AtomicSave::TProducer Producer(TCopyState &s, const THooks &hooks, QByteArray &buffer)
{
    return [&s, &hooks, &buffer](const AtomicSave::TWriteFunction &write, QString &) {
        s.Started = true;
        if (hooks.Started)
            hooks.Started(s.Caption, s.Source, s.Destination);
        QFile source(s.Source);
        if (!source.open(QIODevice::ReadOnly)) {
            s.Result = 1;
            s.ErrorText = WithCause(QStringLiteral("Ошибка при открытии файла: \n") + s.Source,
                                    SystemErrorText::ForFile(source));
            return false;
        }
        // The recording is read through once: the system reads ahead for it,
        // which a memory card reader or a share needs to give its speed.
        SequentialReads::ReadingThrough(source.handle());
        s.Result = CopyChunks(source, write, hooks, buffer, s);
        return s.Result == 0;
    };
}

} // namespace

TResult CopyRecord(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                   const QString &voiceDestination, const THooks &hooks, QByteArray &buffer)
{
    if (buffer.size() < ChunkSize)
        buffer.resize(ChunkSize);
    std::vector<std::unique_ptr<TCopyState>> states;
    states.push_back(std::make_unique<TCopyState>(QStringLiteral("Копирование файла полной записи"), rawSource, rawDestination));
    if (!voiceSource.isEmpty())
        states.push_back(std::make_unique<TCopyState>(QStringLiteral("Копирование файла голосовых заметок"), voiceSource,
                                                    voiceDestination));
    AtomicSave::TStreamSet set;
    for (auto &s : states)
        set.emplace_back(s->Destination, Producer(*s, hooks, buffer));

    TResult r;
    QString failedPath, cause;
    // The copies take the place of what stands at their names beside the
    // card; a link there does not lead them into another folder.
    bool refused = false;
    const auto placing = [&hooks, &refused] {
        refused = hooks.Placing && !hooks.Placing();
        return !refused;
    };
    // A start after a kill here tells that the recording was not copied.
    const OwnFiles::TSaveScope copying(OwnFiles::MemoryCopy);
    if (AtomicSave::WriteStreams(set, &failedPath, &cause, AtomicSave::TLinks::ReplaceEntry, placing))
        return r;
    if (refused) {
        r.Result = 2;
        return r;
    }
    for (const auto &s : states) {
        if (s->Result != 0) {
            r.Result = s->Result;
            r.ErrorText = s->ErrorText;
            return r;
        }
    }
    // The producers all succeeded: the folder refused the file itself
    // (creating it, or putting it in place).
    r.Result = 1;
    for (const auto &s : states)
        if (s->Destination == failedPath && !s->Started) {
            r.ErrorText = WithCause(QStringLiteral("Ошибка при создании файла: \n") + s->Destination, cause);
            return r;
        }
    r.ErrorText = WithCause(QStringLiteral("Сбой при записи данных в файл: \n")
                                + (failedPath.isEmpty() ? rawDestination : failedPath),
                            cause);
    return r;
}

QString ShortenPath(const QString &path, const std::function<int(const QString &)> &width, int maxWidth)
{
    QString text = path;
    bool cut = false;
    while (text.size() > kKeptHead && width(text) > maxWidth) {
        text.remove(kKeptHead, 1);
        cut = true;
    }
    if (cut)
        text.insert(kKeptHead, QStringLiteral("..."));
    return text;
}

} // namespace RecordCopy
