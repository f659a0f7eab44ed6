// Every tool with a spooler that is not there, and with one whose answer is larger than the
// tools accept: the tools that report a failed enumeration show the error box for it, the
// platform printer list stays silent and empty.
#include "counter/ZantolyUnit.h"
#include "detail_viewers/QuendralUnit.h"
#include "detail_viewers/TaviskUnit.h"
#include "frame/MessageBoxes.h"
#include "list_tools/EbbrithUnit.h"
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "pause_control/HalveskUnit.h"
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "tests/cups/HostileServer.h"
#include "tests/cups/ToolOnCups.h"

namespace cupstest {
namespace {

// What one press left in the list.
template <class Form>
QStringList listAfterPress() {
  // Each call builds a new form, so entries from an earlier press cannot reach this result.
  Form form;
  form.Show();
  press(*form.Button1);
  return entries(*form.ListBox1);
}

// The button is a template argument, so each instance is a plain function without parameters,
// which is what the press pointer in the table below can hold.
template <vcl::TButton* ZantolyUnit::TForm1::*button>
QStringList zantolyPress() {
  ZantolyUnit::TForm1 form;
  form.Show();
  press(*(form.*button));
  // This list is a constant and is not read from the form. For Zantoly the check that nothing is
  // listed therefore holds of itself, and the box checks do the testing.
  return {};
}

class DeadSpooler : public ToolOnCups {
 protected:
  void SetUp() override {
    ToolOnCups::SetUp();
    // No form exists yet at this point: the tests build theirs in their bodies, after the spooler
    // has been made unavailable.
    useDeadSpooler();
  }
};

struct Button {
  const char* button;
  QStringList (*press)();
};

// Every button whose enumeration shows the error box when it fails.
std::vector<Button> enumerationButtons() {
  return {
      {"Quendral's list", listAfterPress<QuendralUnit::TForm1>},
      {"Morvane", linesAfterPress<MorvaneUnit::TForm1, &MorvaneUnit::TForm1::Button1,
                                  &MorvaneUnit::TForm1::Memo1>},
      {"Sildrec", linesAfterPress<SildrecUnit::TForm1, &SildrecUnit::TForm1::Button1,
                                  &SildrecUnit::TForm1::Memo1>},
      {"Ebbrith's local printers",
       linesAfterPress<EbbrithUnit::TForm1, &EbbrithUnit::TForm1::Button2,
                       &EbbrithUnit::TForm1::Memo2>},
      {"Zantoly's EnumPrinters", zantolyPress<&ZantolyUnit::TForm1::Button2>},
      {"Zantoly's 共有プリンタ数", zantolyPress<&ZantolyUnit::TForm1::Button3>},
  };
}

TEST_F(DeadSpooler, EveryEnumerationButtonShowsTheErrorBoxForAnUnavailableSpooler) {
  const QString unavailable = QString::fromStdU16String(frame::errorText(RPC_S_SERVER_UNAVAILABLE));
  ASSERT_FALSE(unavailable.isEmpty());
  for (const Button& c : enumerationButtons()) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(c.press(), QStringList()) << "nothing listed";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QString());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(shown(), QStringList({unavailable}));
  }
}

// The provider list is the server's: without a server there is none.
TEST_F(DeadSpooler, EbbrithsProviderListShowsTheErrorBox) {
  const QStringList lines = linesAfterPress<EbbrithUnit::TForm1, &EbbrithUnit::TForm1::Button1,
                                            &EbbrithUnit::TForm1::Memo1>();
  EXPECT_EQ(lines, QStringList());
  EXPECT_EQ(shown(),
            QStringList({QString::fromStdU16String(frame::errorText(RPC_S_SERVER_UNAVAILABLE))}));
}

TEST_F(DeadSpooler, ThePlatformPrinterListStaysSilentAndEmpty) {
  EXPECT_EQ(listAfterPress<TaviskUnit::TForm1>(), QStringList()) << "Tavisk";
  HalveskUnit::TForm1 halvesk;
  // Halvesk fills its list when it is first shown, so no button is pressed.
  halvesk.Show();
  EXPECT_EQ(entries(*halvesk.ListBox1), QStringList()) << "Halvesk";
  EXPECT_EQ(shown(), QStringList());
  // Comes after the check for silence, because this button shows a box even when nothing fails.
  zantolyPress<&ZantolyUnit::TForm1::Button1>();
  EXPECT_EQ(shown(), QStringList({"0"})) << "Printers.Count: its count, no error box";
}

// A server whose every answer nests collections deeper than the tools accept.
class OversizedAnswer : public ToolOnCups {
 protected:
  void SetUp() override {
    ToolOnCups::SetUp();
    setenv("CUPS_SERVER", server_.socket().c_str(), 1);
    winspool::installSystemSpooler();
  }

 private:
  HostileServer server_{[](Reply& r, int) {
    IppBytes ipp;
    ipp.printer("deep").value(0x34, "media-col", "");
    for (int i = 0; i < 100; ++i) ipp.value(0x4A, "", "member").value(0x34, "", "");
    r.ipp(ipp.end().bytes());
  }};
};

TEST_F(OversizedAnswer, EveryEnumerationButtonSaysTheAnswerIsLargerThanTheToolAccepts) {
  const QString larger =
      QString::fromStdU16String(frame::errorText(ERROR_MESSAGE_EXCEEDS_MAX_SIZE));
  ASSERT_FALSE(larger.isEmpty());
  EXPECT_NE(larger, QString::fromStdU16String(frame::errorText(RPC_S_SERVER_UNAVAILABLE)));
  for (const Button& c : enumerationButtons()) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(c.press(), QStringList()) << "nothing listed";
    EXPECT_EQ(shown(), QStringList({larger}));
  }
  EXPECT_EQ(listAfterPress<TaviskUnit::TForm1>(), QStringList()) << "Tavisk";
  EXPECT_EQ(shown(), QStringList()) << "the platform printer list stays silent";
}

}  // namespace
}  // namespace cupstest
