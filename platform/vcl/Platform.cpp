#include "platform/vcl/Forms.h"

#include "platform/winapi/UserLanguage.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vcl {

namespace {

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Qt picks a display platform by itself only when QT_QPA_PLATFORM names none, and then aborts
// when neither an X nor a Wayland display is named.
bool displayMissing() {
  return !isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");
}

}  // namespace

std::unique_ptr<QApplication> StartPlatform(const char* program) {
  const char* name = program != nullptr ? program : "";
  if (displayMissing()) {
    const char* slash = std::strrchr(name, '/');
    std::fprintf(stderr, "%s: %s\n", slash != nullptr ? slash + 1 : name,
                 winapi::userPrefersJapanese()
                     ? "ディスプレイがありません: DISPLAY または WAYLAND_DISPLAY を設定してください"
                     : "no display: set DISPLAY or WAYLAND_DISPLAY");
    return nullptr;
  }
  // Qt keeps the count and the vector for the life of the application.
  static int count = 1;
  static char* arguments[] = {const_cast<char*>(name), nullptr};
  return std::make_unique<QApplication>(count, arguments);
}

}  // namespace vcl
