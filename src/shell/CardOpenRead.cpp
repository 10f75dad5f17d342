#include "CardOpenRead.h"

#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardSummary.h"
#include "card/CardRecording.h"
#include "card/EcgCard.h"
#include "platform/SweepWait.h"
#include "platform/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TCardOpenRead::TCardOpenRead() = default;
TCardOpenRead::~TCardOpenRead() = default;

namespace CardOpenRead {

namespace {

const QByteArray kZipHead("PK\x03\x04", 4);

// The file's first bytes, or the errno that kept them: what the system
// says when the share is gone is told as such, not as a file of an unknown
// kind. Anything but a plain file (a folder, a pipe nobody writes to) reads
// as empty, and is not waited on.
int ReadHead(const QString &path, QByteArray &head)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISREG(st.st_mode)) {
        // Enough for every probe's first look; the share answers it as it
        // answers the card's own reads.
        head.resize(64 * 1024);
        ssize_t n;
        do
            n = ::read(fd, head.data(), size_t(head.size()));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            err = errno;
        head.resize(n < 0 ? 0 : qsizetype(n));
    }
    ::close(fd);
    return err;
}

} // namespace

QString ReadFailure(const QString &path)
{
    QByteArray head;
    const int err = ReadHead(path, head);
    return err == 0 ? QString() : SystemErrorText::ForErrno(err);
}

QString UnreadableText(const QString &path, const QString &cause)
{
    return QStringLiteral("Ошибка при открытии карты:\n") + cause + QStringLiteral("\n(") + path + QLatin1Char(')');
}

QString FindRecording(const QString &cardName)
{
    const QString raw = CardRecording::RawPath(cardName);
    return QFileInfo::exists(raw) ? raw : QString();
}

std::shared_ptr<TCardOpenRead> Read(const QString &path, bool archives, bool useRrn, const TWorkStop &stop,
                                    const QString &recordingBase)
{
    auto read = std::make_shared<TCardOpenRead>();
    auto unreadable = [&](const QString &cause) {
        read->Kind = TCardOpenRead::Unreadable;
        read->Cause = cause;
        read->Ecg.reset();
        read->Pres.reset();
        return read;
    };
    // A card the start's sweep (or another program's) is putting right is
    // read once it is done: half put right, its name may be empty, or a set
    // may hold new and old files together.
    if (!SweepWait::UntilSettled(path, [&stop] { return !stop.Stopped(); },
                                 [&stop, &path] { stop.Tell(SweepWait::WaitText(path)); }))
        return read;
    QByteArray head;
    if (const int err = ReadHead(path, head))
        return unreadable(SystemErrorText::ForErrno(err));
    if (stop.Stopped())
        return read;
    if (archives && head.startsWith(kZipHead)) {
        read->Kind = TCardOpenRead::Archive;
        return read;
    }
    // A probe or a load that failed because the file went away meanwhile
    // says so, rather than calling it another kind of file.
    auto readable = [&] {
        const QString cause = ReadFailure(path);
        if (!cause.isEmpty())
            unreadable(cause);
        return cause.isEmpty();
    };
    {
        auto card = std::make_unique<TEcgCard>();
        const int format = card->DetectCardFormat(path);
        if (stop.Stopped())
            return read;
        if (format == 1 || format == 2) {
            if (card->LoadCard(path, useRrn) != 0 && !readable())
                return read;
            // The recording is looked for here, where the card's folder may
            // be waited on, not by the window that shows it.
            if (card->IsLoaded() && !stop.Stopped())
                read->Recording = FindRecording(recordingBase.isEmpty() ? path : recordingBase);
            read->Kind = TCardOpenRead::EcgCard;
            read->Ecg = std::move(card);
            return read;
        }
    }
    if (stop.Stopped())
        return read;
    if (ReadPresCardSummary(path, nullptr)) {
        if (stop.Stopped())
            return read;
        auto card = std::make_unique<TPresCardDocument>();
        if (!card->LoadPresCard(path) && !readable())
            return read;
        read->Kind = TCardOpenRead::PresCard;
        read->Pres = std::move(card);
        return read;
    }
    if (readable())
        read->Kind = TCardOpenRead::Unknown;
    return read;
}

} // namespace CardOpenRead
