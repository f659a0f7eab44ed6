// The spooler API's buffer contract and record layout, over the memory backend.
#include "platform/winapi/winerror.h"
#include "platform/winspool/Levels.h"
#include "platform/winspool/Packing.h"
#include "platform/winspool/winspool.h"
#include "tests/support/Fixtures.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using testsupport::SpoolerTest;
using winspool::PrinterDescription;

// Checks the layout, size accounting and error reporting of the printer queries against an
// in-memory spooler. The fixture fills that spooler with one description that has twelve texts and
// one that has only a name. Most tests go through enumerateAll, which asks for the size and then
// fills a buffer of just that size, and BufferBounds checks where a string starts before reading
// it. The tests after the fixture's own call the level tables and packing functions directly,
// without a spooler. Tests that need other printers change spooler->printers before they ask.
PrinterDescription fullPrinter() {
  PrinterDescription p;
  p.serverName = u"\\\\host";
  p.printerName = u"レーザー A";
  p.shareName = u"laser";
  p.portName = u"file:///dev/null";
  p.driverName = u"Generic PostScript";
  p.comment = u"second floor";
  p.location = u"Room 2";
  p.sepFile = u"banner";
  p.printProcessor = u"winprint";
  p.datatype = u"RAW";
  p.parameters = u"a=b";
  p.description = u"レーザー A,Generic,Room 2";
  p.flags = PRINTER_ENUM_ICON8;
  p.attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL;
  // Apart from the status, the numbers from here to the timeouts all differ, so a record that
  // swaps two of them fails the comparison.
  p.priority = 1;
  p.defaultPriority = 50;
  p.startTime = 60;
  p.untilTime = 4294967295u;
  p.status = PRINTER_STATUS_PAUSED;
  p.cJobs = 3;
  p.averagePPM = 12;
  p.deviceNotSelectedTimeout = 15000;
  p.transmissionRetryTimeout = 45000;
  return p;
}

// Every string of the packed records lies after the records and inside the buffer.
class BufferBounds {
 public:
  // recordBytes covers all the records together, not one: two records need twice the record size.
  // Only addresses are kept, so the buffer must outlive this object.
  BufferBounds(const BYTE* buffer, std::size_t recordBytes, std::size_t size)
      : strings_(buffer + recordBytes), end_(buffer + size) {}

  // Pass only pointers that should be set; callers compare absent texts with nullptr themselves.
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value, so the
  // string is read even after a failed check.
  std::u16string text(LPCWSTR pointer) const {
    const auto* at = reinterpret_cast<const BYTE*>(pointer);
    EXPECT_GE(at, strings_);
    EXPECT_LT(at, end_);
    return std::u16string(pointer);
  }

 private:
  const BYTE* strings_;
  const BYTE* end_;
};

// The records hold absolute addresses into `buffer`, so it must stay alive and unchanged while
// they are read. A copy of the buffer would still point into the first one.
struct Enumerated {
  std::vector<BYTE> buffer;
  DWORD needed = 0;
  DWORD returned = 0;
};

// Makes the usual two calls. The first passes no buffer and its result is ignored, since with
// printers present it fails and only reports the size; the second must succeed with exactly that
// size.
Enumerated enumerateAll(DWORD level) {
  Enumerated result;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &result.needed, &result.returned);
  // Filled with a non-zero byte so that a null pointer or a zero found later was written by the
  // call and not left over from the allocation.
  result.buffer.assign(result.needed, 0xCD);
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, result.buffer.data(), result.needed,
                            &result.needed, &result.returned));
  // `needed` and `returned` hold what the second call wrote, so the tests check the values that go
  // with the filled buffer.
  return result;
}

class PackingTest : public SpoolerTest {
 protected:
  // The order of the two printers matters: the tests expect the full one as record 0 and the
  // sparse one as record 1. The sparse one is hidden, yet still has to be listed.
  void SetUp() override {
    SpoolerTest::SetUp();
    PrinterDescription sparse = winspool::printerNamed(u"p2");
    sparse.attributes = PRINTER_ATTRIBUTE_HIDDEN;
    spooler->printers = {fullPrinter(), sparse};
  }
};

TEST_F(PackingTest, Level2RecordsComeFirstAndTheirStringsAfterThem) {
  const Enumerated got = enumerateAll(2);
  ASSERT_EQ(got.returned, 2u);
  const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(got.buffer.data());
  const BufferBounds bounds(got.buffer.data(), 2 * sizeof(PRINTER_INFO_2W), got.needed);
  const PRINTER_INFO_2W& full = records[0];
  EXPECT_EQ(bounds.text(full.pServerName), u"\\\\host");
  EXPECT_EQ(bounds.text(full.pPrinterName), u"レーザー A");
  EXPECT_EQ(bounds.text(full.pShareName), u"laser");
  EXPECT_EQ(bounds.text(full.pPortName), u"file:///dev/null");
  EXPECT_EQ(bounds.text(full.pDriverName), u"Generic PostScript");
  EXPECT_EQ(bounds.text(full.pComment), u"second floor");
  EXPECT_EQ(bounds.text(full.pLocation), u"Room 2");
  EXPECT_EQ(bounds.text(full.pSepFile), u"banner");
  EXPECT_EQ(bounds.text(full.pPrintProcessor), u"winprint");
  EXPECT_EQ(bounds.text(full.pDatatype), u"RAW");
  EXPECT_EQ(bounds.text(full.pParameters), u"a=b");
  EXPECT_EQ(full.pDevMode, nullptr);
  EXPECT_EQ(full.pSecurityDescriptor, nullptr);
  EXPECT_EQ(full.Attributes, PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(full.Priority, 1u);
  EXPECT_EQ(full.DefaultPriority, 50u);
  EXPECT_EQ(full.StartTime, 60u);
  EXPECT_EQ(full.UntilTime, 4294967295u);
  EXPECT_EQ(full.Status, PRINTER_STATUS_PAUSED);
  EXPECT_EQ(full.cJobs, 3u);
  EXPECT_EQ(full.AveragePPM, 12u);

  const PRINTER_INFO_2W& sparse = records[1];
  EXPECT_EQ(bounds.text(sparse.pPrinterName), u"p2");
  // A text that was not set arrives as a null pointer, not as a pointer to an empty string.
  for (LPWSTR field : {sparse.pServerName, sparse.pShareName, sparse.pPortName, sparse.pDriverName,
                       sparse.pComment, sparse.pLocation, sparse.pSepFile, sparse.pPrintProcessor,
                       sparse.pDatatype, sparse.pParameters})
    EXPECT_EQ(field, nullptr);
  EXPECT_EQ(sparse.Attributes, PRINTER_ATTRIBUTE_HIDDEN);
}

TEST_F(PackingTest, NeededSizeIsTheRecordsAndTheirTerminatedStringsExactly) {
  struct Case {
    DWORD level;
    std::size_t recordSize;
    std::size_t stringUnits;  // UTF-16 units of both printers' strings, terminators included
  };
  const PrinterDescription full = fullPrinter();
  // A set text costs its length plus one terminator, an unset one nothing: "laser" counts 6.
  auto units = [](const winspool::CompactText& t) { return t ? t->size() + 1 : 0; };
  // The description is left out because level 2 has no member for it. The closing 3 is "p2" with
  // its terminator. The sum is 103 units, or 206 bytes after the two records.
  const std::size_t level2 = units(full.serverName) + units(full.printerName) +
                             units(full.shareName) + units(full.portName) + units(full.driverName) +
                             units(full.comment) + units(full.location) + units(full.sepFile) +
                             units(full.printProcessor) + units(full.datatype) +
                             units(full.parameters) + 3;
  const Case cases[] = {
      {1, sizeof(PRINTER_INFO_1W),
       units(full.description) + units(full.printerName) + units(full.comment) + 3},
      {2, sizeof(PRINTER_INFO_2W), level2},
      {4, sizeof(PRINTER_INFO_4W), units(full.printerName) + units(full.serverName) + 3},
      {5, sizeof(PRINTER_INFO_5W), units(full.printerName) + units(full.portName) + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const Enumerated got = enumerateAll(c.level);
    // The two factors differ in meaning: the first counts the two printers, the second the bytes
    // in a UTF-16 unit. Level 4 has 7 + 7 + 3 = 17 units, so 34 bytes follow its records. Equality
    // also rules out padding between strings.
    EXPECT_EQ(got.needed, 2 * c.recordSize + 2 * c.stringUnits);
    EXPECT_EQ(got.returned, 2u);
  }
}

TEST_F(PackingTest, Levels1To5KeepTheirFieldsAndNulls) {
  {
    const Enumerated got = enumerateAll(1);
    const auto* r = reinterpret_cast<const PRINTER_INFO_1W*>(got.buffer.data());
    const BufferBounds bounds(got.buffer.data(), 2 * sizeof(PRINTER_INFO_1W), got.needed);
    EXPECT_EQ(r[0].Flags, PRINTER_ENUM_ICON8);
    EXPECT_EQ(bounds.text(r[0].pDescription), u"レーザー A,Generic,Room 2");
    EXPECT_EQ(bounds.text(r[0].pName), u"レーザー A");
    EXPECT_EQ(bounds.text(r[0].pComment), u"second floor");
    EXPECT_EQ(r[1].pDescription, nullptr);
    EXPECT_EQ(r[1].pComment, nullptr);
  }
  {
    const Enumerated got = enumerateAll(4);
    const auto* r = reinterpret_cast<const PRINTER_INFO_4W*>(got.buffer.data());
    const BufferBounds bounds(got.buffer.data(), 2 * sizeof(PRINTER_INFO_4W), got.needed);
    EXPECT_EQ(bounds.text(r[0].pServerName), u"\\\\host");
    EXPECT_EQ(bounds.text(r[1].pPrinterName), u"p2");
    EXPECT_EQ(r[1].pServerName, nullptr);
    EXPECT_EQ(r[1].Attributes, PRINTER_ATTRIBUTE_HIDDEN);
  }
  {
    const Enumerated got = enumerateAll(5);
    const auto* r = reinterpret_cast<const PRINTER_INFO_5W*>(got.buffer.data());
    const BufferBounds bounds(got.buffer.data(), 2 * sizeof(PRINTER_INFO_5W), got.needed);
    EXPECT_EQ(bounds.text(r[0].pPortName), u"file:///dev/null");
    EXPECT_EQ(r[0].DeviceNotSelectedTimeout, 15000u);
    EXPECT_EQ(r[0].TransmissionRetryTimeout, 45000u);
    EXPECT_EQ(r[1].pPortName, nullptr);
  }
}

TEST_F(PackingTest, BufferOneByteShortFailsWithTheNeededSize) {
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  ASSERT_GT(needed, 0u);
  std::vector<BYTE> buffer(needed - 1);
  // A second variable, so that the size reported by the failing call can be compared with the
  // first answer.
  DWORD again = 0;
  // Cleared because the sizing call above has already set an error; the code read below must come
  // from the short buffer.
  SetLastError(0);
  EXPECT_FALSE(
      EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed - 1, &again, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  EXPECT_EQ(returned, 0u);
}

TEST_F(PackingTest, NothingToReturnSucceedsWithNoBytesNeeded) {
  spooler->printers.clear();
  // Both start at 99 to prove that the call writes the zeros itself.
  DWORD needed = 99, returned = 99;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(PackingTest, BackendFailureGivesItsCodeAndNoBytesNeeded) {
  // The failure is set for the next enumeration only, so it has to come right before the call
  // under test.
  spooler->failNext(winspool::MemorySpooler::Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  DWORD needed = 99, returned = 99;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(needed, 0u);
}

TEST_F(PackingTest, UnsupportedLevelsAreRefused) {
  DWORD needed = 0, returned = 0;
  // Level 6 is refused here although GetPrinterW accepts it below: the two calls support different
  // levels.
  for (DWORD level : {0u, 3u, 6u, 7u}) {
    SCOPED_TRACE(level);
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  }
}

TEST_F(PackingTest, GetPrinterPacksOneRecordWithTheSameContract) {
  // OpenPrinterW takes a pointer to non-const characters, so the name has to be a modifiable
  // string and not a literal.
  std::u16string name = u"レーザー A";
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(handle, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, testsupport::neededFor(2, {fullPrinter()}));
  std::vector<BYTE> buffer(needed);
  // The size goes in by value and the same variable receives the answer, so `needed` is still
  // valid for the bounds below.
  ASSERT_TRUE(GetPrinterW(handle, 2, buffer.data(), needed, &needed));
  const auto* record = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  const BufferBounds bounds(buffer.data(), sizeof(PRINTER_INFO_2W), needed);
  EXPECT_EQ(bounds.text(record->pParameters), u"a=b");

  DWORD statusBytes = 0;
  // Level 6 holds a status and no strings, so the size is the bare structure and a local variable
  // can serve as the buffer.
  GetPrinterW(handle, 6, nullptr, 0, &statusBytes);
  ASSERT_EQ(statusBytes, sizeof(PRINTER_INFO_6));
  PRINTER_INFO_6 status{};
  ASSERT_TRUE(GetPrinterW(handle, 6, reinterpret_cast<LPBYTE>(&status), statusBytes, &statusBytes));
  EXPECT_EQ(status.dwStatus, PRINTER_STATUS_PAUSED);
  EXPECT_TRUE(ClosePrinter(handle));
}

TEST_F(PackingTest, HandlesAreCheckedAgainstTheTable) {
  std::u16string name = u"p2";
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  EXPECT_TRUE(ClosePrinter(handle));
  // Closing takes the handle out of the table, so the same value is refused from then on, by
  // GetPrinterW too.
  EXPECT_FALSE(ClosePrinter(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(handle, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A value that was never handed out must be looked up and refused, not followed as a pointer.
  EXPECT_FALSE(ClosePrinter(reinterpret_cast<HANDLE>(0x5151)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  std::u16string missing = u"nobody";
  // Starts non-null so that the null seen afterwards proves that a failed open clears the caller's
  // handle.
  HANDLE none = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(missing.data(), &none, nullptr));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // Neither the closed handle nor the failed open may leave an entry behind.
  EXPECT_EQ(spooler->openHandles(), 0);
}

TEST_F(PackingTest, ControlNeedsAdministerAccessOnTheHandle) {
  std::u16string name = u"p2";
  HANDLE plain = nullptr;
  // With no defaults passed, the handle opens but carries no right to administer, so the pause
  // below is denied.
  ASSERT_TRUE(OpenPrinterW(name.data(), &plain, nullptr));
  EXPECT_FALSE(SetPrinterW(plain, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &full));
  EXPECT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(spooler->find(u"p2")->status & PRINTER_STATUS_PAUSED, PRINTER_STATUS_PAUSED);
  // Sent on the handle that has full access, so the refusal can only be about the unknown command.
  EXPECT_FALSE(SetPrinterW(admin, 0, nullptr, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_COMMAND);
  ClosePrinter(plain);
  ClosePrinter(admin);
}

}  // namespace

namespace {

TEST_F(PackingTest, StringsOfEveryShortLengthArriveWhole) {
  spooler->printers.clear();
  constexpr std::size_t kLongest = 40;  // past every copy width, into the library copy
  for (std::size_t length = 0; length <= kLongest; ++length) {
    std::u16string name;
    // Each unit of a name differs from the others, so a copy that shifts, repeats or drops a piece
    // changes the text.
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char16_t>(u'a' + i);
    spooler->printers.push_back(winspool::printerNamed(name));
  }
  const Enumerated got = enumerateAll(4);
  // Lengths run from 0 to 40 inclusive, which makes 41 printers; record i holds the name of length
  // i.
  ASSERT_EQ(got.returned, kLongest + 1);
  const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(got.buffer.data());
  const BufferBounds bounds(got.buffer.data(), got.returned * sizeof(PRINTER_INFO_4W), got.needed);
  for (std::size_t i = 0; i <= kLongest; ++i)
    EXPECT_EQ(bounds.text(records[i].pPrinterName), *spooler->printers[i].printerName);
}

// Each level's table (Levels.h) lists its record's members in the record's order, one after the
// other, up to the record's end; the build checks that it names every member once.
template <class L>
void expectTheRecordsOrder() {
  SCOPED_TRACE(L::number);
  using Record = typename L::Record;
  // Only the addresses of its members are used, never their values.
  const Record record{};
  const auto* start = reinterpret_cast<const BYTE*>(&record);
  // Rounds up to a multiple of `to`: 12 with 8 gives 19 / 8 * 8 = 16, while 16 stays 16.
  const auto alignedUp = [](std::size_t at, std::size_t to) { return (at + to - 1) / to * to; };
  std::size_t end = 0;
  // Visits the fields in table order. Each arrives as a type whose `member` is a pointer to a
  // member, and `end` carries the end of the previous member from one visit to the next.
  winspool::eachField<L>([&]<class Field>(Field) {
    using Member = std::remove_cvref_t<decltype(record.*Field::member)>;
    const auto* at = reinterpret_cast<const BYTE*>(&(record.*Field::member));
    const auto offset = static_cast<std::size_t>(at - start);
    // A member must start at the first aligned place after the previous one. After a DWORD ending
    // at 4, a pointer aligned to 8 is expected at 8; a table that lists members in another order
    // gives another offset.
    EXPECT_EQ(offset, alignedUp(end, alignof(Member))) << "a member out of order";
    end = offset + sizeof(Member);  // NOLINT(bugprone-sizeof-expression): a member's own size
  });
  // Only trailing padding may follow the last member listed.
  EXPECT_EQ(alignedUp(end, alignof(Record)), sizeof(Record));
}

TEST(LevelTables, FollowTheirRecordsMemberByMember) {
  expectTheRecordsOrder<winspool::Level1>();
  expectTheRecordsOrder<winspool::Level2>();
  expectTheRecordsOrder<winspool::Level4>();
  expectTheRecordsOrder<winspool::Level5>();
  expectTheRecordsOrder<winspool::Level6>();
}

}  // namespace

namespace {

// The release callback takes no arguments, so its count lives in a global, which has to be reset
// before each packing.
int releases = 0;
void countRelease() { ++releases; }

// Packing that lets the descriptions go lays out the same bytes, empties each description, and
// hands memory back after every stretch of texts, for every level.
TEST(PackingReleasing, LaysOutWhatPackDoesAndEmptiesTheDescriptions) {
  for (const DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    std::vector<PrinterDescription> printers(40, fullPrinter());
    const std::size_t size = winspool::packedSize(level, printers);
    // Both at the same place: the same records with their strings at the same offsets.
    std::vector<BYTE> place(size);
    // Has to run before packReleasing, which empties the descriptions that both read.
    winspool::pack(level, printers, place.data());
    const std::vector<BYTE> fromPack = place;
    // Packing as many empty descriptions costs only the records, so the difference is what the
    // texts take.
    const std::size_t textBytes =
        size - winspool::packedSize(level, std::vector<PrinterDescription>(printers.size()));
    std::fill(place.begin(), place.end(), BYTE{0});  // as the records' padding is
    releases = 0;
    // A quarter of the texts is ten printers' worth, since all forty are alike. At level 4 each
    // has 28 bytes of text, 1120 in all, so a stretch is 280 bytes and four releases follow.
    winspool::packReleasing(level, printers, place.data(), textBytes / 4, countRelease);
    EXPECT_EQ(releases, 4);
    // The whole description goes back to its default, including numbers and texts that this level
    // does not pack.
    for (const PrinterDescription& p : printers) EXPECT_EQ(p, PrinterDescription{});
    EXPECT_EQ(place, fromPack);
  }
}

// `count` printers, each with a name of `length` characters and no other text.
std::vector<PrinterDescription> printersNamed(std::size_t count, std::size_t length) {
  PrinterDescription p;
  p.printerName = std::u16string(length, u'n');
  return std::vector<PrinterDescription>(count, p);
}

// The memory of a kept answer goes back in stretches only when its texts outweigh the rest of
// what packing it holds: its records and its descriptions. At the balance (each name, with its
// terminator, as many bytes as its record and its description) they do not.
TEST(PackingReleasing, HandsMemoryBackOnlyWhenTheTextsOutweighTheRest) {
  constexpr std::size_t kCount = 3;
  for (const DWORD level : {1u, 2u, 4u, 5u}) {
    // One empty description packs to a bare record, which gives the record size for any level
    // without naming its type.
    const std::size_t record = winspool::packedSize(level, std::vector<PrinterDescription>(1));
    // Turns bytes into UTF-16 units and takes one off for the terminator. If record and
    // description took 24 and 200 bytes, the balance would be 224 / 2 - 1 = 111 characters, which
    // with the terminator is 224 bytes again.
    const std::size_t balance = (record + sizeof(PrinterDescription)) / sizeof(WCHAR) - 1;
    const struct {
      const char* texts;
      std::size_t length;
      std::size_t stretch;
    } cases[] = {
        {"an empty name", 0, winspool::kNeverRelease},
        {"a name at the balance", balance, winspool::kNeverRelease},
        {"a name one character past the balance", balance + 1, winspool::kReleaseStretch},
        {"a long name", 4096, winspool::kReleaseStretch},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", " << c.texts);
      const std::vector<PrinterDescription> printers = printersNamed(kCount, c.length);
      // The printer count scales both sides alike, so the balance for one printer holds for three.
      // One more character adds two bytes to each name and tips the choice to releasing.
      EXPECT_EQ(winspool::releaseStretch(level, kCount, winspool::packedSize(level, printers)),
                c.stretch);
    }
  }
}

}  // namespace
