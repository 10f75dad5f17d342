#include "ShellSettingsUnit.h"

namespace ShellSettings {

// SETTINGS-PENDING: the settings model and file come from the common
// services; until they are on main these keep the defaults in force.
TConfigFile *Config() { return nullptr; }
bool IsValid() { return true; }
void Load() {}
void Save(QWidget *) {}
void ApplyHints() {}
void AddCardLocation(const QString &) {}
bool UseRRnFile() { return true; }
int SexIndexFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return 1;
    return (t.at(0) == QLatin1Char('f') || t.at(0) == QChar(0x0436)) ? 0 : 1;
}

} // namespace ShellSettings
