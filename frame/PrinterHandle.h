// An open printer that is closed when the guard goes. Declare the guard before the buffers that
// belong to the printer, so that they are freed before it is closed.
#pragma once

#include "platform/winspool/winspool.h"

#include <QString>

namespace frame {

class PrinterHandle {
 public:
  // Opens the printer by name; the guard is empty when no handle came back.
  PrinterHandle(const QString& name, PRINTER_DEFAULTSW* defaults);
  ~PrinterHandle();
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace frame
