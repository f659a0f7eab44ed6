#include "platform/vcl/DesktopFont.h"

#include "platform/qt/FontAlias.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace vcl {

namespace {

const QString kFontFace = QStringLiteral("ＭＳ Ｐゴシック");
constexpr int kFontPixels = 12;

}  // namespace

// The face the layouts name is a Windows font; the first installed of these faces takes its name
// as an alias (FontAlias.h says why not a substitution). Without any of them installed the name
// is substituted, and fontconfig chooses.
void installFontStandIn() {
  // Each face under its English name and, where a Japanese locale lists it otherwise, that name.
  static const QStringList kStandIns[] = {
      {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")},
      {QStringLiteral("Noto Sans CJK JP")},
      {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")},
  };
  const QStringList installed = QFontDatabase::families();
  for (const QStringList& names : kStandIns) {
    for (const QString& name : names) {
      if (installed.contains(name)) {
        qtcompat::registerFontAlias(name, kFontFace);
        return;
      }
    }
  }
  QStringList faces;
  for (const QStringList& names : kStandIns) faces.append(names.first());
  QFont::insertSubstitutions(kFontFace, faces);
}

QFont formFace() {
  QFont face(kFontFace);
  face.setPixelSize(kFontPixels);
  face.setStyleStrategy(QFont::PreferDefault);
  return face;
}

}  // namespace vcl
