// The memo's lines and settings.
#include "platform/vcl/Forms.h"
#include "tests/support/Fixtures.h"  // IWYU pragma: keep (QString values in failures)

#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// The smallest form that shows a memo: `build` creates the control from the layout and stores it
// in the member that the layout names.
class MemoForm : public vcl::TForm {
 public:
  MemoForm() {
    vcl::build(
        *this,
        vcl::TFormLayout<MemoForm>{
            .clientWidth = 200,
            .clientHeight = 100,
            .controls = {{.member = &MemoForm::Memo1,
                          .name = "Memo1",
                          .bounds = {0, 0, 200, 100},
                          .settings = {.lines = {"Memo1"}, .scrollBars = vcl::ssVertical}}}});
  }
  vcl::TMemo* Memo1 = nullptr;
};

// Goes through the public interface instead of the widget's text, so it sees the lines as a
// program would.
QStringList linesOf(const vcl::TStrings& lines) {
  QStringList all;
  for (int i = 0; i < lines.Count(); ++i) all << lines.Strings(i);
  return all;
}

TEST(Memo, InitialTextAndSettings) {
  MemoForm form;
  QPlainTextEdit* memo = form.Memo1->memo();
  EXPECT_EQ(linesOf(*form.Memo1->Lines), QStringList({"Memo1"}));
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(memo->isReadOnly());
}

TEST(Memo, AddAppendsOneLineAtTheEndAndClearRemovesAll) {
  MemoForm form;
  vcl::TStrings& lines = *form.Memo1->Lines;
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(form.Memo1->memo()->toPlainText(), QString());
  // `Add` returns the index of the new line, which is why the first one after `Clear` is 0.
  EXPECT_EQ(lines.Add(""), 0) << "an empty line counts";
  EXPECT_EQ(lines.Add("b"), 1);
  EXPECT_EQ(lines.Add("日本語"), 2);
  EXPECT_EQ(linesOf(lines), QStringList({"", "b", "日本語"}));
  // Each added line ends with a line break, and the last break does not open a fourth line: the
  // count stays 3, so index 3 is already out of range.
  EXPECT_EQ(form.Memo1->memo()->toPlainText(), QStringLiteral("\nb\n日本語\n"));
  EXPECT_THROW(lines.Strings(3), std::out_of_range);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
}

TEST(Memo, TypedTextIsPartOfTheLines) {
  MemoForm form;
  form.Show();
  QPlainTextEdit* memo = form.Memo1->memo();
  // The initial text ends with a line break, so typing at the end starts a second line instead of
  // extending `Memo1`.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "typed");
  EXPECT_EQ(linesOf(*form.Memo1->Lines), QStringList({"Memo1", "typed"}));
  form.Memo1->Lines->Add("added");
  EXPECT_EQ(linesOf(*form.Memo1->Lines), QStringList({"Memo1", "typed", "added"}))
      << "a line the user left open is ended before the new one";
}

TEST(Memo, TheUserUndoesTypingButNotTheProgramsLines) {
  MemoForm form;
  form.Show();
  QPlainTextEdit* memo = form.Memo1->memo();
  form.Memo1->Lines->Clear();
  form.Memo1->Lines->Add("listed");
  // The program's own changes must not enter the undo history; otherwise this key would take back
  // the line just added.
  QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(linesOf(*form.Memo1->Lines), QStringList({"listed"}));
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "typed");
  QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(linesOf(*form.Memo1->Lines), QStringList({"listed"})) << "typing is undone";
}

TEST(Memo, LinesAddedInAnUpdateAreCountedAtOnceAndShownWhenItEnds) {
  MemoForm form;
  vcl::TStrings& lines = *form.Memo1->Lines;
  QPlainTextEdit* memo = form.Memo1->memo();
  vcl::Updating(lines, [&] {
    EXPECT_EQ(lines.Add("a"), 1);
    vcl::Updating(lines, [&] { EXPECT_EQ(lines.Add(""), 2); });
    // This check has to come before `Strings` is called, because reading a line brings the pending
    // ones into the widget. It also shows that the end of the inner update alone does not.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Memo1\n"))
        << "shown before the outer update ended";
    EXPECT_EQ(lines.Add("c"), 3);
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Strings(3), QStringLiteral("c")) << "reading shows what is pending";
  });
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Memo1\na\n\nc\n"));
  EXPECT_EQ(linesOf(lines), QStringList({"Memo1", "a", "", "c"}));
}

// Qt's own texts in the memo follow the user's language, as the program's do.
TEST(MemoTexts, ContextMenuIsInTheUsersLanguage) {
  struct Case {
    QLocale locale;
    QString undo;
  };
  // A default-constructed locale is a copy of the current default, so it must be taken before the
  // loop replaces that.
  const QLocale saved;
  const Case cases[] = {
      {QLocale(QLocale::Japanese, QLocale::Japan), QString()},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("&Undo")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    // Runs after the new default is set and before the form is made, so the texts are chosen for
    // this case's language.
    vcl::Application->Initialize();
    MemoForm form;
    const std::unique_ptr<QMenu> menu(form.Memo1->memo()->createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    const QString undo = menu->actions().first()->text().section(u'\t', 0, 0);  // no shortcut
    if (c.undo.isEmpty()) {
      // Looks for the words within the text because a translated entry may carry a shortcut letter
      // as well.
      EXPECT_TRUE(undo.contains(QStringLiteral("元に戻す"))) << undo.toStdString();
    } else {
      EXPECT_EQ(undo, c.undo);
    }
  }
  // The default locale belongs to the whole process, so later tests would otherwise run in the
  // language of the last case.
  QLocale::setDefault(saved);
  vcl::Application->Initialize();
}

}  // namespace
