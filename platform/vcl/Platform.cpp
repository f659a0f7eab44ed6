#include "platform/vcl/Forms.h"

#include "platform/winapi/UserLanguage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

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

// Qt's item views answer an assistive client's question for a cell that is not there (the
// first cell of an empty list or grid, a child index past a table's end) with no cell, rightly,
// and complain on standard error besides; so does Qt 6.8's bridge for a question about an object
// that has just gone (a box closed while the client reads it). The question is the client's, the
// answer is right: those complaints are dropped, every other message goes on as before.
QtMessageHandler previousHandler = nullptr;

// Qt 6.4: "QAccessibleTable::cellAt: invalid index: ...", "QAccessibleTable::child: Invalid
// index at: 0 0"; Qt 6.8 also "QAccessibleList::child: ..." and, from its AT-SPI bridge, "Invalid
// index for tableInterface GetAccessibleAt ( 0 , 0 )".
bool cellOutOfRange(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtWarningMsg) return false;
  if (context.category != nullptr && std::strcmp(context.category, "qt.accessibility.atspi") == 0)
    return message.startsWith(QLatin1String("Invalid index for tableInterface")) ||
           message.startsWith(QLatin1String("Could not find accessible on path"));
  static const QRegularExpression viewComplaint(
      QStringLiteral("^QAccessible(Table|List)::(cellAt|child): [Ii]nvalid index"));
  return viewComplaint.match(message).hasMatch();
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (cellOutOfRange(type, context, message)) return;
  if (previousHandler != nullptr) previousHandler(type, context, message);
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
  static const bool handling = (previousHandler = qInstallMessageHandler(handleMessage), true);
  (void)handling;
  // Qt keeps the count and the vector for the life of the application.
  static int count = 1;
  static char* arguments[] = {const_cast<char*>(name), nullptr};
  return std::make_unique<QApplication>(count, arguments);
}

}  // namespace vcl
