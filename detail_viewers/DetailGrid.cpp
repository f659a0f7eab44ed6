/*
 * Builds the settings of a two-column grid of keys and editable values.
 */
#include "detail_viewers/DetailGrid.h"

namespace detail_viewers {

vcl::TSettings detailGridSettings(const QStringList& keys) {
  vcl::TSettings settings;
  settings.titleCaptions = {QStringLiteral("メンバー"), QStringLiteral("値")};
  settings.colWidths = {85, 243};
  settings.accessibleName = QStringLiteral("プリンタの詳細");
  settings.options = vcl::goFixedVertLine | vcl::goFixedHorzLine | vcl::goVertLine |
                     vcl::goHorzLine | vcl::goColSizing | vcl::goEditing | vcl::goThumbTracking;
  // The key Name gives the line "Name=", a row whose value stays empty until writeDetails fills
  // it.
  for (const QString& key : keys) settings.lines.append(key + u'=');
  return settings;
}

}  // namespace detail_viewers
