// A tool where Qt's own translations are not installed (the package only recommends them): this
// program's qt.conf, one of its resources, points Qt at a translations folder that is not there.
// The tool starts in Japanese all the same: its own texts are Japanese, Qt's menus English.
#include "list_tools/MorvaneUnit.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Fixtures.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

using Op = winspool::MemorySpooler::Op;

// Japanese for the message table (the C library's variables) and for Qt (the default locale).
class JapaneseUser : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    if (qEnvironmentVariableIsSet("LC_ALL")) savedLcAll_ = qgetenv("LC_ALL");
    qputenv("LC_ALL", "ja_JP.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    vcl::Application->Initialize();
  }
  void TearDown() override {
    if (savedLcAll_) {
      qputenv("LC_ALL", *savedLcAll_);
    } else {
      qunsetenv("LC_ALL");
    }
    QLocale::setDefault(savedLocale_);
    vcl::Application->Initialize();
    SpoolerTest::TearDown();
  }

 private:
  std::optional<QByteArray> savedLcAll_;
  QLocale savedLocale_;
};

TEST(WithoutQtTranslations, QtFindsNoTranslationsFolder) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  EXPECT_TRUE(folder.endsWith(QStringLiteral("/no-qt-translations"))) << folder.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST_F(JapaneseUser, ToolShowsItsJapaneseTextsAndQtsEnglishMenus) {
  MorvaneUnit::TForm1 form;
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.widget()->window()));

  const std::unique_ptr<QMenu> menu(form.Memo1->memo()->createStandardContextMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().first()->text().section(u'\t', 0, 0), QStringLiteral("&Undo"));

  spooler->failNext(Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  QTest::mouseClick(form.Button1->button(), Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("印刷スプーラを利用できません。"));
}

}  // namespace
