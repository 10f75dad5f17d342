#pragma once
// The user's own folders by the desktop's base-directory rules. A relative
// XDG_* value is ignored, as the rules say: it would point wherever the
// program happened to be started.
#include <QString>

namespace UserFolders {

// $HOME when it is an absolute path, else empty (never "/" in its place).
QString HomeFolder();
// $XDG_CONFIG_HOME, else ~/.config; empty when no home folder is known.
QString ConfigFolder();
// $XDG_CACHE_HOME, else ~/.cache; empty when no home folder is known.
QString CacheFolder();

} // namespace UserFolders
