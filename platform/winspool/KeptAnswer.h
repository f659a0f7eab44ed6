// The answer that a sized query's fetching call read, kept for the calls of the query that follow
// it at once, so that a whole query costs the backend one answer (a backend whose answers cost a
// request asks for it: Backend::keepsAnswers). The fetching call is an enumeration's first call,
// or the open of a printer whose queries follow.
//
// One rule for both: a kept answer serves only the calls of its own query that come next and
// within kMaxAge (an enumeration's call with a buffer; a printer's GetPrinterW calls on the same
// handle); the call with a buffer ends it, and any other call drops it.
#pragma once

#include "platform/winspool/Backend.h"

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace winspool {

class KeptAnswer {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a kept answer may serve.
  static constexpr Clock::duration kMaxAge = std::chrono::seconds(1);

  // An enumeration's selected printers, and the bytes that the packing core lays them out in.
  struct Selected {
    std::vector<PrinterDescription> printers;
    std::size_t size = 0;
  };

  // Keeps the answer to an enumeration's call without buffer; any other call keeps nothing.
  void keep(const EnumRequest& request, Selected answer, Clock::time_point now);

  // Keeps what opening the printer of `handle` read, for the queries on that handle.
  void keep(HANDLE handle, PrinterDescription description, Clock::time_point now);

  // The kept enumeration, once, for a call with a buffer that has the kept call's flags, name and
  // level; a buffer too small for it fails as it would have for a fresh answer. Drops what is kept.
  std::optional<Selected> take(const EnumRequest& request, Clock::time_point now);

  // The kept description of the printer of `handle`: kept on for a call without buffer, ended
  // by a call with one. A call on another handle, or too late, drops it and gets nothing.
  std::optional<PrinterDescription> describe(HANDLE handle, bool hasBuffer, Clock::time_point now);

  // What every other spooler call does.
  void drop() { kept_ = std::monostate{}; }

 private:
  struct Listing {
    EnumRequest request;
    Selected answer;
  };
  struct Printer {
    HANDLE handle;
    PrinterDescription description;
  };

  bool fresh(Clock::time_point now) const { return now >= at_ && now - at_ <= kMaxAge; }

  std::variant<std::monostate, Listing, Printer> kept_;
  Clock::time_point at_;
};

}  // namespace winspool
