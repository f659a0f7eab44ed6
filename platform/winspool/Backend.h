// What a spooler backend answers. A backend speaks plain C++ values; the API functions lay them
// out in the caller's buffer (Packing.h) and own the handle table.
#pragma once

#include "platform/winspool/CompactText.h"
#include "platform/winspool/winspool.h"

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace winspool {

// One printer, or one print provider, with every field that any level shows.
struct PrinterDescription {
  CompactText serverName;
  CompactText printerName;  // also pName at level 1
  CompactText shareName;
  CompactText portName;
  CompactText driverName;
  CompactText comment;
  CompactText location;
  CompactText sepFile;
  CompactText printProcessor;
  CompactText datatype;
  CompactText parameters;
  CompactText description;  // level 1 pDescription
  DWORD flags = 0;          // level 1 Flags
  DWORD attributes = 0;
  DWORD priority = 0;
  DWORD defaultPriority = 0;
  DWORD startTime = 0;
  DWORD untilTime = 0;
  DWORD status = 0;
  DWORD cJobs = 0;
  DWORD averagePPM = 0;
  DWORD deviceNotSelectedTimeout = 0;
  DWORD transmissionRetryTimeout = 0;

  bool operator==(const PrinterDescription&) const = default;
};

// A value, or the error code of a failed request.
template <class T>
class Answer {
 public:
  Answer(T value) : state_(std::move(value)) {}
  static Answer failure(DWORD code) { return Answer(code); }
  bool ok() const { return std::holds_alternative<T>(state_); }
  DWORD error() const { return std::get<DWORD>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }

 private:
  explicit Answer(DWORD code) : state_(code) {}
  std::variant<T, DWORD> state_;
};

// What one enumeration lists, as the API front decides it from flags, name and level.
struct Selection {
  bool providers = false;  // the provider list itself, no printers
  bool local = false;
  bool remote = false;
  bool sharedOnly = false;
  bool defaultOnly = false;

  bool printers() const { return local || remote; }
};

// The arguments of one EnumPrintersW call, as the backend sees them, and what they select.
struct EnumRequest {
  DWORD flags = 0;
  CompactText name;
  DWORD level = 0;
  bool hasBuffer = false;
  DWORD bufferSize = 0;
  Selection selection;
};

// A print provider that an enumeration can name, and the printers it holds.
struct ProviderRule {
  std::u16string name;
  bool remote = false;  // the remote printers (PRINTER_ATTRIBUTE_NETWORK), else the local ones
};

// What opening a printer found.
struct Opening {
  DWORD error = 0;  // ERROR_SUCCESS opens the printer
  // What opening it read of the printer, from a backend whose answers cost requests: the front
  // keeps it for the queries on the handle that follow at once (KeptAnswer.h).
  std::optional<PrinterDescription> description;
};

// An entry of the handle table.
struct OpenPrinter {
  HANDLE handle = nullptr;
  std::u16string name;
  std::optional<ACCESS_MASK> access;  // nullopt: opened without PRINTER_DEFAULTSW
};

struct GetRequest {
  DWORD level = 0;
  bool hasBuffer = false;
  DWORD bufferSize = 0;
};

// Receives the printers or providers that one enumeration lists, in the spooler's order. They
// are the caller's to reorder, to empty and to take: it selects them in place and packs them, or
// keeps them for the call that follows, without a copy.
using Listing = std::function<void(std::vector<PrinterDescription>&)>;

class Backend {
 public:
  virtual ~Backend() = default;

  // Hands `listed` the provider records when the request selects providers, else the printers
  // (every one that the selection may hold, with the attributes that the front's rule reads:
  // network, shared, default), and answers ERROR_SUCCESS; or answers the error code of a
  // failed request without calling it. A selection of nothing may be answered without asking.
  virtual DWORD enumerate(const EnumRequest& request, const Listing& listed) = 0;

  // The providers that an enumeration may name; fixed for the backend, asked of no server.
  virtual std::vector<ProviderRule> providerRules() const = 0;

  // Whether the front keeps a sized query's first answer for its second call (KeptAnswer.h):
  // true for a backend whose every answer costs a request to a server.
  virtual bool keepsAnswers() const { return false; }

  // Checks that the printer can be opened with the access asked for.
  virtual Opening open(const OpenPrinter& printer) = 0;

  // The current description of an open printer.
  virtual Answer<PrinterDescription> describe(const OpenPrinter& printer,
                                              const GetRequest& request) = 0;

  // Sends PRINTER_CONTROL_PAUSE or PRINTER_CONTROL_RESUME; ERROR_SUCCESS when done.
  virtual DWORD control(const OpenPrinter& printer, DWORD command) = 0;

  // The handle is being closed.
  virtual void close(const OpenPrinter& /*printer*/) {}
};

// The backend behind the API functions. Until one is installed, the spooler is empty.
Backend& backend();

// Installs a backend and returns the previous one (null for the empty default).
std::shared_ptr<Backend> installBackend(std::shared_ptr<Backend> replacement);

}  // namespace winspool
