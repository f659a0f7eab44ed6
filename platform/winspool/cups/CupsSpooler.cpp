#include "platform/winspool/cups/CupsSpooler.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/Exchange.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/OtherProcessor.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "platform/winspool/cups/Workers.h"

#include <atomic>
#include <memory>

namespace winspool::cups {
namespace {

std::uint32_t nextRequestId() {
  static std::atomic<std::uint32_t> id = 0;
  return ++id;
}

// A request to the server and the resource it is posted to. It is encoded on the thread that
// does the exchange, which looks the user's name up there.
struct Request {
  std::uint16_t operation = 0;
  std::string resource;
  std::string printerUri;  // none when empty
  std::vector<const char*> attributes;
  std::string limit;  // none when empty

  std::string encode(const Library& cups) const {
    std::vector<ipp::RequestAttribute> operationAttributes;
    if (!printerUri.empty())
      operationAttributes.push_back({ipp::kUri, "printer-uri", {printerUri}});
    operationAttributes.push_back({ipp::kName, "requesting-user-name", {cups.cupsUser()}});
    if (!limit.empty()) operationAttributes.push_back({ipp::kInteger, "limit", {limit}});
    if (!attributes.empty()) {
      operationAttributes.push_back(
          {ipp::kKeyword, "requested-attributes", {attributes.begin(), attributes.end()}});
    }
    return ipp::encodeRequest(operation, nextRequestId(), operationAttributes);
  }
};

// Posts the request; see exchange(). A listing of every queue is bounded by kResponseLimits,
// any other answer (one printer's, a command's) by kOnePrinterLimits.
DWORD post(const Request& r, const std::shared_ptr<ipp::Sink>& sink, Waiting waiting,
           std::uint16_t& status) {
  const ipp::Limits& limits =
      r.operation == ipp::kCupsGetPrinters ? kResponseLimits : kOnePrinterLimits;
  return exchange(
      r.resource, [r](const Library& cups) { return r.encode(cups); }, sink, waiting, limits,
      status);
}

// The request path of a queue, "/printers/NAME". httpPost percent-encodes "%", space, the
// controls below it and non-ASCII bytes and leaves every other byte as it is, a "%" added here
// included. The other bytes that a path cannot carry ("<", "[", "|", ...) are escaped here, so
// that they reach the server as "%25" and their code: cupsd refuses a path that decodes to "<",
// and takes the queue from the printer URI. Every other name's path decodes to the name itself.
std::string queuePath(std::string_view name) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  constexpr std::string_view kPathMarks = "-._~!$&'()*+,;=:@";
  std::string path = "/printers/";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool carried = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                         (byte >= '0' && byte <= '9') ||
                         kPathMarks.find(c) != std::string_view::npos;
    const bool encodedByPost = c == '%' || byte <= ' ' || byte >= 0x80;
    if (carried || encodedByPost) {
      path += c;
    } else {
      path += '%';
      path += kHex[byte >> 4];
      path += kHex[byte & 0xf];
    }
  }
  return path;
}

// A request on one named queue: its path as queuePath gives it, the printer URI the name
// encoded.
Answer<Request> queueRequest(std::uint16_t operation, const std::u16string& printerName,
                             std::span<const char* const> attributes) {
  const Library* cups = library();
  if (cups == nullptr) return Answer<Request>::failure(ERROR_MOD_NOT_FOUND);
  const std::optional<std::string> name = queueName(printerName);
  if (!name) return Answer<Request>::failure(ERROR_INVALID_PRINTER_NAME);
  char uri[HTTP_MAX_URI];
  if (cups->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                             cups->ippPort(), "/printers/%s", name->c_str()) < HTTP_URI_STATUS_OK)
    return Answer<Request>::failure(ERROR_INVALID_PRINTER_NAME);
  return Request{operation, queuePath(*name), uri, {attributes.begin(), attributes.end()}, {}};
}

// Sends a request whose answer lists queues, those of `selection` at `level` (see
// QueueListing); not-found is an empty list.
Answer<std::vector<PrinterDescription>> listQueues(
    const Request& r, DWORD level = 0, std::optional<Selection> selection = std::nullopt) {
  using Result = Answer<std::vector<PrinterDescription>>;
  const auto listing = std::make_shared<QueueListing>(level, selection);
  std::uint16_t status = 0;
  if (const DWORD failed = post(r, listing, Waiting::Abandonable, status))
    return Result::failure(failed);
  if (status == ipp::kNotFound) return std::vector<PrinterDescription>{};
  if (status > ipp::kLastSuccess) return Result::failure(errorFor(status));
  return std::move(listing->queues());
}

// Get-Printer-Attributes for the named queue.
Answer<PrinterDescription> readQueue(const std::u16string& name,
                                     std::span<const char* const> attributes) {
  using Result = Answer<PrinterDescription>;
  const auto queue = queueRequest(ipp::kGetPrinterAttributes, name, attributes);
  if (!queue.ok()) return Result::failure(queue.error());
  auto found = listQueues(queue.value());
  if (!found.ok()) return Result::failure(found.error());
  if (found.value().empty()) return Result::failure(ERROR_INVALID_PRINTER_NAME);
  return std::move(found.value().front());
}

// Ignores the answer of a request that only has to succeed.
class Discard final : public ipp::Sink {
 public:
  void value(const ipp::Value&) override {}
  void groupEnd(std::uint8_t) override {}
};

}  // namespace

DWORD CupsSpooler::enumerate(const EnumRequest& request, const Listing& listed) {
  const Selection& selection = request.selection;
  if (!selection.providers && !selection.printers()) {
    std::vector<PrinterDescription> none;
    listed(none);
    return ERROR_SUCCESS;
  }

  if (library() == nullptr) return ERROR_MOD_NOT_FOUND;

  if (selection.providers) {
    // The providers are this server's: it must answer for them to be listed.
    static constexpr const char* kName[] = {"printer-name"};
    static constexpr char kOne[] = {0, 0, 0, 1};  // limit 1, as a 32-bit integer
    const auto answer = listQueues(
        Request{ipp::kCupsGetPrinters, "/", {}, {std::begin(kName), std::end(kName)}, {kOne, 4}});
    if (!answer.ok()) return answer.error();
    std::vector<PrinterDescription> records = providers();
    listed(records);
    return ERROR_SUCCESS;
  }

  // Selected as the printers are read: one that is not listed costs no texts.
  auto answer =
      listQueues(Request{ipp::kCupsGetPrinters, "/", {}, attributesFor(request.level), {}},
                 request.level, selection);
  if (!answer.ok()) return answer.error();
  listed(answer.value());
  return ERROR_SUCCESS;
}

std::vector<ProviderRule> CupsSpooler::providerRules() const { return cups::providerRules(); }

Opening CupsSpooler::open(const OpenPrinter& printer) {
  // Asks for what any level needs: the queries that follow at once are answered from it.
  static const std::vector<const char*> kEveryLevel = everyAttribute();
  auto found = readQueue(printer.name, kEveryLevel);
  if (!found.ok()) return {found.error()};
  return {ERROR_SUCCESS, std::move(found.value())};
}

Answer<PrinterDescription> CupsSpooler::describe(const OpenPrinter& printer,
                                                 const GetRequest& request) {
  return readQueue(printer.name, attributesFor(request.level));
}

DWORD CupsSpooler::control(const OpenPrinter& printer, DWORD command) {
  const std::uint16_t operation =
      command == PRINTER_CONTROL_PAUSE ? ipp::kPausePrinter : ipp::kResumePrinter;
  const auto queue = queueRequest(operation, printer.name, {});
  if (!queue.ok()) return queue.error();
  std::uint16_t status = 0;
  if (const DWORD failed =
          post(queue.value(), std::make_shared<Discard>(), Waiting::ToTheEnd, status))
    return failed;
  return status > ipp::kLastSuccess ? errorFor(status) : ERROR_SUCCESS;
}

}  // namespace winspool::cups

void winspool::installSystemSpooler() {
  // Only a libcups that is already in the process can hold a server or an encryption setting
  // looked up before; the next request looks both up again, on this thread and the exchanges'.
  if (const cups::Library* loaded = cups::loadedLibrary()) cups::forgetSettings(*loaded);
  cups::lookUpSettingsAgain();
  installBackend(std::make_shared<cups::CupsSpooler>());
}

void winspool::openSpoolerLibrary() {
  // Without a thread to be had, the first request opens it.
  cups::runOnAnotherProcessor([] {
    // Bound at once: the first request then binds none of the library's calls on its way.
    const cups::Library* opened = cups::library(cups::Binding::Now);
    if (opened == nullptr) return;
    cups::prepareExchanges();
    // The first click's exchange then finds a thread waiting for it.
    cups::serveExchanges(*opened);
  });
}
