#pragma once
// Keeps stored passwords out of clear text. Linux has no per-user data
// protection service, so each user gets a random 32-byte key in a file of
// their own config folder (created exclusively, mode 0600); values are sealed
// with AES-256-GCM and stored as "enc1:" + Base64(nonce | ciphertext | tag).
#include <QString>

namespace PasswordProtect {

inline constexpr char kMarker[] = "enc1:";

// Where the key lives: <user config folder>/VornDesk/settings.key.
QString DefaultKeyFilePath();
// Tests point the key elsewhere; an empty path restores the default.
void SetKeyFilePath(const QString &path);
QString KeyFilePath();

// The stored form of a password. An empty password stays empty. Returns
// false (and an empty `stored`) when no key could be had; the caller must not
// fall back to the clear text.
bool Protect(const QString &clear, QString &stored);
// The clear password of a stored value. A value without the marker is an
// older clear password and comes back as it is; a marked value that does not
// decrypt (other key, damage) gives the empty text.
QString Unprotect(const QString &stored);

} // namespace PasswordProtect
