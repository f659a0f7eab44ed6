// Quendral on a private daemon, driven through its widgets.
#include "detail_viewers/QuendralUnit.h"
#include "platform/winapi/winuser.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "tests/cups/CupsTestSupport.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace cupstest {
namespace {

class QuendralOnCups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { daemon_ = std::make_unique<PrivateCups>(); }
  static void TearDownTestSuite() { daemon_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(daemon_->running()) << "the private cupsd did not start";
    daemon_->use();
    winapi::setMessageBoxPresenter([this](const winapi::MessageBoxCall& call) {
      boxes.push_back(call);
      return IDOK;
    });
    form = std::make_unique<QuendralUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    form.reset();
    winapi::setMessageBoxPresenter({});
  }

  static PrivateCups& daemon() { return *daemon_; }

  void pressListButton() { QTest::mouseClick(form->Button1->button(), Qt::LeftButton); }

  QStringList entries() const {
    QStringList names;
    const QListWidget* list = form->ListBox1->list();
    for (int i = 0; i < list->count(); ++i) names.append(list->item(i)->text());
    return names;
  }

  void select(const QString& name) {
    QListWidget* list = form->ListBox1->list();
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.front()).center());
  }

  // The grid's values by key.
  std::map<std::string, std::string> grid() const {
    std::map<std::string, std::string> values;
    const QTableWidget* table = form->ValueListEditor1->table();
    for (int row = 0; row < table->rowCount(); ++row)
      values[table->item(row, 0)->text().toStdString()] = table->item(row, 1)->text().toStdString();
    return values;
  }

  std::unique_ptr<QuendralUnit::TForm1> form;
  std::vector<winapi::MessageBoxCall> boxes;

 private:
  static inline std::unique_ptr<PrivateCups> daemon_;
};

bool isRemote(const std::map<std::string, std::string>& attributes) {
  return (std::stoul(attributes.at("printer-type")) & CUPS_PRINTER_REMOTE) != 0;
}

TEST_F(QuendralOnCups, ListIsTheDaemonsLocalQueuesInItsOrder) {
  QStringList expected;
  for (const std::string& name : daemon().queues()) {
    if (!isRemote(daemon().attributes(name))) expected.append(QString::fromStdString(name));
  }
  ASSERT_GE(expected.size(), 2);
  pressListButton();
  EXPECT_EQ(entries(), expected);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(QuendralOnCups, SelectionShowsThatQueuesValues) {
  pressListButton();
  for (const std::string name : {"beta", "alpha", "プリンタ", "p%41"}) {
    SCOPED_TRACE(name);
    const std::map<std::string, std::string> daemonSays = daemon().attributes(name);
    ASSERT_FALSE(daemonSays.empty()) << "not a queue of the fixture";
    select(QString::fromStdString(name));
    const std::map<std::string, std::string> shown = grid();
    EXPECT_EQ(shown.at("pServerName"), "");
    EXPECT_EQ(shown.at("pPrinterName"), name);
    EXPECT_EQ(shown.at("pShareName"), daemonSays.at("printer-is-shared") == "true" ? name : "");
    EXPECT_EQ(shown.at("pPortName"), daemonSays.at("device-uri"));
    EXPECT_EQ(shown.at("pDriverName"), daemonSays.at("printer-make-and-model"));
    EXPECT_EQ(shown.at("pComment"), daemonSays.at("printer-info"));
    EXPECT_EQ(shown.at("pLocation"), daemonSays.at("printer-location"));
    EXPECT_EQ(shown.at("DefaultPriority"), daemonSays.at("job-priority"));
    EXPECT_EQ(shown.at("cJobs"), std::to_string(daemon().jobCount(name)));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(QuendralOnCups, NoDaemonShowsNothing) {
  char folder[] = "/tmp/no-cups.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("CUPS_SERVER", (std::string(folder) + "/cups.sock").c_str(), 1);
  winspool::installSystemSpooler();
  pressListButton();
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(boxes.empty());
  rmdir(folder);
}

}  // namespace
}  // namespace cupstest

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication platform(argc, argv);
  vcl::TApplication application;
  application.Initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
