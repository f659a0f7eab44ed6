// Sildrec leaves out the printers marked hidden, testing no other attribute bit; Morvane does not.
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "list_tools/tests/ListToolTest.h"

namespace {

using namespace list_tools_test;
using winspool::printerNamed;

class HiddenPrinterTest : public testsupport::SpoolerTest {};

// Each case becomes one printer, and both tools read the same spooler, so the two memos differ by
// the hidden bit alone.
TEST_F(HiddenPrinterTest, OnlyTheHiddenBitDecides) {
  struct Case {
    DWORD attributes;
    bool listedBySildrec;
  };
  // The last two rows are complements: with all 32 bits set the printer is left out, and with just
  // the hidden bit cleared it is listed.
  const Case cases[] = {
      {0, true},
      {PRINTER_ATTRIBUTE_LOCAL, true},
      {PRINTER_ATTRIBUTE_NETWORK, true},
      {PRINTER_ATTRIBUTE_HIDDEN, false},
      {PRINTER_ATTRIBUTE_HIDDEN | PRINTER_ATTRIBUTE_LOCAL, false},
      {PRINTER_ATTRIBUTE_HIDDEN | PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED, false},
      {0xFFFFFFFFu, false},
      {0xFFFFFFFFu & ~PRINTER_ATTRIBUTE_HIDDEN, true},
  };
  QStringList all;
  QStringList notHidden;
  for (const Case& c : cases) {
    // The hexadecimal attributes serve as the name, so hidden plus local, 0x60, is listed as "60"
    // and a failed comparison shows the bits concerned.
    const QString name = QString::number(c.attributes, 16);
    spooler->printers.push_back(printerNamed(name.toStdU16String(), c.attributes));
    all << name;
    if (c.listedBySildrec) notHidden << name;
  }
  SildrecUnit::TForm1 sildrec;
  press(*sildrec.Button1);
  EXPECT_EQ(lines(*sildrec.Memo1), notHidden);

  MorvaneUnit::TForm1 morvane;
  press(*morvane.Button1);
  EXPECT_EQ(lines(*morvane.Memo1), all) << "the level-5 list keeps hidden printers";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HiddenPrinterTest, AllHiddenGivesAnEmptyMemoAndNoBox) {
  spooler->printers = {printerNamed(u"a", PRINTER_ATTRIBUTE_HIDDEN),
                       printerNamed(u"b", PRINTER_ATTRIBUTE_HIDDEN | PRINTER_ATTRIBUTE_NETWORK)};
  SildrecUnit::TForm1 sildrec;
  press(*sildrec.Button1);
  // The raw text is compared, so a line break left behind for a skipped printer would fail here.
  EXPECT_EQ(sildrec.Memo1->memo()->toPlainText(), QString()) << "not even empty lines";
  EXPECT_TRUE(boxes.empty());
  // A sizing call comes first and a call with a buffer second, so the memo is empty through
  // filtering and not through a failed query.
  ASSERT_EQ(spooler->calls().size(), 2u);
  EXPECT_TRUE(spooler->calls()[1].hasBuffer) << "the query itself succeeded";
}

}  // namespace
