#include "platform/winspool/cups/CupsSpooler.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/Library.h"

#include <algorithm>
#include <memory>
#include <sys/socket.h>

namespace winspool::cups {
namespace {

// No request ever asks for a password: the library's default reads the terminal.
const char* declinePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Called when a read or write has waited kTimeoutSeconds; 0 ends the request.
int giveUp(http_t*, void* timedOut) {
  *static_cast<bool*>(timedOut) = true;
  return 0;
}

struct IppDelete {
  void operator()(ipp_t* ipp) const { lib().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// One connection to the server for one call. A fresh connection per call costs little on the
// local socket and can never be one that the server has closed for idling.
class Connection {
 public:
  Connection() {
    lib().cupsSetPasswordCB2(declinePassword, nullptr);
    // cupsServer() first: it also sets the port that a "host:port" server names.
    const char* server = lib().cupsServer();
    http_ = lib().httpConnect2(server, lib().ippPort(), nullptr, AF_UNSPEC, lib().cupsEncryption(),
                               1, kTimeoutSeconds * 1000, nullptr);
    if (http_ != nullptr) lib().httpSetTimeout(http_, kTimeoutSeconds, giveUp, &timedOut_);
  }
  ~Connection() {
    if (http_ != nullptr) lib().httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends the request, which it takes over, and answers with the server's response.
  Answer<Ipp> send(Ipp request, const std::string& resource) {
    if (http_ == nullptr) return Answer<Ipp>::failure(RPC_S_SERVER_UNAVAILABLE);
    Ipp response(lib().cupsDoRequest(http_, request.release(), resource.c_str()));
    const ipp_status_t status = lib().cupsLastError();
    if (timedOut_) return Answer<Ipp>::failure(RPC_S_SERVER_UNAVAILABLE);
    if (response == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE)
      return Answer<Ipp>::failure(response == nullptr && lib().httpError(http_) != 0
                                      ? RPC_S_SERVER_UNAVAILABLE
                                      : errorFor(status));
    return Answer<Ipp>(std::move(response));
  }

  // As send(), for a response of many attributes: reads it in large blocks instead of the
  // library's one read per field. Any answer but HTTP OK goes through send(), which
  // authenticates and reports errors.
  Answer<Ipp> fetch(Ipp request, const std::string& resource) {
    if (http_ == nullptr) return Answer<Ipp>::failure(RPC_S_SERVER_UNAVAILABLE);
    http_status_t status = lib().cupsSendRequest(http_, request.get(), resource.c_str(),
                                                 lib().ippLength(request.get()));
    while (status == HTTP_STATUS_CONTINUE) status = lib().httpUpdate(http_);
    if (timedOut_) return Answer<Ipp>::failure(RPC_S_SERVER_UNAVAILABLE);
    if (status != HTTP_STATUS_OK) {
      lib().httpFlush(http_);
      return send(std::move(request), resource);
    }
    Ipp response(lib().ippNew());
    ipp_state_t state = IPP_STATE_IDLE;
    while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR)
      state = lib().ippReadIO(http_, readAhead, 1, nullptr, response.get());
    if (timedOut_ || state == IPP_STATE_ERROR) return Answer<Ipp>::failure(RPC_S_SERVER_UNAVAILABLE);
    const ipp_status_t ippStatus = lib().ippGetStatusCode(response.get());
    if (ippStatus > IPP_STATUS_OK_EVENTS_COMPLETE) return Answer<Ipp>::failure(errorFor(ippStatus));
    return Answer<Ipp>(std::move(response));
  }

 private:
  // Reads `length` bytes of the response body, refilling the connection's buffer with one
  // large read whenever it is empty.
  static ssize_t readAhead(void* http, ipp_uchar_t* buffer, size_t length) {
    auto* connection = static_cast<http_t*>(http);
    size_t done = 0;
    while (done < length) {
      char next;
      if (lib().httpGetReady(connection) == 0 && lib().httpPeek(connection, &next, 1) <= 0) break;
      const ssize_t got =
          lib().httpRead2(connection, reinterpret_cast<char*>(buffer) + done, length - done);
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done > 0 ? static_cast<ssize_t>(done) : -1;
  }

  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

Ipp newRequest(ipp_op_t operation) {
  Ipp request(lib().ippNewRequest(operation));
  lib().ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                     nullptr, lib().cupsUser());
  return request;
}

void askFor(ipp_t* request, const std::vector<const char*>& attributes) {
  lib().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(attributes.size()), nullptr, attributes.data());
}

// A request on one queue: its printer URI, assembled with every reserved character escaped,
// and the matching HTTP resource.
struct QueueRequest {
  Ipp request;
  std::string resource;
};

Answer<QueueRequest> queueRequest(ipp_op_t operation, const std::u16string& printerName) {
  if (library() == nullptr) return Answer<QueueRequest>::failure(ERROR_MOD_NOT_FOUND);
  const std::optional<std::string> name = queueName(printerName);
  if (!name) return Answer<QueueRequest>::failure(ERROR_INVALID_PRINTER_NAME);
  char uri[HTTP_MAX_URI];
  if (lib().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                             lib().ippPort(), "/printers/%s", name->c_str()) < HTTP_URI_STATUS_OK)
    return Answer<QueueRequest>::failure(ERROR_INVALID_PRINTER_NAME);
  char scheme[8], user[8], host[HTTP_MAX_HOST], resource[HTTP_MAX_URI];
  int port = 0;
  if (lib().httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, user, sizeof user,
                            host, sizeof host, &port, resource,
                            sizeof resource) < HTTP_URI_STATUS_OK)
    return Answer<QueueRequest>::failure(ERROR_INVALID_PRINTER_NAME);
  QueueRequest queue{newRequest(operation), resource};
  lib().ippAddString(queue.request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     uri);
  return Answer<QueueRequest>(std::move(queue));
}

// Get-Printer-Attributes for the named queue.
Answer<std::vector<PrinterDescription>> readQueue(const std::u16string& name,
                                                  const std::vector<const char*>& attributes) {
  using Result = Answer<std::vector<PrinterDescription>>;
  auto queue = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  if (!queue.ok()) return Result::failure(queue.error());
  askFor(queue.value().request.get(), attributes);
  auto response = Connection().send(std::move(queue.value().request), queue.value().resource);
  if (!response.ok()) return Result::failure(response.error());
  std::vector<PrinterDescription> described = describeQueues(response.value().get());
  if (described.empty()) return Result::failure(ERROR_INVALID_PRINTER_NAME);
  return described;
}

}  // namespace

DWORD CupsSpooler::enumerate(const EnumRequest& request, const Listing& listed) {
  const Answer<Selection> selection = selectionFor(request.flags, request.name, request.level);
  if (!selection.ok()) return selection.error();
  if (selection.value().providers) {
    listed(providers());
    return ERROR_SUCCESS;
  }
  if (!selection.value().local && !selection.value().remote) {
    listed({});
    return ERROR_SUCCESS;
  }

  const auto now = KeptAnswer::Clock::now();
  if (const auto kept = kept_.take(request, now)) {
    listed(*kept);
    return ERROR_SUCCESS;
  }
  if (library() == nullptr) return ERROR_MOD_NOT_FOUND;

  Ipp ipp = newRequest(IPP_OP_CUPS_GET_PRINTERS);
  askFor(ipp.get(), attributesFor(request.level));
  auto response = Connection().fetch(std::move(ipp), "/");
  if (!response.ok()) return response.error();
  std::vector<PrinterDescription> queues = describeQueues(response.value().get());
  std::erase_if(queues, [&](const PrinterDescription& q) { return !selects(selection.value(), q); });
  listed(queues);
  kept_.keep(request, std::move(queues), now);
  return ERROR_SUCCESS;
}

DWORD CupsSpooler::open(const OpenPrinter& printer) {
  const auto found = readQueue(printer.name, {"printer-name"});
  return found.ok() ? ERROR_SUCCESS : found.error();
}

Answer<PrinterDescription> CupsSpooler::describe(const OpenPrinter& printer,
                                                 const GetRequest& request) {
  auto found = readQueue(printer.name, attributesFor(request.level));
  if (!found.ok()) return Answer<PrinterDescription>::failure(found.error());
  return std::move(found.value().front());
}

DWORD CupsSpooler::control(const OpenPrinter& printer, DWORD command) {
  const ipp_op_t operation =
      command == PRINTER_CONTROL_PAUSE ? IPP_OP_PAUSE_PRINTER : IPP_OP_RESUME_PRINTER;
  auto queue = queueRequest(operation, printer.name);
  if (!queue.ok()) return queue.error();
  auto response = Connection().send(std::move(queue.value().request), queue.value().resource);
  return response.ok() ? ERROR_SUCCESS : response.error();
}

}  // namespace winspool::cups

void winspool::installSystemSpooler() {
  // Only a libcups that is already in the process can hold a server looked up before.
  if (const cups::Library* loaded = cups::loadedLibrary()) loaded->cupsSetServer(nullptr);
  installBackend(std::make_shared<cups::CupsSpooler>());
}
