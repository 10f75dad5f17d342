#pragma once
// Keeps stored passwords out of clear text. Linux has no per-user data
// protection service, so each user gets a random 32-byte key in a file of
// their own config folder (made aside and linked into place, mode 0600);
// values are sealed with AES-256-GCM, bound to the name of the setting they
// belong to, and stored as "enc1:" + Base64(nonce | ciphertext | tag).
#include <QString>

namespace PasswordProtect {

inline constexpr char kMarker[] = "enc1:";

// Where the key lives: <user config folder>/VornDesk/settings.key, the
// folder being $XDG_CONFIG_HOME when that is an absolute path, else
// ~/.config. Empty when no home folder is known.
QString DefaultKeyFilePath();
// Tests point the key elsewhere; an empty path restores the default.
void SetKeyFilePath(const QString &path);
QString KeyFilePath();

// Whether `stored` is a sealed value (as opposed to an older clear one).
bool IsSealed(const QString &stored);

// Whether the user's key is there and may be used; a key file that belongs
// to someone else, that others may read or that has the wrong size is
// refused (never used, never replaced), and `error` says why in the user's
// words.
bool KeyUsable(QString *error = nullptr);

// The stored form of a password for the setting `keyName`. An empty
// password stays empty. Returns false (and an empty `stored`) when no key
// could be had or made, with the reason in `error`; the caller must not fall
// back to the clear text.
bool Protect(const QString &clear, QString &stored, const QString &keyName, QString *error = nullptr);
// The clear password of a stored value. A value without the marker is an
// older clear password and comes back as it is; a marked value that does not
// decrypt (other key, damage, sealed for another setting) gives the empty
// text.
QString Unprotect(const QString &stored, const QString &keyName);
// The same, telling whether the value could be read: false for a sealed
// value when the key is missing or refused (`error` gives the key's reason)
// or when the key does not open it (another key of the right size, a
// damaged value); `clear` is then empty.
bool TryUnprotect(const QString &stored, const QString &keyName, QString &clear, QString *error = nullptr);

} // namespace PasswordProtect
