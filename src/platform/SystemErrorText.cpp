/*
 * Turns an errno value or a failed QFileDevice into a short Russian phrase for the user. ForErrno
 * is a fixed table. ForFile first tries to get the errno back by matching the device's error text
 * with strerror()'s texts, and hands a match to that table; when nothing matches it goes by Qt's
 * error kind. Nothing is kept between calls.
 */
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace SystemErrorText {

// Each case label has to be a different number, so errnos that share a phrase are stacked above
// one return. Zero gets no special treatment: it falls through to the numbered text like an
// unlisted errno.
QString ForErrno(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("недостаточно места на диске");
    case EDQUOT: return QStringLiteral("превышена дисковая квота пользователя");
    case EFBIG: return QStringLiteral("файл превышает допустимый размер");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case ENOENT: return QStringLiteral("файл или папка не найдены");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case EISDIR: return QStringLiteral("указана папка, а не файл");
    case EEXIST: return QStringLiteral("файл уже существует");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case ELOOP: return QStringLiteral("слишком много символических ссылок в пути");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ENOMEM: return QStringLiteral("недостаточно памяти");
    case EIO: return QStringLiteral("ошибка ввода-вывода на диске");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("файл занят другой программой");
    case EXDEV: return QStringLiteral("файл нельзя переместить на другой диск");
    case ENOTEMPTY: return QStringLiteral("папка не пуста");
    case EINVAL: return QStringLiteral("недопустимый параметр");
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so it is covered here; a case of its own
    // would not compile.
    case EAGAIN: return QStringLiteral("ресурс временно недоступен");
    case EINTR: return QStringLiteral("операция прервана");
    case ESTALE: return QStringLiteral("файл на сетевом диске больше недоступен");
    case ENODEV:
    case ENXIO: return QStringLiteral("устройство не найдено");
    case EPIPE: return QStringLiteral("соединение закрыто другой стороной");
    case ECONNREFUSED: return QStringLiteral("в соединении отказано");
    case ECONNRESET: return QStringLiteral("соединение разорвано");
    case ECONNABORTED: return QStringLiteral("соединение прервано");
    case ETIMEDOUT: return QStringLiteral("время ожидания истекло");
    case EHOSTDOWN: return QStringLiteral("компьютер недоступен");
    case EHOSTUNREACH: return QStringLiteral("нет пути к компьютеру");
    case ENETDOWN: return QStringLiteral("сеть не работает");
    case ENETUNREACH: return QStringLiteral("сеть недоступна");
    case EADDRINUSE: return QStringLiteral("адрес уже используется");
    case ENOTCONN: return QStringLiteral("нет соединения");
    // What a share, a stick through FUSE or a damaged disk may answer a save.
    case ENOSYS: return QStringLiteral("файловая система не поддерживает эту операцию");
    // ENOTSUP has this same number on Linux and must not get a second label either.
    case EOPNOTSUPP: return QStringLiteral("операция не поддерживается файловой системой");
    case EMLINK: return QStringLiteral("слишком много ссылок на файл");
    case EBADF: return QStringLiteral("файл уже закрыт");
    case ENOLCK: return QStringLiteral("файловая система не может заблокировать файл");
    case EOVERFLOW: return QStringLiteral("файл слишком велик для этой файловой системы");
    case EUCLEAN: return QStringLiteral("файловая система повреждена, её нужно проверить");
    case EREMOTEIO: return QStringLiteral("ошибка ввода-вывода на удалённом компьютере");
    case ECOMM:
    case ENOLINK:
    case EPROTO: return QStringLiteral("связь с сетевым диском нарушена");
    case ENOBUFS: return QStringLiteral("недостаточно памяти для сетевого обмена");
    case EKEYEXPIRED: return QStringLiteral("срок действия ключа доступа к сетевому диску истёк");
    case ECANCELED: return QStringLiteral("операция отменена");
    default: break;
    }
    // The number stays in the text so that a cause without words can still be looked up: 71 is
    // EPROTO and has a phrase, while 62 (ETIME on Linux) gives "системная ошибка 62".
    return QStringLiteral("системная ошибка %1").arg(err);
}

namespace {

// strerror()'s text leads back to the number; 0 when it is none of them.
int ErrnoOfText(const QString &said)
{
    // Linux errnos run from 1 to 133. Zero is left out because its text means success. An unused
    // number such as 41 yields "Unknown error 41", which does no harm: it matches only that same
    // text. The comparison is exact, so it relies on Qt and this loop getting strerror()'s text in
    // the same language.
    for (int err = 1; err < 134; ++err)
        if (said == QString::fromLocal8Bit(std::strerror(err)))
            return err;
    // No error has the number 0, so ForFile can test the result as a plain condition.
    return 0;
}

} // namespace

// The text is tried before the error kind because it is more precise: after a write to a full disk
// it reads "No space left on device", which the search finds at 28, and ForErrno(ENOSPC) words it.
// A device without an error gives an empty string, so a caller that builds a sentence around the
// cause must expect one.
QString ForFile(const QFileDevice &file)
{
    // Qt writes strerror()'s text into errorString() and keeps no errno.
    if (const int err = ErrnoOfText(file.errorString()))
        return ForErrno(err);
    switch (file.error()) {
    case QFileDevice::NoError: return QString();
    // This kind and the next borrow the errno table's words, so the user reads the same phrase
    // whether or not the errno was recovered.
    case QFileDevice::ResourceError: return ForErrno(ENOSPC);
    case QFileDevice::PermissionsError: return ForErrno(EACCES);
    case QFileDevice::OpenError: return QStringLiteral("файл не открывается");
    case QFileDevice::ReadError: return QStringLiteral("ошибка чтения файла");
    case QFileDevice::WriteError: return QStringLiteral("ошибка записи файла");
    case QFileDevice::RenameError: return QStringLiteral("файл не удалось переименовать");
    case QFileDevice::RemoveError: return QStringLiteral("файл не удалось удалить");
    case QFileDevice::CopyError: return QStringLiteral("файл не удалось скопировать");
    default: break;
    }
    return QStringLiteral("ошибка работы с файлом");
}

} // namespace SystemErrorText
