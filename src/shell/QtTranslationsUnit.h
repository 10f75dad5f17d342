#pragma once
// Qt's own texts (file dialogs, standard buttons, the MDI window menu, the
// calendar) in Russian, as the rest of the program speaks, whatever the
// system's language.

namespace QtTranslations {

// Loads Qt's Russian catalogues from Qt's translation folder into the
// running application (once: later calls do nothing while its translators
// are there). Returns whether the base catalogue was found.
bool InstallRussian();

} // namespace QtTranslations
