// The first call's answer serves only the second call that follows it at once, unchanged, and
// the front keeps it only for a backend that asks for it.
#include "platform/winapi/winerror.h"
#include "platform/winspool/KeptAnswer.h"
#include "platform/winspool/Packing.h"
#include "platform/winspool/memory/MemorySpooler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using winspool::EnumRequest;
using winspool::KeptAnswer;
using namespace std::chrono_literals;

const std::vector<winspool::PrinterDescription> kQueues = {winspool::printerNamed(u"alpha"),
                                                           winspool::printerNamed(u"beta")};
// With 8-byte pointers a level 4 record takes 24 bytes, so two records and the names with their
// terminators (6 and 5 UTF-16 units) come to 48 + 22 = 70 bytes.
const DWORD kNeeded = static_cast<DWORD>(winspool::packedSize(4, kQueues));
const EnumRequest kFirst{.flags = 0x6, .level = 4};

// Only the size is stated, with no memory behind it, so a case can claim a buffer of whatever
// length it needs.
EnumRequest second(DWORD flags, winspool::CompactText name, DWORD level, DWORD size) {
  return {.flags = flags,
          .name = std::move(name),
          .level = level,
          .hasBuffer = true,
          .bufferSize = size};
}

// Built anew for each keep, so a case never depends on what an earlier take did with its answer.
KeptAnswer::Selected selected() { return {kQueues, kNeeded}; }

TEST(KeptAnswer, ServesOnlyTheMatchingSecondCallInTime) {
  struct Case {
    const char* what;
    EnumRequest request;
    KeptAnswer::Clock::duration after;
    bool served;
  };
  // Each refused row departs from the first call in one respect. The level 5 row claims far more
  // room than it needs, so its refusal can't come from the size. The row one byte short is still
  // served, because comparing sizes is left to the front, which then reports the needed size from
  // the kept answer.
  const Case cases[] = {
      {"same arguments, enough buffer", second(0x6, {}, 4, kNeeded), 10ms, true},
      {"a larger buffer", second(0x6, {}, 4, kNeeded + 100), 10ms, true},
      {"one byte short, which the front refuses", second(0x6, {}, 4, kNeeded - 1), 10ms, true},
      {"other flags", second(0x2, {}, 4, kNeeded), 10ms, false},
      {"a name", second(0x6, u"alpha", 4, kNeeded), 10ms, false},
      {"other level", second(0x6, {}, 5, 100000), 10ms, false},
      {"past the age limit", second(0x6, {}, 4, kNeeded), KeptAnswer::kMaxAge + 1ms, false},
      {"no buffer", {.flags = 0x6, .level = 4}, 10ms, false},
  };
  const auto start = KeptAnswer::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, since a take drops the answer even when it misses and would spoil
    // the next row.
    KeptAnswer kept;
    kept.keep(kFirst, selected(), start);
    // The time is passed in, so age is tested by adding to the start and not by sleeping.
    const auto answer = kept.take(c.request, start + c.after);
    ASSERT_EQ(answer.has_value(), c.served);
    if (answer) {
      ASSERT_EQ(answer->size, kNeeded);
      EXPECT_EQ(answer->printers, kQueues);
    }
  }
}

TEST(KeptAnswer, ServesOnceAndAnyCallDropsIt) {
  const auto now = KeptAnswer::Clock::now();
  KeptAnswer kept;
  kept.keep(kFirst, selected(), now);
  EXPECT_TRUE(kept.take(second(0x6, {}, 4, kNeeded), now));
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "served twice";

  // Kept again, because the takes above left nothing. The miss on flags must also clear it, so the
  // matching call after it finds nothing.
  kept.keep(kFirst, selected(), now);
  EXPECT_FALSE(kept.take(second(0x2, {}, 4, kNeeded), now));
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "kept past a call that missed";

  // The two requests here are identical, so only the buffer in the kept one can explain the miss:
  // an answer is held for a size call alone.
  kept.keep(second(0x6, {}, 4, kNeeded), selected(), now);
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "kept a call with a buffer";
}

// What opening a printer read serves the queries on its handle: the size call keeps it, the call
// with a buffer ends it, and a call on another handle, a late call or any other call drops it.
TEST(KeptAnswer, AnOpenedPrintersDescriptionServesItsHandlesQueries) {
  const auto now = KeptAnswer::Clock::now();
  // Plain numbers stand for two handles; no printer is opened, and the test needs only that they
  // differ.
  const auto first = reinterpret_cast<HANDLE>(1), other = reinterpret_cast<HANDLE>(2);
  KeptAnswer kept;
  kept.keep(first, winspool::printerNamed(u"alpha"), now);
  // The flag tells whether the call brings a buffer: false is the size call, which may be
  // repeated, and true ends the kept description.
  const auto sized = kept.describe(first, false, now);
  ASSERT_TRUE(sized);
  EXPECT_EQ(*sized->printerName, u"alpha");
  EXPECT_TRUE(kept.describe(first, false, now)) << "a size call keeps it";
  EXPECT_TRUE(kept.describe(first, true, now));
  EXPECT_FALSE(kept.describe(first, true, now)) << "served after the call with a buffer";

  // Each block below keeps the description afresh, because the block before it ended with nothing
  // kept.
  kept.keep(first, winspool::printerNamed(u"alpha"), now);
  EXPECT_FALSE(kept.describe(other, false, now));
  EXPECT_FALSE(kept.describe(first, false, now)) << "kept past a call on another handle";

  kept.keep(first, winspool::printerNamed(u"alpha"), now);
  EXPECT_FALSE(kept.describe(first, false, now + KeptAnswer::kMaxAge + 1ms));

  kept.keep(first, winspool::printerNamed(u"alpha"), now);
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now));
  EXPECT_FALSE(kept.describe(first, false, now)) << "kept past an enumeration";

  // The reverse of the case above: a query on a handle drops a kept enumeration, so neither kind
  // of answer outlives a call of the other kind.
  kept.keep(kFirst, selected(), now);
  EXPECT_FALSE(kept.describe(first, false, now));
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "kept past a printer's query";
}

// The front: a backend that keeps answers is asked once per sized query, and the second call's
// records, packed from the kept answer, point into the caller's buffer.
TEST(KeptAnswer, FrontAsksAKeepingBackendOncePerSizedQuery) {
  for (const bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "keeps answers" : "answers every call");
    auto spooler = std::make_shared<winspool::MemorySpooler>();
    // This switch decides whether the front may keep the answer; the rest of the test runs the
    // same calls for both settings.
    spooler->answersCostRequests = keeps;
    spooler->printers = {winspool::printerNamed(u"alpha"), winspool::printerNamed(u"beta")};
    // Only the second queue gets a server, so the packed records show both a string and a null in
    // that field.
    spooler->printers[1].serverName = u"\\\\far";
    // The backend is shared by the whole process, so the earlier one is held here and put back at
    // the end of each round.
    const auto previous = winspool::installBackend(spooler);

    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersW(0x6, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    spooler->printers.clear();  // seen only by a backend that is asked again
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersW(0x6, nullptr, 4, buffer.data(), needed, &needed, &returned));
    // The kept answer saves the second request, leaving one call; otherwise both the size call and
    // the filling call reach the backend.
    EXPECT_EQ(spooler->calls().size(), keeps ? 1u : 2u);
    // A backend asked again finds its list cleared and succeeds with no records, while the kept
    // answer still holds the two queues from the size call.
    EXPECT_EQ(returned, keeps ? 2u : 0u);
    if (keeps) {
      ASSERT_EQ(returned, 2u);
      const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
      for (const PRINTER_INFO_4W& r : std::span(records, 2)) {
        EXPECT_GE(reinterpret_cast<const BYTE*>(r.pPrinterName), buffer.data());
        EXPECT_LT(reinterpret_cast<const BYTE*>(r.pPrinterName), buffer.data() + needed);
      }
      EXPECT_EQ(std::u16string(records[0].pPrinterName), u"alpha");
      EXPECT_EQ(std::u16string(records[1].pPrinterName), u"beta");
      EXPECT_EQ(std::u16string(records[1].pServerName), u"\\\\far");
      EXPECT_EQ(records[0].pServerName, nullptr);
    }
    winspool::installBackend(previous);
  }
}

}  // namespace
