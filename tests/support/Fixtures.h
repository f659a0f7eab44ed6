// A memory spooler installed for one test, and the message boxes the test's handlers showed.
#pragma once

#include "platform/winapi/winuser.h"
#include "platform/winspool/memory/MemorySpooler.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

struct Box {
  HWND owner = nullptr;
  QString text;
  std::optional<QString> caption;  // nullopt: a null caption pointer
  UINT type = 0;
};

// A presenter that records each box into `boxes` and answers IDOK.
winapi::MessageBoxPresenter recordInto(std::vector<Box>& boxes);

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<winspool::MemorySpooler> spooler = std::make_shared<winspool::MemorySpooler>();
  std::vector<Box> boxes;

 private:
  std::shared_ptr<winspool::Backend> previous_;
  winapi::MessageBoxPresenter previousPresenter_;
};

// Shorthands for the call log.
winspool::MemorySpooler::Call enumCall(DWORD flags, winspool::CompactText name, DWORD level,
                                       bool hasBuffer, DWORD bufferSize);
winspool::MemorySpooler::Call describeCall(const std::u16string& printer, DWORD level,
                                           bool hasBuffer, DWORD bufferSize);

// The bytes an enumeration of these printers needs at a level.
DWORD neededFor(DWORD level, const std::vector<winspool::PrinterDescription>& printers);

}  // namespace testsupport
