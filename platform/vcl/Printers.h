// The printer object and its platform printer list.
#pragma once

#include "platform/vcl/Controls.h"

#include <memory>

namespace vcl {

class TPrinter {
 public:
  // The printer names of the local printers and connections, filled on first use by a level-4
  // enumeration and then kept unchanged. An enumeration that finds nothing or fails leaves the
  // list empty for good; an exception while filling discards it, and the next use fills it anew.
  TStrings* Printers();

 private:
  std::unique_ptr<TStringList> printers_;
};

// The printer object, created on first use.
TPrinter* Printer();

// Replaces the printer object (null: the next use creates a new one) and returns the old one.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer);

}  // namespace vcl
