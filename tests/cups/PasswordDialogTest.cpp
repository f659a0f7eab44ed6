// Halvesk against a server that asks for a password to pause: the dialog that the application
// layer shows, what it says in either language, and what each answer does.
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winspool/Password.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/IppWire.h"
#include "tests/cups/HostileServer.h"
#include "tests/cups/ToolOnCups.h"

#include <QDialog>
#include <QLineEdit>
#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>

namespace cupstest {
namespace {

// Presses Halvesk's pause button against a server that wants alice's password for that one
// operation, and answers the dialogs from a list in each table row. Each row starts clean: locale,
// forgotten passwords, a new server and a newly installed spooler, all before the form exists. The
// dialog callback notes what it finds during the press, and the checks run once the form is gone,
// on the boxes, the dialogs' texts and the Authorization fields that reached the server.
const std::string kAlice = "Basic YWxpY2U6c2VjcmV0";  // alice:secret
const QString kPaused = QStringLiteral("一時停止しました");

// A server whose only queue is p0 and which pauses it only for alice with her password.
HostileServer::Behaviour pausingForAlice() {
  const auto paused = HostileServer::askingForPassword(
      "alice", "secret", [](Reply& r, int) { r.ipp(IppBytes().end().bytes()); });
  // Only the pause meets the password check. The listing and the open get p0 unasked, so each
  // dialog counted below belongs to the pause. The lambda holds its own copy of `paused`, which
  // outlives this function.
  return [paused](Reply& r, int index) {
    if (r.operation() == winspool::cups::ipp::kPausePrinter) {
      paused(r, index);
    } else {
      r.ipp(IppBytes().printer("p0").end().bytes());
    }
  };
}

struct Row {
  const char* what;
  const char* locale;
  std::vector<std::pair<QString, QString>> answers;  // user, password; past the end: Cancel
  QStringList boxes;
  std::vector<QString> saying;  // in each dialog's text, in order
};

TEST(PasswordDialog, AsksInTheUsersLanguageAndEachAnswerDoesWhatItSays) {
  const QString alice = QStringLiteral("alice");
  const Row rows[] = {
      {"English, the right password",
       "C",
       {{alice, "secret"}},
       {kPaused},
       {QStringLiteral("asks for your password to pause the printer \u201Cp0\u201D")}},
      {"Japanese, the right password",
       "ja_JP.UTF-8",
       {{alice, "secret"}},
       {kPaused},
       {QStringLiteral("プリンター「p0」を一時停止するためにパスワードを求めています")}},
      {"a wrong one, then the right one",
       "C",
       {{alice, "wrong"}, {QString(), "secret"}},
       {kPaused},
       {QStringLiteral("pause"), QStringLiteral("The password was not accepted")}},
      {"cancelled", "C", {}, {}, {QStringLiteral("pause")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    setenv("LC_ALL", row.locale, 1);
    // A password kept from the row before could be sent without a dialog, and the row would then
    // see none.
    winspool::wipePasswords();
    HostileServer server(pausingForAlice());
    setenv("CUPS_SERVER", server.socket().c_str(), 1);
    winspool::installSystemSpooler();
    vcl::SetPrinter(nullptr);
    std::vector<testsupport::Box> boxes;
    const auto previous = winapi::setMessageBoxPresenter(testsupport::recordInto(boxes));
    QStringList offered;
    std::vector<bool> hidden;
    PasswordDialogs dialogs([&](QDialog& dialog, int index) {
      offered << dialog.findChild<QLineEdit*>(QStringLiteral("user"))->text();
      hidden.push_back(dialog.findChild<QLineEdit*>(QStringLiteral("password"))->echoMode() ==
                       QLineEdit::Password);
      const auto i = static_cast<std::size_t>(index);
      // The index counts dialogs from 0. In the row "cancelled" the list is empty, so dialog 0 is
      // already past its end and gets Escape.
      if (i < row.answers.size()) {
        PasswordDialogs::fill(dialog, row.answers[i].first, row.answers[i].second);
      } else {
        PasswordDialogs::cancel(dialog);
      }
    });
    {
      // The form lives only in this block, so it is gone before the presenter that writes to
      // `boxes` is replaced.
      HalveskUnit::TForm1 form;
      form.Show();
      press(*form.Button1);
    }
    winapi::setMessageBoxPresenter(previous);
    unsetenv("LC_ALL");
    QStringList shownBoxes;
    for (const testsupport::Box& box : boxes) shownBoxes << box.text;
    EXPECT_EQ(shownBoxes, row.boxes);
    // Has to stop the row on a mismatch, since the loop uses one index for the texts, `saying` and
    // `hidden`.
    ASSERT_EQ(dialogs.texts.size(), static_cast<qsizetype>(row.saying.size()));
    for (qsizetype i = 0; i < dialogs.texts.size(); ++i) {
      EXPECT_TRUE(dialogs.texts[i].contains(QString::fromStdString(server.socket())))
          << dialogs.texts[i].toStdString();
      EXPECT_TRUE(dialogs.texts[i].contains(row.saying[static_cast<std::size_t>(i)]))
          << dialogs.texts[i].toStdString();
      EXPECT_TRUE(hidden[static_cast<std::size_t>(i)]) << "the password is not shown";
    }
    EXPECT_EQ(offered.value(0), QString::fromUtf8(cupsUser())) << "the login name is offered";
    if (offered.size() > 1) {
      EXPECT_EQ(offered[1], alice) << "then the name given";
    }
    const auto sent = server.authorizations();
    // Counts only the right credentials. After a wrong password and then the right one, two
    // different fields were sent, but one equals kAlice. A cancelled row expects no box and no
    // such field.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kAlice), row.boxes.empty() ? 0 : 1);
  }
  // Leaves no password behind for later tests in this process.
  winspool::wipePasswords();
}

}  // namespace
}  // namespace cupstest
