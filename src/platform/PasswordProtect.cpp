/*
 * Seals text under a per-user key kept on disk and opens it again. Protect gets the key through
 * LoadOrCreateKey, which may write a new one; TryUnprotect and KeyUsable use ReadKey alone, so
 * opening a stored value never makes a key. The key is read from disk anew by each operation that
 * needs it; the state shared between calls is the path override, guarded by gLock. The setting's
 * name is authenticated along with the ciphertext, so both directions must be given the same one.
 */
#include "PasswordProtect.h"

#include "UserFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PasswordProtect {
namespace {

// These sizes fix the format of the key file and of stored values, so changing one makes existing
// ones unreadable. A 5-byte password becomes 12 + 5 + 16 = 33 bytes, which is 44 Base64 characters
// after the marker.
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

// Guards gKeyPath only; work on the key file runs outside it.
QMutex gLock;
QString gKeyPath;

enum TKeyState { KeyMissing, KeyGood, KeyRefused };

QString KeyMessage(const QString &path, const char *what)
{
    return QString::fromUtf8(what) + QStringLiteral(":\n") + path;
}

// The key file is taken only when it is a plain file of this user, closed
// to everyone else, of exactly the key's size: anything else may be a key
// someone else can read or has planted.
TKeyState ReadKey(const QString &path, QByteArray &key, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // on a pipe that has no writer; the S_ISREG test below then turns the pipe away.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    auto refuse = [&](const char *why) {
        if (error)
            *error = KeyMessage(path, why);
        return KeyRefused;
    };
    if (fd < 0) {
        // Only ENOENT counts as missing, because LoadOrCreateKey answers KeyMissing by making a
        // key. Any other failure may hide an existing key and is refused.
        if (errno == ENOENT) {
            if (error)
                *error = KeyMessage(path, "Файл ключа паролей не найден");
            return KeyMissing;
        }
        return refuse(errno == ELOOP ? "Файл ключа паролей не является обычным файлом"
                                     : "Невозможно прочитать файл ключа паролей");
    }
    struct stat st {};
    TKeyState state = KeyGood;
    const char *why = nullptr;
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // name is relinked meanwhile. Of the modes, 0600 & 077 is 0 and passes; 0640 & 077 is 040 and
    // is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "Файл ключа паролей не является обычным файлом";
    else if (st.st_uid != ::getuid())
        why = "Файл ключа паролей принадлежит другому пользователю";
    else if ((st.st_mode & 077) != 0)
        why = "Файл ключа паролей доступен другим пользователям";
    else if (st.st_size != kKeyLen)
        why = "Файл ключа паролей повреждён (неверный размер)";
    if (!why) {
        // One byte more than a key, so a file that grew after fstat reads as 33 bytes and is
        // refused instead of passing as its first 32.
        QByteArray bytes(kKeyLen + 1, '\0');
        ssize_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file and a read error both end the loop; an error before the full size leaves
            // `done` short, which the size test catches.
            if (n <= 0)
                break;
            done += n;
        }
        if (done != kKeyLen)
            why = "Файл ключа паролей повреждён (неверный размер)";
        else
            key = bytes.left(kKeyLen);
        bytes.fill('\0');
    }
    ::close(fd);
    if (why)
        state = refuse(why);
    return state;
}

// A write may take fewer bytes than offered, so it goes on from `done` until all are out.
bool WriteAll(int fd, const unsigned char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads the user's key, making it on first use. The new key is written in
// full to a file of its own and only then linked under the key's name, so a
// crash leaves either no key or a whole one; an existing key file is never
// replaced, as that would orphan every password sealed with it.
bool LoadOrCreateKey(QByteArray &key, QString *error)
{
    const QString path = KeyFilePath();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не найдена папка настроек пользователя для файла ключа паролей");
        return false;
    }
    const TKeyState state = ReadKey(path, key, error);
    if (state != KeyMissing)
        return state == KeyGood;

    // Replaces the "not found" text that ReadKey has already left in `error`.
    auto fail = [&] {
        if (error)
            *error = KeyMessage(path, "Невозможно создать файл ключа паролей");
        return false;
    };
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return fail();
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    unsigned char fresh[kKeyLen];
    if (RAND_bytes(fresh, kKeyLen) != 1)
        return fail();
    const QByteArray native = QFile::encodeName(path);
    // mkstemp fills in the X's in place, so `temp` then holds the real name. It lies in the key's
    // own folder because a hard link cannot cross file systems.
    QByteArray temp = native + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0) {
        OPENSSL_cleanse(fresh, kKeyLen);
        return fail();
    }
    // The bytes must be on disk before the name appears, hence fsync ahead of link.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, fresh, kKeyLen) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when the name is taken, where a rename would replace the other key.
    const bool linked = written && ::link(temp.constData(), native.constData()) == 0;
    // Saved at once, since the unlink may change errno.
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked) {
        // Syncs the folder so that the new name also survives a crash; a failure here is ignored,
        // as the key is already in place.
        const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        key = QByteArray(reinterpret_cast<const char *>(fresh), kKeyLen);
    }
    OPENSSL_cleanse(fresh, kKeyLen);
    if (linked)
        return true;
    // Another instance made it first: use theirs.
    if (written && linkError == EEXIST)
        return ReadKey(path, key, error) == KeyGood;
    return fail();
}

// Frees the context on every return path. The context may be null, so users test it first; do not
// copy this struct, as both copies would free the same context.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

QString DefaultKeyFilePath()
{
    const QString base = UserFolders::ConfigFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/VornDesk/settings.key");
}

void SetKeyFilePath(const QString &path)
{
    QMutexLocker l(&gLock);
    gKeyPath = path;
}

QString KeyFilePath()
{
    QMutexLocker l(&gLock);
    // DefaultKeyFilePath runs with gLock held, so it must not call KeyFilePath: the mutex is not
    // recursive.
    return gKeyPath.isEmpty() ? DefaultKeyFilePath() : gKeyPath;
}

bool IsSealed(const QString &stored)
{
    // Looks at the prefix only; whether the rest is well formed shows in TryUnprotect.
    return stored.startsWith(QLatin1String(kMarker));
}

bool KeyUsable(QString *error)
{
    const QString path = KeyFilePath();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не найдена папка настроек пользователя для файла ключа паролей");
        return false;
    }
    QByteArray key;
    // Makes no key, so the answer is false for a user who has sealed nothing yet.
    const bool good = ReadKey(path, key, error) == KeyGood;
    key.fill('\0');
    return good;
}

bool Protect(const QString &clear, QString &stored, const QString &keyName, QString *error)
{
    stored.clear();
    if (clear.isEmpty())
        return true;
    QByteArray key;
    if (!LoadOrCreateKey(key, error))
        return false;
    // The name is not stored in the result, so renaming a setting makes its sealed value
    // unopenable.
    const QByteArray aad = keyName.toUtf8();
    const QByteArray plain = clear.toUtf8();
    // GCM needs a new nonce for each value under the same key; sealing one password twice
    // therefore gives different texts.
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return false;

    CipherCtx c;
    QByteArray out(kNonceLen + plain.size() + kTagLen, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    memcpy(o, nonce, kNonceLen);
    int len = 0, fin = 0;
    // The order is fixed: nonce length before key and nonce, name (null output) before text, tag
    // after the final call. The second update overwrites the `len` set by the first, so it ends as
    // the ciphertext length that places the tag.
    const bool ok = c.ctx
        && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nonce) == 1
        && EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             static_cast<int>(aad.size())) == 1
        && EVP_EncryptUpdate(c.ctx, o + kNonceLen, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                             static_cast<int>(plain.size())) == 1
        && EVP_EncryptFinal_ex(c.ctx, o + kNonceLen + len, &fin) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, o + kNonceLen + len + fin) == 1;
    key.fill('\0');
    if (!ok) {
        if (error)
            *error = QStringLiteral("Ошибка шифрования пароля");
        return false;
    }
    stored = QString::fromLatin1(kMarker) + QString::fromLatin1(out.toBase64());
    return true;
}

QString Unprotect(const QString &stored, const QString &keyName)
{
    QString clear;
    TryUnprotect(stored, keyName, clear);
    return clear;
}

bool TryUnprotect(const QString &stored, const QString &keyName, QString &clear, QString *error)
{
    clear.clear();
    // Comes before any key work, so unsealed values can be read without a key file.
    if (!IsSealed(stored)) {
        clear = stored;
        return true;
    }
    const QString keyPath = KeyFilePath();
    if (keyPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не найдена папка настроек пользователя для файла ключа паролей");
        return false;
    }
    QByteArray key;
    if (ReadKey(keyPath, key, error) != KeyGood)
        return false;
    // GCM cannot tell a key of another origin from a damaged value: either
    // way this key does not open what is stored.
    auto unopened = [&] {
        key.fill('\0');
        if (error)
            *error = KeyMessage(keyPath, "Файл ключа паролей не открывает сохранённые пароли");
        return false;
    };
    const QByteArray aad = keyName.toUtf8();
    // sizeof counts the closing null, so 6 - 1 = 5 characters are skipped. Decoding is strict: a
    // stray character fails instead of being passed over.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof(kMarker)) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // At least 28 bytes are needed, which keeps `ctLen` below from going negative.
    if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen)
        return unopened();
    const QByteArray &blob = decoded.decoded;
    const auto *b = reinterpret_cast<const unsigned char *>(blob.constData());
    const int ctLen = static_cast<int>(blob.size()) - kNonceLen - kTagLen;
    QByteArray plain(ctLen + 16, '\0');
    auto *p = reinterpret_cast<unsigned char *>(plain.data());
    unsigned char tag[kTagLen];
    memcpy(tag, b + kNonceLen + ctLen, kTagLen);

    CipherCtx c;
    int len = 0, fin = 0;
    // The final call compares the tag, so the tag is set before it. Until it succeeds the bytes in
    // `plain` are unverified, which is why `clear` is filled only afterwards.
    const bool ok = c.ctx
        && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), b) == 1
        && EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             static_cast<int>(aad.size())) == 1
        && EVP_DecryptUpdate(c.ctx, p, &len, b + kNonceLen, ctLen) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1
        && EVP_DecryptFinal_ex(c.ctx, p + len, &fin) == 1;
    if (!ok)
        return unopened();
    key.fill('\0');
    // Cuts off the 16 spare bytes, which would otherwise end up in the password as null
    // characters.
    plain.truncate(len + fin);
    clear = QString::fromUtf8(plain);
    return true;
}

} // namespace PasswordProtect
