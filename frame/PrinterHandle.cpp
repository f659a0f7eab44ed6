/*
 * Opens a printer on construction and closes it on destruction, provided a handle came back.
 */
#include "frame/PrinterHandle.h"

#include "platform/vcl/SpoolerText.h"

namespace frame {

PrinterHandle::PrinterHandle(const QString& name, PRINTER_DEFAULTSW* defaults) {
  // OpenPrinterW takes a non-const name, hence the local copy.
  std::u16string spoolerName = vcl::toSpooler(name);
  OpenPrinterW(spoolerName.data(), &handle_, defaults);
}

PrinterHandle::~PrinterHandle() {
  if (handle_ != nullptr) ClosePrinter(handle_);
}

}  // namespace frame
