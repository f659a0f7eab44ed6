// One raw CUPS-Get-Printers request for the attributes that a spooler level asks for, on a new
// connection, as the CUPS backend sends it. Prints the median time of REPEATS requests.
//
//   raw_request LEVEL [REPEATS]
#include "bench/Timing.h"
#include "platform/winspool/cups/IppMapping.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>

namespace {

// Connects, sends the request, reads the whole response; false when it failed.
bool getPrinters(const std::vector<const char*>& attributes) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              5000, nullptr);
  if (http == nullptr) return false;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(attributes.size()), nullptr, attributes.data());
  ipp_t* response = cupsDoRequest(http, request, "/");
  const bool ok = response != nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  ippDelete(response);
  httpClose(http);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raw_request LEVEL [REPEATS]\n");
    return 2;
  }
  const auto attributes = winspool::cups::attributesFor(static_cast<DWORD>(std::atoi(argv[1])));
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  bool ok = true;
  const double median = bench::medianMicroseconds(repeats, [&] { ok = getPrinters(attributes) && ok; });
  if (!ok) {
    std::fprintf(stderr, "raw_request: CUPS-Get-Printers failed: %s\n", cupsLastErrorString());
    return 1;
  }
  std::printf("%.0f\n", median);
  return 0;
}
