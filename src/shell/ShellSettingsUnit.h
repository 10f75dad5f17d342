#pragma once
// The shell's one doorway to the settings object and the settings file:
// loaded when the main window is first shown, written when it is destroyed.
#include <QString>

class QWidget;
class TConfigFile;

namespace ShellSettings {

// The global settings object.
TConfigFile *Config();
bool IsValid();
// Reads the settings file when there is one, then normalises the exam
// table columns; stored passwords the user's key cannot open are reported
// to the user, over `owner` once its window is on the screen.
void Load(QWidget *owner);
// Writes the settings file; a failure is reported to the user.
void Save(QWidget *owner);
// Hint window font, colour and whether hints show at all.
void ApplyHints();
void AddCardLocation(const QString &folder);

} // namespace ShellSettings
