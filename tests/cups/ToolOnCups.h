// A tool's window on a private daemon: the fixture and the widget steps the tests share.
#pragma once

#include "list_tools/tests/ListToolTest.h"
#include "platform/vcl/Controls.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDialog;

namespace cupstest {

// One daemon for the suite, with the CUPS backend installed for each test, the platform printer
// list as at the start of a run, and the message boxes recorded instead of shown.
class ToolOnCups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startDaemon(); }
  static void TearDownTestSuite() { daemon_.reset(); }
  // `tcpPort` > 0: the daemon also listens on 127.0.0.1:tcpPort.
  static void startDaemon(int tcpPort = 0) { daemon_ = std::make_unique<PrivateCups>(tcpPort); }
  static PrivateCups& daemon() { return *daemon_; }

  void SetUp() override;
  void TearDown() override;

  // The texts of the boxes shown so far, which are then forgotten.
  QStringList shown();

  // Points the CUPS backend at a socket that nobody listens on, for the rest of the test.
  void useDeadSpooler();

  std::vector<testsupport::Box> boxes;

 private:
  winapi::MessageBoxPresenter previousPresenter_;
  std::string deadFolder_;
  static inline std::unique_ptr<PrivateCups> daemon_;
};

QStringList toQt(const std::vector<std::string>& names);

using testsupport::entries;
using testsupport::press;

// Shows the tool's window, presses the button and returns the memo's lines.
template <class Form, vcl::TButton* Form::*button, vcl::TMemo* Form::*memo>
QStringList linesAfterPress() {
  Form form;
  form.Show();
  press(*(form.*button));
  return list_tools_test::lines(*(form.*memo));
}
// Answers every password dialog that shows while it lives, as it shows, and notes each one's
// texts (its labels, one string a dialog).
class PasswordDialogs {
 public:
  using Answer = std::function<void(QDialog& dialog, int index)>;
  explicit PasswordDialogs(Answer answer);
  QStringList texts;

  // Answers: Escape; or the user name (kept when empty) and the password typed, then Enter.
  static void cancel(QDialog& dialog);
  static void fill(QDialog& dialog, const QString& user, const QString& password);

 private:
  Answer answer_;
  QTimer timer_;
  std::vector<QPointer<QDialog>> seen_;
};

// The grid's values by key.
std::map<std::string, std::string> values(const vcl::TValueListEditor& grid);
// Clicks the list's one entry of this name; false when it has none or several.
bool select(vcl::TListBox& list, const QString& name);

}  // namespace cupstest
