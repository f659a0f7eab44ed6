/*
 * Holds the current printer object, created on first request and replaceable, whose list of
 * printer names is read from the spooler once and then reused.
 */
#include "platform/vcl/Printers.h"

#include "platform/winspool/SizedQuery.h"
#include "platform/vcl/SpoolerText.h"

namespace vcl {
namespace {
std::unique_ptr<TPrinter>& current() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}
}  // namespace

TStrings* TPrinter::Printers() {
  if (!printers_) {
    auto filled = std::make_unique<TStringList>();
    const winspool::EnumResult found =
        winspool::enumeratePrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4);
    for (const PRINTER_INFO_4W& printer : found.records<PRINTER_INFO_4W>())
      filled->Add(vcl::fromSpooler(printer.pPrinterName));
    // Stored only once filled, so an exception midway leaves the member null and the next call
    // enumerates again.
    printers_ = std::move(filled);
  }
  return printers_.get();
}

TPrinter* Printer() {
  if (!current()) current() = std::make_unique<TPrinter>();
  return current().get();
}

// The caller receives the former object, or null if there was none; after passing null, the next
// Printer() creates a new one.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
  std::unique_ptr<TPrinter> previous = std::move(current());
  current() = std::move(printer);
  return previous;
}

}  // namespace vcl
