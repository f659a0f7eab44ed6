/*
 * Passes both names to Qt's platform font database, installed family first, alias second.
 */
#include "platform/qt/FontAlias.h"

#include <qpa/qplatformfontdatabase.h>

namespace qtcompat {

void registerFontAlias(const QString& family, const QString& alias) {
  QPlatformFontDatabase::registerAliasToFontFamily(family, alias);
}

}  // namespace qtcompat
