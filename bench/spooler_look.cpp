// The spooler's part of a selection in a detail viewer, without a window: the queue opened with
// default access, the sized GetPrinterW query at LEVEL, the buffer freed and the queue closed,
// through the CUPS backend. Prints the microseconds of each of REPEATS looks, one a line.
//
//   spooler_look QUEUE LEVEL REPEATS
#include "platform/winspool/SizedQuery.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/winspool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: spooler_look QUEUE LEVEL REPEATS\n");
    return 2;
  }
  winspool::installSystemSpooler();
  const std::string ascii = argv[1];
  std::u16string name(ascii.begin(), ascii.end());
  const auto level = static_cast<DWORD>(std::atoi(argv[2]));
  const int repeats = std::max(1, std::atoi(argv[3]));
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
      std::fprintf(stderr, "spooler_look: cannot open %s\n", argv[1]);
      return 1;
    }
    const bool shown = winspool::queryPrinter(printer, level).succeeded;
    ClosePrinter(printer);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (!shown) {
      std::fprintf(stderr, "spooler_look: cannot query %s\n", argv[1]);
      return 1;
    }
    std::printf("%.0f\n", took.count());
  }
  return 0;
}
