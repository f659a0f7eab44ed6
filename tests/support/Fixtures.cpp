/*
 * Puts a memory spooler and a box-recording presenter in place for one test, then restores what
 * was installed before. SetUp keeps the two previous values and TearDown moves them back, so a
 * derived fixture that overrides either must call the base version. The free functions build the
 * values that tests compare with the spooler's call log.
 */
#include "tests/support/Fixtures.h"

#include "platform/winspool/Packing.h"

namespace testsupport {

winapi::MessageBoxPresenter recordInto(std::vector<Box>& boxes) {
  // Captures the vector by reference, so it must outlive the presenter; TearDown replaces the
  // presenter while the fixture's members still exist.
  return [&boxes](const winapi::MessageBoxCall& call) {
    Box box;
    box.owner = call.owner;
    box.text = QString::fromStdU16String(call.text);
    if (call.caption) box.caption = QString::fromStdU16String(*call.caption);
    box.type = call.type;
    boxes.push_back(box);
    return IDOK;
  };
}

void SpoolerTest::SetUp() {
  previous_ = winspool::installBackend(spooler);
  previousPresenter_ = winapi::setMessageBoxPresenter(recordInto(boxes));
}

void SpoolerTest::TearDown() {
  winapi::setMessageBoxPresenter(std::move(previousPresenter_));
  winspool::installBackend(std::move(previous_));
}

winspool::MemorySpooler::Call enumCall(DWORD flags, winspool::CompactText name, DWORD level,
                                       bool hasBuffer, DWORD bufferSize) {
  winspool::MemorySpooler::Call call;
  call.op = winspool::MemorySpooler::Op::Enumerate;
  call.flags = flags;
  call.name = std::move(name);
  call.level = level;
  call.hasBuffer = hasBuffer;
  call.bufferSize = bufferSize;
  return call;
}

winspool::MemorySpooler::Call describeCall(const std::u16string& printer, DWORD level,
                                           bool hasBuffer, DWORD bufferSize) {
  // flags is not set and keeps its default.
  winspool::MemorySpooler::Call call;
  call.op = winspool::MemorySpooler::Op::Describe;
  call.name = printer;
  call.level = level;
  call.hasBuffer = hasBuffer;
  call.bufferSize = bufferSize;
  return call;
}

DWORD neededFor(DWORD level, const std::vector<winspool::PrinterDescription>& printers) {
  return static_cast<DWORD>(winspool::packedSize(level, printers));
}

}  // namespace testsupport
