// Quendral on a private daemon, driven through its widgets.
#include "detail_viewers/QuendralUnit.h"
#include "tests/cups/ToolOnCups.h"

namespace cupstest {
namespace {

// The window is made after the base SetUp has pointed the process at the private daemon, and
// destroyed before the base TearDown puts the message box presenter back.
class QuendralOnCups : public ToolOnCups {
 protected:
  void SetUp() override {
    ToolOnCups::SetUp();
    form = std::make_unique<QuendralUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    form.reset();
    ToolOnCups::TearDown();
  }

  std::unique_ptr<QuendralUnit::TForm1> form;
};

TEST_F(QuendralOnCups, ListIsTheDaemonsLocalQueuesInItsOrder) {
  const QStringList expected =
      toQt(namesWhere(daemon().described(), [](const DaemonQueue& q) { return !q.remote(); }));
  // At least two names are needed for the comparison to say anything about order.
  ASSERT_GE(expected.size(), 2);
  press(*form->Button1);
  EXPECT_EQ(entries(*form->ListBox1), expected);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(QuendralOnCups, SelectionShowsThatQueuesValues) {
  // Fills the list box, from which select picks each name below.
  press(*form->Button1);
  // The names include non-ASCII text and a percent sign. Decoding "p%41" as a URL escape would
  // give "pA", a different name.
  for (const std::string name : {"beta", "alpha", "プリンタ", "p%41"}) {
    SCOPED_TRACE(name);
    // The expected values are asked of the daemon directly, not through the tool.
    const DaemonQueue daemonSays{name, daemon().attributes(name)};
    ASSERT_FALSE(daemonSays.attributes.empty()) << "not a queue of the fixture";
    ASSERT_TRUE(select(*form->ListBox1, QString::fromStdString(name)));
    const std::map<std::string, std::string> shown = values(*form->ValueListEditor1);
    EXPECT_EQ(shown.at("pServerName"), "");
    EXPECT_EQ(shown.at("pPrinterName"), name);
    // A queue that is not shared must show an empty share name, not its own name.
    EXPECT_EQ(shown.at("pShareName"), daemonSays.shared() ? name : "");
    EXPECT_EQ(shown.at("pPortName"), daemonSays["device-uri"]);
    EXPECT_EQ(shown.at("pDriverName"), daemonSays["printer-make-and-model"]);
    EXPECT_EQ(shown.at("pComment"), daemonSays["printer-info"]);
    EXPECT_EQ(shown.at("pLocation"), daemonSays["printer-location"]);
    EXPECT_EQ(shown.at("DefaultPriority"), daemonSays["job-priority"]);
    // The grid holds text, so the daemon's job count is turned into decimal digits before
    // comparing.
    EXPECT_EQ(shown.at("cJobs"), std::to_string(daemon().jobCount(name)));
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace cupstest
