#pragma once
// The settings file beside the program (its path with the extension ".ini"):
// one "key = value" line per setting, code page 1251, CR LF. Reading is
// forgiving: unknown keys, malformed lines and bad values never stop it.
// The main window calls LoadConfigAtStartup() when it is first shown and
// SaveConfigAtExit() when it is destroyed; nothing else touches the file.
#include <QByteArray>
#include <QString>

class QWidget;
class TConfigFile;

// The program's path with its extension replaced by ".ini" (a program without
// an extension gets ".ini" appended).
QString BesideSettingsFilePath();
// The same file name in the user's own configuration folder
// ($XDG_CONFIG_HOME/VornDesk when that is absolute, else ~/.config/VornDesk);
// empty when no home folder is known.
QString UserSettingsFilePath();
// The file the settings are kept in: the one beside the program when it can
// be written (not when its folder cannot, as for a program installed for
// all users, nor when the file itself is read-only or no file at all), else
// the user's own. Until the user's own exists, the one beside the program
// gives the starting values.
QString SettingsFilePath();
// Points the file beside the program elsewhere (tests); an empty path
// restores the default.
void SetSettingsFilePath(const QString &path);

// The four operations on the global settings object.
bool SettingsFileExists();
void LoadSettings();
void NormalizeExamTableColumnConfig();
// Replaces the file atomically (mode 0600: it holds the sealed passwords).
// Returns false and leaves the old file untouched when writing fails;
// `warning` names the passwords that kept their old stored value.
bool SaveSettings(QString *error = nullptr, QString *warning = nullptr);

// Start-up: when the settings object is usable, reads the file if there is
// one and normalises the exam-table columns. Returns TConfigFile::IsValid().
// `warning` names the stored passwords that read as empty because the
// user's key cannot open them, with the reason; else it is empty.
bool LoadConfigAtStartup(QString *warning = nullptr);
// Exit: writes the file when the settings object is usable; a failed write is
// reported once with "Невозможно сохранить файл настроек:\n" + path
// (caption "Ошибка", error icon) owned by `parent`; a password changed since
// start-up that kept its old stored value is reported the same way (one the
// key could not open and nobody changed stays silently, as start-up told).
// Returns whether it saved.
bool SaveConfigAtExit(QWidget *parent);

// The passwords that settings file `bytes` holds sealed and the user's key
// cannot open (missing, refused, or a key they were not sealed with), as one
// message with the reason, naming them as the mail setup window shows them;
// empty when every sealed password can be read.
QString UnreadablePasswordsWarning(const QByteArray &bytes);

// The same on any settings object, without windows.
void LoadSettingsFromBytes(TConfigFile &config, const QByteArray &bytes);
// A file that cannot be read counts as empty; returns whether it was read.
bool LoadSettingsFromFile(TConfigFile &config, const QString &path);
// `previous` is the file being replaced: a password that cannot be sealed
// keeps the value it holds there, and `warning` says which and why; a stored
// value the key cannot open stays as it is while the password is still
// empty.
QByteArray SettingsToBytes(const TConfigFile &config, const QByteArray &previous = {}, QString *warning = nullptr);
bool SaveSettingsToFile(const TConfigFile &config, const QString &path, QString *error = nullptr,
                        QString *warning = nullptr);

// Exam-table columns: 25 flags, those listed here always shown. The column
// chooser disables the same columns.
inline constexpr int kExamTableColumnCount = 25;
inline constexpr int kExamTableFixedColumns[] = {0, 1, 2, 3, 5, 7, 10, 11, 13, 16, 17, 19, 22};
QString DefaultExamTableColumnConfig();
QString NormalizedExamTableColumnConfig(const QString &text);
