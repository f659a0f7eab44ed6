// The first call's answer serves only the second call that follows it at once, unchanged.
#include "platform/winspool/Packing.h"
#include "platform/winspool/cups/KeptAnswer.h"
#include "platform/winspool/memory/MemorySpooler.h"

#include <gtest/gtest.h>

namespace {

using winspool::EnumRequest;
using winspool::cups::KeptAnswer;
using namespace std::chrono_literals;

// Both queues carry only a name. EXPECT_EQ on the whole list later checks that take gives back the
// same queues in the same order.
const std::vector<winspool::PrinterDescription> kQueues = {winspool::printerNamed(u"alpha"),
                                                          winspool::printerNamed(u"beta")};
// The packed size of both queues at level 4, the level of kFirst, so a request with this size has
// exactly enough room. The cases vary it by +100 and -1.
const DWORD kNeeded = static_cast<DWORD>(winspool::packedSize(4, kQueues));
const EnumRequest kFirst{.flags = 0x6, .level = 4};

// Builds the follow-up call, which differs from kFirst by having a buffer and its size. Flags,
// name and level stay parameters so that each case can change one of them.
EnumRequest second(DWORD flags, winspool::Text name, DWORD level, DWORD size) {
  return {.flags = flags, .name = std::move(name), .level = level, .hasBuffer = true,
          .bufferSize = size};
}

TEST(KeptAnswer, ServesOnlyTheMatchingSecondCallInTime) {
  struct Case {
    const char* what;
    EnumRequest request;
    KeptAnswer::Clock::duration after;
    bool served;
  };
  // Each row departs from the matching call in one respect. The short buffer is still served,
  // since take does not judge the size and leaves that to the packing. The row with another level
  // offers 100000 bytes, so a lack of room cannot be what makes it miss.
  const Case cases[] = {
      {"same arguments, enough buffer", second(0x6, {}, 4, kNeeded), 10ms, true},
      {"a larger buffer", second(0x6, {}, 4, kNeeded + 100), 10ms, true},
      {"one byte short, which the packing refuses", second(0x6, {}, 4, kNeeded - 1), 10ms, true},
      {"other flags", second(0x2, {}, 4, kNeeded), 10ms, false},
      {"a name", second(0x6, u"alpha", 4, kNeeded), 10ms, false},
      {"other level", second(0x6, {}, 5, 100000), 10ms, false},
      {"past the age limit", second(0x6, {}, 4, kNeeded), KeptAnswer::kMaxAge + 1ms, false},
      {"no buffer", {.flags = 0x6, .level = 4}, 10ms, false},
  };
  const auto start = KeptAnswer::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, because a take drops the answer whether it hits or misses.
    KeptAnswer kept;
    kept.keep(kFirst, kQueues, start);
    // The time is passed in, so the age limit is tested without sleeping: the late row asks at
    // start + kMaxAge + 1ms.
    const auto answer = kept.take(c.request, start + c.after);
    ASSERT_EQ(answer.has_value(), c.served);
    if (answer) {
      EXPECT_EQ(*answer, kQueues);
    }
  }
}

TEST(KeptAnswer, ServesOnceAndAnyCallDropsIt) {
  const auto now = KeptAnswer::Clock::now();
  KeptAnswer kept;
  kept.keep(kFirst, kQueues, now);
  EXPECT_TRUE(kept.take(second(0x6, {}, 4, kNeeded), now));
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "served twice";

  kept.keep(kFirst, kQueues, now);
  // This miss must also clear the answer, so the matching call after it finds nothing.
  EXPECT_FALSE(kept.take(second(0x2, {}, 4, kNeeded), now));
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "kept past a call that missed";

  // Only a call without a buffer may leave an answer behind, so the otherwise matching take that
  // follows must miss.
  kept.keep(second(0x6, {}, 4, kNeeded), kQueues, now);
  EXPECT_FALSE(kept.take(second(0x6, {}, 4, kNeeded), now)) << "kept a call with a buffer";
}

}  // namespace
