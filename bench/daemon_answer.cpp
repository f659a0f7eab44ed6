// The daemon's own answer: one request for the attributes that a spooler level asks for, on a new
// connection, its body read in 64 KiB blocks and not parsed. Prints the microseconds of each of
// REPEATS requests, one a line.
//
//   daemon_answer list LEVEL REPEATS        CUPS-Get-Printers
//   daemon_answer get QUEUE LEVEL REPEATS   Get-Printer-Attributes of one queue
//   daemon_answer record LEVEL FILE         one CUPS-Get-Printers, its body written to FILE (the
//                                           answer that bench/replay_answer sends)
#include "platform/winspool/cups/IppMapping.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

struct Request {
  ipp_op_t operation = IPP_OP_CUPS_GET_PRINTERS;
  std::string queue;
  std::vector<const char*> attributes;
  std::ofstream* record = nullptr;  // where the body goes, if anywhere
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "daemon_answer: %s\n", what);
  std::exit(1);
}

// Connects, sends the request and reads the whole body; the body's bytes.
std::size_t ask(const Request& asked) {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (http == nullptr) fail("cannot connect");
  ipp_t* request = ippNewRequest(asked.operation);
  if (!asked.queue.empty()) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", asked.queue.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(asked.attributes.size()), nullptr, asked.attributes.data());

  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(request));
  if (httpPost(http, "/") != 0) fail("cannot send the request");
  ipp_state_t state;
  while ((state = ippWrite(http, request)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) fail("cannot write the request");
  ippDelete(request);
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) fail("the daemon answered with an HTTP error");

  static char block[64 * 1024];
  std::size_t total = 0;
  ssize_t n;
  while ((n = httpRead2(http, block, sizeof block)) > 0) {
    // The status code, bytes 2 and 3 of the body, is all that is looked at.
    if (total == 0 && (n < 4 || block[2] != 0)) fail("the daemon answered with an IPP error");
    total += static_cast<std::size_t>(n);
    if (asked.record != nullptr) asked.record->write(block, n);
  }
  httpClose(http);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int first = mode == "get" ? 3 : 2;
  if ((mode != "list" && mode != "get" && mode != "record") || argc != first + 2) {
    std::fprintf(stderr,
                 "usage: daemon_answer list LEVEL REPEATS | get QUEUE LEVEL REPEATS | "
                 "record LEVEL FILE\n");
    return 2;
  }
  Request request;
  if (mode == "get") {
    request.operation = IPP_OP_GET_PRINTER_ATTRIBUTES;
    request.queue = argv[2];
  }
  request.attributes = winspool::cups::attributesFor(static_cast<DWORD>(std::atoi(argv[first])));
  if (mode == "record") {
    std::ofstream file(argv[first + 1], std::ios::binary | std::ios::trunc);
    request.record = &file;
    ask(request);
    file.close();
    if (!file) fail("cannot write the answer");
    return 0;
  }
  const int repeats = std::max(1, std::atoi(argv[first + 1]));
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ask(request);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%.0f\n", took.count());
  }
  return 0;
}
