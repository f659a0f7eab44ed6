// Printer sets for the benchmarks: descriptions like the ones the CUPS backend makes of a queue.
#pragma once

#include "platform/winspool/Backend.h"

#include <string>
#include <vector>

namespace bench {

inline std::vector<winspool::PrinterDescription> samplePrinters(int count) {
  std::vector<winspool::PrinterDescription> printers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string digits = std::to_string(i);
    const std::u16string n = u"queue" + std::u16string(digits.begin(), digits.end());
    winspool::PrinterDescription& p = printers[static_cast<std::size_t>(i)];
    p.printerName = n;
    p.portName = u"file:///dev/null";
    p.driverName = u"Local Raw Printer";
    p.comment = u"Bench queue " + n;
    p.location = u"Room " + n;
    p.description = std::u16string(n).append(u",Local Raw Printer,Room ").append(n);
    p.attributes = PRINTER_ATTRIBUTE_LOCAL;
  }
  return printers;
}

}  // namespace bench
