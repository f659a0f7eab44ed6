// Main of every test program: Qt on the offscreen platform, the application object, GoogleTest,
// and an allocation that a test can make fail.
#include "tests/support/Allocation.h"

#include "platform/vcl/Forms.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

// Under ThreadSanitizer the runtime's own operator new and delete stay in place: they tell it
// which library allocates, and it leaves Qt's allocations out (tests/tsan.supp). Failing
// allocations are then not to be had, and the tests that need them are not of that build's set.
#if defined(__SANITIZE_THREAD__)
#define TEST_MAIN_REPLACES_NEW 0
#elif defined(__has_feature)
#define TEST_MAIN_REPLACES_NEW !__has_feature(thread_sanitizer)
#else
#define TEST_MAIN_REPLACES_NEW 1
#endif

#if TEST_MAIN_REPLACES_NEW
namespace {
bool failNext = false;
std::optional<std::size_t> failingSize;         // none: any size fails
std::atomic<std::size_t> failingObjectSize{0};  // 0: none fails
std::atomic<int> objectsToSkip{0};
}  // namespace

namespace testsupport {
void failNextArrayAllocation() {
  failNext = true;
  failingSize.reset();
}
void failNextArrayAllocation(std::size_t size) {
  failNext = true;
  failingSize = size;
}
bool arrayAllocationArmed() { return failNext; }
void failObjectAllocation(std::size_t size, int skip) {
  objectsToSkip = skip;
  failingObjectSize = size;
}
}  // namespace testsupport

// The tools obtain their spooler buffers with new[]; these stand in for the library's versions.
void* operator new[](std::size_t size) {
  if (failNext && (!failingSize || *failingSize == size)) {
    failNext = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new(std::size_t size) {
  if (size != 0 && failingObjectSize.load(std::memory_order_relaxed) == size &&
      objectsToSkip-- == 0) {
    failingObjectSize = 0;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The forms that do not throw come along, so that every new and delete meets its own kind.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#else
namespace testsupport {
void failNextArrayAllocation() { ADD_FAILURE() << "no failing allocation under ThreadSanitizer"; }
void failNextArrayAllocation(std::size_t) { failNextArrayAllocation(); }
bool arrayAllocationArmed() { return false; }
void failObjectAllocation(std::size_t, int) { failNextArrayAllocation(); }
}  // namespace testsupport
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication platform(argc, argv);
  vcl::TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
