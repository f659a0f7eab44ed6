/*
 * Asks the user for a name and password in a dialog that runs its own event loop, and hands the
 * answer back as UTF-8 strings. The texts for the user's language are picked first; the server,
 * the operation and the queue in the question are then worded into one sentence above the two
 * fields. Control stays in askPassword until the dialog closes, and a cancelled dialog gives no
 * answer.
 */
#include "platform/vcl/PasswordDialog.h"

#include "platform/winapi/UserLanguage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vcl {
namespace {

// Filled by position in texts(): since all members are QString, a changed order here would still
// compile and put texts in the wrong places.
struct Texts {
  QString title, refused, user, password, ok, cancel;
  QString asks;                       // %1 the server, %2 what it is asked for
  QString pause, resume, read, list;  // %1 the queue
};

// Both tables are built on the first call and live until the program ends, so callers may keep the
// reference. The language is looked up anew on each call.
const Texts& texts() {
  static const Texts japanese{
      QStringLiteral("パスワード"),
      QStringLiteral("パスワードが受け付けられませんでした。もう一度入力してください。"),
      QStringLiteral("ユーザー名(&U):"),
      QStringLiteral("パスワード(&P):"),
      QStringLiteral("OK"),
      QStringLiteral("キャンセル"),
      QStringLiteral("プリント サーバー %1 が、%2ためにパスワードを求めています。"),
      QStringLiteral("プリンター「%1」を一時停止する"),
      QStringLiteral("プリンター「%1」を再開する"),
      QStringLiteral("プリンター「%1」の情報を読む"),
      QStringLiteral("プリンターの一覧を読む"),
  };
  static const Texts english{
      QStringLiteral("Password"),
      QStringLiteral("The password was not accepted. Please enter it again."),
      QStringLiteral("&User name:"),
      QStringLiteral("&Password:"),
      QStringLiteral("OK"),
      QStringLiteral("Cancel"),
      QStringLiteral("The print server %1 asks for your password to %2."),
      QStringLiteral("pause the printer \u201C%1\u201D"),
      QStringLiteral("resume the printer \u201C%1\u201D"),
      QStringLiteral("read the printer \u201C%1\u201D"),
      QStringLiteral("list the printers"),
  };
  return winapi::userPrefersJapanese() ? japanese : english;
}

// What the server is asked for, in the user's words.
QString purpose(const Texts& t, const winspool::PasswordQuestion& q) {
  // The two commands are told by their operation name; any other operation counts as reading when
  // it names a queue and as listing when it names none.
  const QString queue = QString::fromStdString(q.queue);
  if (q.operation == "Pause-Printer") return t.pause.arg(queue);
  if (q.operation == "Resume-Printer") return t.resume.arg(queue);
  if (!q.queue.empty()) return t.read.arg(queue);
  return t.list;
}

}  // namespace

std::optional<winspool::PasswordAnswer> askPassword(QWidget* owner,
                                                    const winspool::PasswordQuestion& question) {
  const Texts& t = texts();
  QDialog dialog(owner != nullptr ? owner->window() : nullptr);
  dialog.setWindowTitle(t.title);
  dialog.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  dialog.setObjectName(QStringLiteral("passwordDialog"));
  auto* layout = new QVBoxLayout(&dialog);
  if (question.attempt > 1) {
    auto* refused = new QLabel(t.refused, &dialog);
    refused->setWordWrap(true);
    layout->addWidget(refused);
  }
  // The two-argument arg() replaces both markers in one pass, so a queue named "a%1" keeps its
  // "%1" instead of receiving the server's name.
  auto* asks = new QLabel(t.asks.arg(QString::fromStdString(question.server), purpose(t, question)),
                          &dialog);
  asks->setWordWrap(true);
  // Server and queue names may hold markup characters; without this, QLabel could take them for
  // rich text.
  asks->setTextFormat(Qt::PlainText);
  layout->addWidget(asks);
  auto* form = new QFormLayout;
  auto* user = new QLineEdit(QString::fromStdString(question.user), &dialog);
  user->setObjectName(QStringLiteral("user"));
  auto* password = new QLineEdit(&dialog);
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  form->addRow(t.user, user);
  form->addRow(t.password, password);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(t.ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(t.cancel, QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The user name is already filled in from the question, so typing starts at the password.
  password->setFocus();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  std::optional<winspool::PasswordAnswer> answer;
  // Copied before the field is cleared below; the other order would return an empty password.
  // Fields left empty are accepted as they are.
  if (accepted)
    answer = winspool::PasswordAnswer{user->text().toStdString(), password->text().toStdString()};
  password->clear();
  return answer;
}

}  // namespace vcl
