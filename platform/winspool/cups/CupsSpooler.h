// The spooler backend over CUPS: the server that every CUPS client of this user reaches
// (CUPS_SERVER, the user's and the system's client.conf, else the local socket).
#pragma once

#include "platform/winspool/Backend.h"

namespace winspool {

namespace cups {

class CupsSpooler final : public Backend {
 public:
  DWORD enumerate(const EnumRequest& request, const Listing& listed) override;
  std::vector<ProviderRule> providerRules() const override;
  bool keepsAnswers() const override { return true; }
  Opening open(const OpenPrinter& printer) override;
  Answer<PrinterDescription> describe(const OpenPrinter& printer,
                                      const GetRequest& request) override;
  DWORD control(const OpenPrinter& printer, DWORD command) override;
};

}  // namespace cups

// Installs the CUPS backend behind the spooler API. The server and the encryption setting are
// looked up again, so a CUPS_SERVER or CUPS_ENCRYPTION set before this call holds from then on.
void installSystemSpooler();

// Opens libcups on a thread of its own, on another processor than the calling thread's
// (runOnAnotherProcessor), so that the first request finds it open instead of opening it (and the
// libraries it needs) while the user waits. Called once the display is open, it overlaps with the
// building of the window. A thread started or a library loaded elsewhere in the process meanwhile
// waits for the open to end.
void openSpoolerLibrary();

}  // namespace winspool
