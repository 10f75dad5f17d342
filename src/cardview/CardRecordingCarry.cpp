#include "CardRecordingCarry.h"

#include "card/CardRecording.h"
#include "fullecg/RecordingIds.h"
#include "fullecg/VoiceRecordUnit.h"
#include "platform/FileNameFit.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>

namespace CardRecordingCarry {

namespace {

// Gives the file at `fd` the name `to`; false with the cause in `carried`.
bool Name(int fd, const QString &from, const QString &to, TCarried &carried)
{
    int error = 0;
    if (FileNameFit::SecondName(fd, to, &error)) {
        carried.Made << to;
        return true;
    }
    carried.Failed = from;
    carried.Cause = SystemErrorText::ForErrno(error);
    return false;
}

} // namespace

TCarried Carry(int rawFd, const QString &rawName, uint32_t recordingId, const QString &newCard)
{
    TCarried carried;
    if (rawFd < 0)
        return carried;
    // Where the recording lies now, should it have to be named: a recorder
    // may have set it aside meanwhile.
    const QString lies = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(rawFd));
    if (!Name(rawFd, lies.isEmpty() ? rawName : lies, CardRecording::RawPath(newCard), carried))
        return carried;
    // The notes are looked at through the descriptor they are named by:
    // notes of another exam beside the old name stay where they are.
    const QString voice = VoiceFileForRaw(rawName);
    QFile notes(voice);
    if (notes.open(QIODevice::ReadOnly) && RecordingIds::VoiceOf(notes.handle(), recordingId))
        Name(notes.handle(), voice, CardRecording::VoicePath(newCard), carried);
    return carried;
}

QString Text(const TCarried &carried)
{
    QString text;
    if (!carried.Made.isEmpty())
        text = QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n") +
               CardRecording::Lines(carried.Made);
    if (!carried.Failed.isEmpty())
        text += QStringLiteral("\n\nФайл полной ЭКГ карты не удалось сохранить рядом с новым файлом (%1); "
                               "он остался под прежним именем:\n%2")
                    .arg(carried.Cause, QDir::toNativeSeparators(carried.Failed));
    return text;
}

} // namespace CardRecordingCarry
