#include "PasswordProtect.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PasswordProtect {
namespace {

constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

QMutex gLock;
QString gKeyPath;

bool ReadKey(const QString &path, QByteArray &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    key = f.read(kKeyLen + 1);
    return key.size() == kKeyLen;
}

// Reads the user's key, making it on first use. Never replaces an existing
// key file: that would orphan every password sealed with it.
bool LoadOrCreateKey(QByteArray &key)
{
    const QString path = KeyFilePath();
    if (ReadKey(path, key))
        return true;
    if (QFileInfo::exists(path))
        return false;
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    unsigned char fresh[kKeyLen];
    if (RAND_bytes(fresh, kKeyLen) != 1)
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another instance made it first: use theirs.
        return errno == EEXIST && ReadKey(path, key);
    }
    ssize_t done = 0;
    while (done < kKeyLen) {
        const ssize_t n = ::write(fd, fresh + done, kKeyLen - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        done += n;
    }
    const bool ok = done == kKeyLen && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(native.constData());
        return false;
    }
    key = QByteArray(reinterpret_cast<const char *>(fresh), kKeyLen);
    OPENSSL_cleanse(fresh, kKeyLen);
    return true;
}

struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

QString DefaultKeyFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VornDesk/settings.key");
}

void SetKeyFilePath(const QString &path)
{
    QMutexLocker l(&gLock);
    gKeyPath = path;
}

QString KeyFilePath()
{
    QMutexLocker l(&gLock);
    return gKeyPath.isEmpty() ? DefaultKeyFilePath() : gKeyPath;
}

bool Protect(const QString &clear, QString &stored)
{
    stored.clear();
    if (clear.isEmpty())
        return true;
    QByteArray key;
    if (!LoadOrCreateKey(key))
        return false;
    const QByteArray plain = clear.toUtf8();
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return false;

    CipherCtx c;
    QByteArray out(kNonceLen + plain.size() + kTagLen, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    memcpy(o, nonce, kNonceLen);
    int len = 0, fin = 0;
    const bool ok = c.ctx
        && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nonce) == 1
        && EVP_EncryptUpdate(c.ctx, o + kNonceLen, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                             static_cast<int>(plain.size())) == 1
        && EVP_EncryptFinal_ex(c.ctx, o + kNonceLen + len, &fin) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, o + kNonceLen + len + fin) == 1;
    key.fill('\0');
    if (!ok)
        return false;
    stored = QString::fromLatin1(kMarker) + QString::fromLatin1(out.toBase64());
    return true;
}

QString Unprotect(const QString &stored)
{
    if (!stored.startsWith(QLatin1String(kMarker)))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof(kMarker)) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen)
        return {};
    const QByteArray &blob = decoded.decoded;
    QByteArray key;
    if (!ReadKey(KeyFilePath(), key))
        return {};
    const auto *b = reinterpret_cast<const unsigned char *>(blob.constData());
    const int ctLen = static_cast<int>(blob.size()) - kNonceLen - kTagLen;
    QByteArray plain(ctLen + 16, '\0');
    auto *p = reinterpret_cast<unsigned char *>(plain.data());
    unsigned char tag[kTagLen];
    memcpy(tag, b + kNonceLen + ctLen, kTagLen);

    CipherCtx c;
    int len = 0, fin = 0;
    const bool ok = c.ctx
        && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), b) == 1
        && EVP_DecryptUpdate(c.ctx, p, &len, b + kNonceLen, ctLen) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1
        && EVP_DecryptFinal_ex(c.ctx, p + len, &fin) == 1;
    key.fill('\0');
    if (!ok)
        return {};
    plain.truncate(len + fin);
    return QString::fromUtf8(plain);
}

} // namespace PasswordProtect
