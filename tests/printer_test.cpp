// The printer object and its platform printer list, on the memory spooler.
#include "platform/vcl/Printers.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"

#include <new>

namespace {

using winspool::MemorySpooler;
using winspool::printerNamed;
using Op = MemorySpooler::Op;

// 0x2 | 0x4 = 0x6, the flags that each expected enumeration below is built with.
constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;

// The printer object keeps its list once filled, so each test starts and ends by dropping the
// object; otherwise one test's printers would show up in the next.
class PrinterListTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    vcl::SetPrinter(nullptr);  // a fresh printer object, as at the start of a run
  }
  void TearDown() override {
    // The returned owner is discarded, which destroys the test's printer object while the memory
    // spooler and the recording presenter are still installed. The check of boxes therefore covers
    // its destruction too.
    vcl::SetPrinter(nullptr);
    EXPECT_TRUE(boxes.empty()) << "the printer object shows no message";
    SpoolerTest::TearDown();
  }

  // Goes through vcl::Printer() at each call, so it creates the object if there is none, and the
  // first call on a new object triggers the fill. The names are copied, so a result stays
  // comparable after the spooler changes.
  static QStringList listed() {
    const vcl::TStrings* list = vcl::Printer()->Printers();
    QStringList names;
    for (int i = 0; i < list->Count(); ++i) names << list->Strings(i);
    return names;
  }

  // The two calls of the list's sized query for the printers the spooler now holds.
  std::vector<MemorySpooler::Call> fillingCalls() const {
    // Measured from the printers held at this moment: call it after the last change to them and
    // before the fill, or the expected buffer size will not match.
    const DWORD needed = testsupport::neededFor(4, spooler->printers);
    return {testsupport::enumCall(kFlags, std::nullopt, 4, false, 0),
            testsupport::enumCall(kFlags, std::nullopt, 4, true, needed)};
  }
};

TEST_F(PrinterListTest, ObjectAndListAreCreatedOnFirstUseOnly) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TPrinter* printer = vcl::Printer();
  EXPECT_EQ(vcl::Printer(), printer) << "one printer object for the run";
  // Checked before Printers() is called, since that call is what starts the enumeration.
  EXPECT_TRUE(spooler->calls().empty()) << "creating the object does not fill its list";
  const vcl::TStrings* list = printer->Printers();
  EXPECT_EQ(vcl::Printer()->Printers(), list) << "the same list at every use";
}

TEST_F(PrinterListTest, FilledByTheLevel4EnumerationOfLocalPrintersAndConnections) {
  spooler->printers = {printerNamed(u"local"),
                       printerNamed(u"\\\\host\\connection", PRINTER_ATTRIBUTE_NETWORK),
                       printerNamed(u"日本語プリンタ"), printerNamed(u"local"),
                       printerNamed(u"hidden", PRINTER_ATTRIBUTE_HIDDEN)};
  const auto expectedCalls = fillingCalls();
  EXPECT_EQ(listed(),
            QStringList({"local", "\\\\host\\connection", "日本語プリンタ", "local", "hidden"}))
      << "one entry per record, spooler order, unsorted, duplicates and hidden printers kept";
  EXPECT_EQ(spooler->calls(), expectedCalls)
      << "flags 0x6, null name, level 4: first without buffer and size 0, then with the exact size";
  EXPECT_EQ(kFlags, 0x6u);
}

TEST_F(PrinterListTest, NullPrinterNameGivesAnEmptyEntry) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b")};
  // The record itself stays and only its name is null, so the list must still count two entries,
  // the second one empty.
  spooler->printers[1].printerName = std::nullopt;
  EXPECT_EQ(listed(), QStringList({"a", ""}));
}

TEST_F(PrinterListTest, FilledOnceAndKeptUnchangedForTheRun) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b")};
  EXPECT_EQ(listed(), QStringList({"a", "b"}));
  // One printer is added and one removed, so a refill would show up either way. Clearing the log
  // then makes any later call visible.
  spooler->printers.push_back(printerNamed(u"installed later"));
  spooler->removePrinter(u"a");
  spooler->clearCalls();
  EXPECT_EQ(listed(), QStringList({"a", "b"}));
  EXPECT_EQ(listed(), QStringList({"a", "b"}));
  EXPECT_TRUE(spooler->calls().empty()) << "no further enumeration in the run";
}

TEST_F(PrinterListTest, NothingNeededLeavesTheListEmptyForTheRun) {
  // No printers are set, so the sizing call reports 0 bytes and the fill ends there.
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_EQ(
      spooler->calls(),
      (std::vector<MemorySpooler::Call>{testsupport::enumCall(kFlags, std::nullopt, 4, false, 0)}))
      << "no second call when 0 bytes are needed";
  spooler->printers = {printerNamed(u"installed later")};
  EXPECT_TRUE(listed().isEmpty());
  // The log was not cleared, so a size of 1 still means the first sizing call alone.
  EXPECT_EQ(spooler->calls().size(), 1u);
}

TEST_F(PrinterListTest, FailedFirstCallThatLeavesNothingNeededLeavesTheListEmptyForTheRun) {
  spooler->printers = {printerNamed(u"a")};
  // Only the next enumeration fails. The second listed() would therefore find "a" if it asked
  // again.
  spooler->failNext(Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_EQ(spooler->calls().size(), 1u);
  EXPECT_TRUE(listed().isEmpty()) << "not filled again although the spooler answers now";
  EXPECT_EQ(spooler->calls().size(), 1u);
}

TEST_F(PrinterListTest, FailedSecondCallLeavesTheListEmptyForTheRun) {
  spooler->printers = {printerNamed(u"a")};
  const DWORD needed = testsupport::neededFor(4, spooler->printers);
  // The sizing call sees one printer and the second call passes a buffer of that size, but by then
  // there are two records to pack, so the buffer is too small and the call fails.
  spooler->addAfterNextEnumerate(printerNamed(u"added between the calls"));
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{
                                  testsupport::enumCall(kFlags, std::nullopt, 4, false, 0),
                                  testsupport::enumCall(kFlags, std::nullopt, 4, true, needed)}))
      << "no retry";
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_EQ(spooler->calls().size(), 2u);
}

TEST_F(PrinterListTest, AllocationFailureDiscardsTheListAndTheNextUseFillsItAnew) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TPrinter* printer = vcl::Printer();
  // Armed after the printer object exists, so that the allocation that throws is the buffer made
  // between the sizing call and the filling call.
  testsupport::failNextArrayAllocation();
  EXPECT_THROW(printer->Printers(), std::bad_alloc);
  // Shows that the armed failure was used up here and cannot strike a later allocation.
  EXPECT_FALSE(testsupport::arrayAllocationArmed());
  EXPECT_EQ(spooler->calls().size(), 1u) << "the exception leaves before the second call";

  spooler->printers.push_back(printerNamed(u"installed after the failure"));
  spooler->clearCalls();
  // Computed after the push_back, so the expected size covers both printers.
  const auto expectedCalls = fillingCalls();
  EXPECT_EQ(vcl::Printer(), printer) << "the printer object stays";
  EXPECT_EQ(listed(), QStringList({"a", "installed after the failure"}));
  EXPECT_EQ(spooler->calls(), expectedCalls);

  spooler->printers.push_back(printerNamed(u"installed after the refill"));
  spooler->clearCalls();
  EXPECT_EQ(listed(), QStringList({"a", "installed after the failure"}));
  EXPECT_TRUE(spooler->calls().empty()) << "filled once the fill succeeded";
}

TEST_F(PrinterListTest, AFreshPrinterObjectFillsItsOwnList) {
  spooler->printers = {printerNamed(u"a")};
  EXPECT_EQ(listed(), QStringList({"a"}));
  spooler->printers.push_back(printerNamed(u"b"));
  // Holding the old object keeps its address occupied, so the new one cannot be placed there and
  // the pointer comparison below is meaningful.
  const std::unique_ptr<vcl::TPrinter> previous = vcl::SetPrinter(nullptr);
  ASSERT_NE(previous, nullptr);
  EXPECT_NE(vcl::Printer(), previous.get());
  EXPECT_EQ(listed(), QStringList({"a", "b"}));
}

}  // namespace
