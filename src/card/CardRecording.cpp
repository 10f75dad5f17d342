/*
 * Finds, names and moves the files that lie beside a card and words the messages about them.
 * Sibling derives a file name from the card's, and the queries and SetAside walk the same
 * extension list, so the files are handled as a pair. A writer calls SetAside before its card
 * takes the name, keeps the list it fills, and hands that list to PutBack if the card does not end
 * up there. No state is held between calls: the list is the only record of what was moved.
 */
#include "CardRecording.h"

#include "EcgCard.h"
#include "XmlCardFile.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "platform/FileNameFit.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace CardRecording {

namespace {

const char *const kExtensions[] = {".raw", ".wav"};

QString Sibling(const QString &cardFile, const char *extension)
{
    // Only the last suffix is dropped, so "a.b.vorn" gives "a.b.raw"; two cards that differ only
    // in their last suffix share one recording name.
    const QFileInfo info(cardFile);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(extension);
}

// The longest suffix of a file of the recording, in bytes.
qsizetype LongestSuffix()
{
    qsizetype longest = 0;
    for (const char *extension : kExtensions)
        longest = std::max<qsizetype>(longest, qsizetype(qstrlen(extension)));
    return longest;
}

} // namespace

QString Lines(const QStringList &paths)
{
    QStringList shown;
    for (const QString &p : paths)
        shown << QDir::toNativeSeparators(p);
    return shown.join(QLatin1Char('\n'));
}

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
    return CardRecording::OverwriteQuestion(cardFile, CardSaveGuard::OpenCardStates());
}

QString OverwriteQuestion(const QString &cardFile, const std::vector<CardSaveGuard::TOpenCardState> &open)
{
    QString text = CardSaveGuard::OverwriteQuestion(cardFile, open);
    const QStringList recording = Present(cardFile);
    if (!recording.isEmpty())
        text += QStringLiteral("\n\nФайлы полной ЭКГ прежнего исследования будут сохранены под другим именем:\n")
                + Lines(recording);
    return text;
}

QString BlockedText(const QString &cardFile)
{
    for (const QString &path : Present(cardFile)) {
        if (AtomicSave::ReplaceableEntry(path))
            continue;
        // What the save's own check says of it: a folder, a pipe, a device.
        QString reason;
        // The result is not used, only the reason; if none is written, the message ends with the
        // path.
        AtomicSave::CanWrite(path, &reason, AtomicSave::TLinks::ReplaceEntry);
        return QStringLiteral("Карта не создана:\n") + QDir::toNativeSeparators(cardFile)
               + QStringLiteral("\nНа месте файла полной ЭКГ этой карты находится не файл:\n")
               + QDir::toNativeSeparators(path) + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
    }
    return QString();
}

bool SetAside(const QString &cardFile, TSetAsideList &moved, QString &error)
{
    // Cleared here and again after a failed move, so on a false return the list is empty and the
    // caller has nothing to put back.
    moved.clear();
    if (Present(cardFile).isEmpty())
        return true;
    // Only files are set aside: a folder, a pipe or a device there is no
    // earlier recording, and the card is not made beside it.
    if (const QString blocked = BlockedText(cardFile); !blocked.isEmpty()) {
        error = blocked;
        return false;
    }
    // One name for the pair, so that the notes stay with their recording.
    int nameError = 0;
    // The search runs on the .raw name, but a candidate counts as free only if neither extension
    // is taken: a lone "x.wav" rules out "x.raw" too.
    const QString raw = FileNameFit::FreeSiblingName(
        RawPath(cardFile), QStringLiteral("прежняя запись"), [](const QString &candidate) {
            for (const char *extension : kExtensions)
                if (AtomicSave::EntryExists(Sibling(candidate, extension)))
                    return false;
            return true;
        }, &nameError, LongestSuffix());
    for (const char *extension : kExtensions) {
        const QString from = Sibling(cardFile, extension);
        if (!AtomicSave::EntryExists(from))
            continue;
        QString reason;
        // Swapping the suffix of the one name found gives both targets. An empty name means the
        // search failed, and the first file present then ends the call.
        const QString to = raw.isEmpty() ? QString() : Sibling(raw, extension);
        if (to.isEmpty() || !AtomicSave::MoveAside(from, to, &reason)) {
            // What could not go back stays under its new name. The list is cleared next, so the
            // error text is the only place that tells the user where those files lie.
            const TSetAsideList stuck = PutBack(moved);
            moved.clear();
            error = QStringLiteral("Невозможно переименовать файл полной ЭКГ прежнего исследования:\n")
                    + QDir::toNativeSeparators(from);
            if (to.isEmpty())
                error += QLatin1Char('\n') + (nameError ? SystemErrorText::ForErrno(nameError)
                                                         : QStringLiteral("рядом с картой не нашлось свободного имени файла"));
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

// Checks that the old names are all free before moving a file, then undoes its own moves if one
// fails. Returns what is still aside; an empty result means the whole list went back, or that
// there was nothing to move.
TSetAsideList PutBack(const TSetAsideList &moved)
{
    // The recording and its notes go back together or stay aside together:
    // notes put back beside another file would be taken for that file's.
    for (const TSetAside &m : moved)
        if (AtomicSave::EntryExists(m.From))
            return moved;
    TSetAsideList back;
    for (const TSetAside &m : moved) {
        if (AtomicSave::MoveAside(m.To, m.From)) {
            back.push_back(m);
            continue;
        }
        // Its name was taken just now: what went back goes aside again.
        TSetAsideList stuck = moved;
        // If the recording went back but the notes could not, the recording is moved aside again.
        // Should that fail too, it stays under its old name and is dropped from the result, which
        // lists only files lying at their To name.
        for (const TSetAside &b : back)
            if (!AtomicSave::MoveAside(b.From, b.To))
                std::erase_if(stuck, [&b](const TSetAside &s) { return s.To == b.To; });
        return stuck;
    }
    return {};
}

std::optional<uint32_t> ExamId(const TEcgCard &card)
{
    return XmlCard::ParseMeasurementId(card.GetInfoValue(QString::fromUtf8(XmlCard::MeasurementIdElement)));
}

QString OtherExamText(const QString &rawFile, uint32_t recordingId, uint32_t cardId)
{
    const auto hex = XmlCard::MeasurementIdText;
    // The values go in through one arg call, so a "%2" inside the path stays as text instead of
    // being filled with an id.
    return QStringLiteral("Файл полной ЭКГ относится к другому исследованию и не открыт как запись этой карты:\n%1\n"
                          "Идентификатор записи: %2, идентификатор исследования карты: %3")
        .arg(QDir::toNativeSeparators(rawFile), hex(recordingId), hex(cardId));
}

QString OtherExamNotesText(const QString &voiceFile, uint32_t notesId, uint32_t cardId)
{
    const auto hex = XmlCard::MeasurementIdText;
    return QStringLiteral("Файл голосовых заметок относится к другому исследованию и не открыт как заметки этой "
                          "карты:\n%1\nИдентификатор заметок: %2, идентификатор исследования карты: %3")
        .arg(QDir::toNativeSeparators(voiceFile), hex(notesId), hex(cardId));
}

QString KeptText(const TSetAsideList &moved)
{
    if (moved.empty())
        return QString();
    QStringList kept;
    // Only the new names are listed, since that is where the files lie now.
    for (const TSetAside &m : moved)
        kept << m.To;
    return QStringLiteral("Полная ЭКГ прежнего исследования сохранена под другим именем:\n") + Lines(kept);
}

} // namespace CardRecording
