#include "platform/winspool/cups/IppMapping.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/Utf.h"

#include <map>

namespace winspool::cups {
namespace {

constexpr unsigned level(DWORD n) { return 1u << n; }
constexpr unsigned kListed = level(1) | level(2) | level(4) | level(5);

struct Requested {
  const char* name;
  unsigned levels;  // bit n: level n needs it
};

// Every attribute the layer reads, and the levels that show it. printer-type and
// printer-is-shared also decide which queues an enumeration lists.
constexpr Requested kRequested[] = {
    {"printer-name", kListed},
    {"printer-type", kListed},
    {"printer-is-shared", kListed},
    {"printer-is-temporary", level(2) | level(4) | level(5)},
    {"device-uri", level(2) | level(4) | level(5)},
    {"printer-make-and-model", level(1) | level(2)},
    {"printer-info", level(1) | level(2)},
    {"printer-location", level(1) | level(2)},
    {"job-sheets-default", level(2)},
    {"job-priority-default", level(2)},
    {"queued-job-count", level(2)},
    {"pages-per-minute", level(2)},
    {"printer-state", level(2) | level(6)},
    {"printer-state-reasons", level(2) | level(6)},
};

// printer-state-reasons keywords, without their severity suffix, and their status bits.
const std::map<std::string_view, DWORD> kReasonBits = {
    {"paused", PRINTER_STATUS_PAUSED},
    {"media-empty", PRINTER_STATUS_PAPER_OUT},
    {"media-jam", PRINTER_STATUS_PAPER_JAM},
    {"offline", PRINTER_STATUS_OFFLINE},
    {"door-open", PRINTER_STATUS_DOOR_OPEN},
    {"cover-open", PRINTER_STATUS_DOOR_OPEN},
    {"toner-low", PRINTER_STATUS_TONER_LOW},
    {"toner-empty", PRINTER_STATUS_NO_TONER},
    {"output-area-full", PRINTER_STATUS_OUTPUT_BIN_FULL},
};

std::string_view withoutSeverity(std::string_view reason) {
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (reason.size() > suffix.size() && reason.ends_with(suffix))
      return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

// The attributes of one printer, by name.
using Group = std::map<std::string_view, ipp_attribute_t*>;

Text text(const Group& group, std::string_view name) {
  const auto it = group.find(name);
  if (it == group.end()) return std::nullopt;
  const char* value = lib().ippGetString(it->second, 0, nullptr);
  if (value == nullptr) return std::nullopt;
  return toUtf16(value);
}

std::vector<std::string> keywords(const Group& group, std::string_view name) {
  std::vector<std::string> values;
  const auto it = group.find(name);
  if (it == group.end()) return values;
  for (int i = 0; i < lib().ippGetCount(it->second); ++i) {
    if (const char* value = lib().ippGetString(it->second, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

int integer(const Group& group, std::string_view name, int absent) {
  const auto it = group.find(name);
  return it != group.end() ? lib().ippGetInteger(it->second, 0) : absent;
}

bool boolean(const Group& group, std::string_view name) {
  const auto it = group.find(name);
  return it != group.end() && lib().ippGetBoolean(it->second, 0) != 0;
}

DWORD count(int value) { return value > 0 ? static_cast<DWORD>(value) : 0; }

// "\\host" of a remote queue's device URI.
Text serverOf(const Group& group) {
  const auto it = group.find("device-uri");
  const char* uri = it != group.end() ? lib().ippGetString(it->second, 0, nullptr) : nullptr;
  if (uri == nullptr) return std::nullopt;
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (lib().httpSeparateURI(HTTP_URI_CODING_MOST, uri, scheme, sizeof scheme, user, sizeof user,
                            host, sizeof host, &port, resource,
                            sizeof resource) < HTTP_URI_STATUS_OK ||
      host[0] == '\0')
    return std::nullopt;
  return u"\\\\" + toUtf16(host);
}

PrinterDescription describe(const Group& group) {
  PrinterDescription p;
  const auto type = static_cast<unsigned>(integer(group, "printer-type", 0));
  const bool remote = (type & CUPS_PRINTER_REMOTE) != 0;
  const bool shared = boolean(group, "printer-is-shared");

  p.printerName = text(group, "printer-name");
  p.portName = text(group, "device-uri");
  p.serverName = remote ? serverOf(group) : std::nullopt;
  if (shared) p.shareName = p.printerName;
  p.driverName = text(group, "printer-make-and-model");
  p.comment = text(group, "printer-info");
  p.location = text(group, "printer-location");
  const std::vector<std::string> sheets = keywords(group, "job-sheets-default");
  if (!sheets.empty() && sheets.front() != "none") p.sepFile = toUtf16(sheets.front());

  p.flags = PRINTER_ENUM_ICON8;
  p.description = p.printerName.value_or(u"") + u"," + p.driverName.value_or(u"") + u"," +
                  p.location.value_or(u"");

  p.attributes = remote ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
  if (shared) p.attributes |= PRINTER_ATTRIBUTE_SHARED;
  if (type & CUPS_PRINTER_DEFAULT) p.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  if (type & CUPS_PRINTER_FAX) p.attributes |= PRINTER_ATTRIBUTE_FAX;
  if (boolean(group, "printer-is-temporary")) p.attributes |= PRINTER_ATTRIBUTE_HIDDEN;

  p.priority = p.defaultPriority = count(integer(group, "job-priority-default", 0));
  p.cJobs = count(integer(group, "queued-job-count", 0));
  p.averagePPM = count(integer(group, "pages-per-minute", 0));
  const auto state = static_cast<ipp_pstate_t>(integer(group, "printer-state", IPP_PSTATE_IDLE));
  p.status = statusOf(state, keywords(group, "printer-state-reasons"));
  return p;
}

PrinterDescription provider(std::u16string_view name, Text comment, DWORD flags) {
  PrinterDescription p;
  p.printerName = std::u16string(name);
  p.description = std::u16string(name);
  p.comment = std::move(comment);
  p.flags = flags;
  return p;
}

}  // namespace

std::vector<PrinterDescription> providers() {
  constexpr DWORD container = PRINTER_ENUM_CONTAINER | PRINTER_ENUM_ICON1;
  return {provider(kLocalProvider, u"Queues of the CUPS server", container | PRINTER_ENUM_EXPAND),
          provider(kRemoteProvider, u"Remote queues known to the CUPS server", container)};
}

Answer<Selection> selectionFor(DWORD flags, const Text& name, DWORD level) {
  Selection s;
  if (flags & PRINTER_ENUM_NAME) {
    if (!name) {
      // The provider list at level 1; the local queues at the other levels.
      s.providers = level == 1;
      s.local = level != 1;
    } else if (*name == kLocalProvider) {
      s.local = true;
    } else if (*name == kRemoteProvider) {
      s.remote = true;
    } else {
      return Answer<Selection>::failure(ERROR_INVALID_NAME);
    }
    return s;
  }
  s.local = (flags & PRINTER_ENUM_LOCAL) != 0;
  s.remote = (flags & PRINTER_ENUM_CONNECTIONS) != 0;
  s.sharedOnly = (flags & PRINTER_ENUM_SHARED) != 0;
  if ((flags & PRINTER_ENUM_DEFAULT) && !s.local && !s.remote) {
    s.local = s.remote = true;
    s.defaultOnly = true;
  }
  return s;
}

bool selects(const Selection& selection, const PrinterDescription& queue) {
  const bool remote = (queue.attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
  if (remote ? !selection.remote : !selection.local) return false;
  if (selection.sharedOnly && !(queue.attributes & PRINTER_ATTRIBUTE_SHARED)) return false;
  if (selection.defaultOnly && !(queue.attributes & PRINTER_ATTRIBUTE_DEFAULT)) return false;
  return true;
}

bool isQueueName(std::string_view name) {
  if (name.empty() || name.size() > 127) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b == 0x7F) return false;
    if (std::string_view("/\\?#'\"").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::optional<std::string> queueName(std::u16string_view name) {
  std::optional<std::string> utf8 = toUtf8(name);
  if (!utf8 || !isQueueName(*utf8)) return std::nullopt;
  return utf8;
}

std::vector<const char*> attributesFor(DWORD levelNumber) {
  std::vector<const char*> names;
  if (levelNumber > 31) return names;
  for (const Requested& r : kRequested) {
    if (r.levels & level(levelNumber)) names.push_back(r.name);
  }
  return names;
}

std::vector<PrinterDescription> describeQueues(ipp_t* response) {
  std::vector<PrinterDescription> queues;
  Group group;
  const auto flush = [&] {
    if (!group.empty()) queues.push_back(describe(group));
    group.clear();
  };
  for (ipp_attribute_t* a = lib().ippFirstAttribute(response); a != nullptr;
       a = lib().ippNextAttribute(response)) {
    const char* name = lib().ippGetName(a);
    if (lib().ippGetGroupTag(a) != IPP_TAG_PRINTER || name == nullptr) {
      flush();
      continue;
    }
    group.emplace(name, a);
  }
  flush();
  return queues;
}

DWORD statusOf(ipp_pstate_t state, const std::vector<std::string>& reasons) {
  DWORD status = 0;
  for (const std::string& reason : reasons) {
    const auto it = kReasonBits.find(withoutSeverity(reason));
    if (it != kReasonBits.end()) status |= it->second;
  }
  if (state == IPP_PSTATE_PROCESSING) status |= PRINTER_STATUS_PRINTING;
  if (state == IPP_PSTATE_STOPPED && !(status & PRINTER_STATUS_PAUSED))
    status |= PRINTER_STATUS_ERROR;
  return status;
}

DWORD errorFor(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return RPC_S_SERVER_UNAVAILABLE;
    case IPP_STATUS_ERROR_NOT_FOUND:
      return ERROR_INVALID_PRINTER_NAME;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace winspool::cups
