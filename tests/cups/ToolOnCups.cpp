/*
 * Puts the suite's daemon behind a tool and works its widgets with real clicks and keys. SetUp and
 * TearDown bracket each test, swapping the message box presenter in and out and resetting the
 * printer state. PasswordDialogs answers from a timer, so it can act while a button press is still
 * waiting in a dialog's event loop.
 */
#include "tests/cups/ToolOnCups.h"

#include "platform/vcl/Printers.h"
#include "platform/winspool/cups/CupsSpooler.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace cupstest {

void ToolOnCups::SetUp() {
  ASSERT_TRUE(daemon_ && daemon_->running()) << "the private cupsd did not start";
  daemon_->use();
  vcl::SetPrinter(nullptr);
  previousPresenter_ = winapi::setMessageBoxPresenter(testsupport::recordInto(boxes));
}

void ToolOnCups::TearDown() {
  // The recording presenter writes to `boxes`, so it has to go before the fixture does.
  winapi::setMessageBoxPresenter(std::move(previousPresenter_));
  vcl::SetPrinter(nullptr);
  // The folder is still empty, as rmdir requires: no socket was ever made in it.
  if (!deadFolder_.empty()) rmdir(deadFolder_.c_str());
}

void ToolOnCups::useDeadSpooler() {
  deadFolder_ = cupstest::newFolder("no-cups");
  ASSERT_FALSE(deadFolder_.empty());
  setenv("CUPS_SERVER", (deadFolder_ + "/cups.sock").c_str(), 1);
  winspool::installSystemSpooler();
}

QStringList ToolOnCups::shown() {
  QStringList texts;
  for (const testsupport::Box& box : boxes) texts << box.text;
  boxes.clear();
  return texts;
}

QStringList toQt(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list;
}

std::map<std::string, std::string> values(const vcl::TValueListEditor& grid) {
  std::map<std::string, std::string> byKey;
  const QTableWidget* table = grid.table();
  // Column 0 is the key and column 1 the value; if a key came twice, the later row would win.
  for (int row = 0; row < table->rowCount(); ++row)
    byKey[table->item(row, 0)->text().toStdString()] = table->item(row, 1)->text().toStdString();
  return byKey;
}

PasswordDialogs::PasswordDialogs(Answer answer) : answer_(std::move(answer)) {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(window);
      // A QPointer turns null when its dialog is destroyed, so a new dialog at the same address is
      // not mistaken for an answered one.
      if (dialog == nullptr || dialog->objectName() != QLatin1String("passwordDialog") ||
          !dialog->isVisible() || std::count(seen_.begin(), seen_.end(), dialog) > 0)
        continue;
      // Noted before the answer, so that a timer tick during the typing does not answer the same
      // dialog again.
      seen_.emplace_back(dialog);
      QStringList labels;
      for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
      texts << labels.join('\n');
      answer_(*dialog, static_cast<int>(seen_.size()) - 1);
    }
  });
  timer_.start(5);
}

void PasswordDialogs::cancel(QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }

void PasswordDialogs::fill(QDialog& dialog, const QString& user, const QString& password) {
  auto* userField = dialog.findChild<QLineEdit*>(QStringLiteral("user"));
  auto* passwordField = dialog.findChild<QLineEdit*>(QStringLiteral("password"));
  if (!user.isEmpty()) {
    // Typing then replaces the offered name instead of adding to it.
    userField->selectAll();
    QTest::keyClicks(userField, user);
  }
  QTest::keyClicks(passwordField, password);
  QTest::keyClick(passwordField, Qt::Key_Return);
}

bool select(vcl::TListBox& list, const QString& name) {
  QListWidget* widget = list.list();
  const auto found = widget->findItems(name, Qt::MatchExactly);
  if (found.size() != 1) return false;
  // An entry outside the visible part has its centre outside the viewport, and the click would
  // miss it.
  widget->scrollToItem(found.front());
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                    widget->visualItemRect(found.front()).center());
  return widget->currentItem() == found.front();
}

}  // namespace cupstest
