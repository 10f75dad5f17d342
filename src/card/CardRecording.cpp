#include "CardRecording.h"

#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace CardRecording {

namespace {

const char *const kExtensions[] = {".raw", ".wav"};

QString Sibling(const QString &cardFile, const char *extension)
{
    const QFileInfo info(cardFile);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(extension);
}

QString Lines(const QStringList &paths)
{
    QStringList shown;
    for (const QString &p : paths)
        shown << QDir::toNativeSeparators(p);
    return shown.join(QLatin1Char('\n'));
}

} // namespace

QString RawPath(const QString &cardFile) { return Sibling(cardFile, ".raw"); }

QString VoicePath(const QString &cardFile) { return Sibling(cardFile, ".wav"); }

QStringList Present(const QString &cardFile)
{
    QStringList present;
    for (const char *extension : kExtensions) {
        const QString path = Sibling(cardFile, extension);
        if (AtomicSave::EntryExists(path))
            present << path;
    }
    return present;
}

QString OverwriteQuestion(const QString &cardFile)
{
    QString text = CardSaveGuard::OverwriteQuestion(cardFile);
    const QStringList recording = Present(cardFile);
    if (!recording.isEmpty())
        text += QStringLiteral("\n\nФайлы полной ЭКГ этой карты тоже будут заменены:\n") + Lines(recording)
                + QStringLiteral("\n(прежняя запись будет сохранена под другим именем)");
    return text;
}

bool SetAside(const QString &cardFile, TSetAsideList &moved, QString &error)
{
    moved.clear();
    if (Present(cardFile).isEmpty())
        return true;
    // One name for the pair, so that the notes stay with their recording.
    const QString raw = FileIdentity::FreeSiblingName(
        RawPath(cardFile), QStringLiteral("прежняя запись"), [](const QString &candidate) {
            for (const char *extension : kExtensions)
                if (AtomicSave::EntryExists(Sibling(candidate, extension)))
                    return false;
            return true;
        });
    for (const char *extension : kExtensions) {
        const QString from = Sibling(cardFile, extension);
        if (!AtomicSave::EntryExists(from))
            continue;
        QString reason;
        const QString to = raw.isEmpty() ? QString() : Sibling(raw, extension);
        if (to.isEmpty() || !AtomicSave::MoveAside(from, to, &reason)) {
            const TSetAsideList stuck = PutBack(moved);
            moved.clear();
            error = QStringLiteral("Невозможно переименовать файл полной ЭКГ прежнего исследования:\n")
                    + QDir::toNativeSeparators(from);
            if (to.isEmpty())
                error += QStringLiteral("\nрядом с картой не нашлось свободного имени файла");
            else if (!reason.isEmpty())
                error += QLatin1Char('\n') + reason;
            if (!stuck.empty())
                error += QLatin1Char('\n') + KeptText(stuck);
            return false;
        }
        moved.push_back({from, to});
    }
    return true;
}

TSetAsideList PutBack(const TSetAsideList &moved)
{
    TSetAsideList stuck;
    for (const TSetAside &m : moved)
        if (!AtomicSave::MoveAside(m.To, m.From))
            stuck.push_back(m);
    return stuck;
}

QString KeptText(const TSetAsideList &moved)
{
    if (moved.empty())
        return QString();
    QStringList kept;
    for (const TSetAside &m : moved)
        kept << m.To;
    return QStringLiteral("Полная ЭКГ прежнего исследования сохранена под другим именем:\n") + Lines(kept);
}

} // namespace CardRecording
