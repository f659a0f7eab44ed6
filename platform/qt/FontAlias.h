// A font family taking another name as an alias (Qt's font database, every version).
//
// Qt has no public interface for it: QFont::insertSubstitutions only substitutes, which makes
// fontconfig first fail to match the name and then sort every installed font twice per script
// of a window's texts (about 3 ms of a start). Qt's platform font database takes the alias, in a
// header of its platform API; this is the project's one use of it.
#pragma once

#include <QString>

namespace qtcompat {

// Makes `alias` name the installed `family`, so that it matches at once for every script.
void registerFontAlias(const QString& family, const QString& alias);

}  // namespace qtcompat
