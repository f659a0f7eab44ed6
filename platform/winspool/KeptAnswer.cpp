/*
 * Holds one answer at a time, a listing or one printer's description, under one timestamp, so
 * keeping either kind replaces the other.
 */
#include "platform/winspool/KeptAnswer.h"

#include <utility>

namespace winspool {

void KeptAnswer::keep(const EnumRequest& request, Selected answer, Clock::time_point now) {
  // Comes before the buffer check, so a call with a buffer also ends an older answer.
  drop();
  if (request.hasBuffer) return;
  kept_ = Listing{request, std::move(answer)};
  at_ = now;
}

void KeptAnswer::keep(HANDLE handle, PrinterDescription description, Clock::time_point now) {
  kept_ = Printer{handle, std::move(description)};
  at_ = now;
}

std::optional<KeptAnswer::Selected> KeptAnswer::take(const EnumRequest& request,
                                                     Clock::time_point now) {
  // Empties the slot before any check, so a mismatched or late call ends the listing too.
  auto kept = std::exchange(kept_, std::monostate{});
  auto* listing = std::get_if<Listing>(&kept);
  if (listing == nullptr || !request.hasBuffer || !fresh(now)) return std::nullopt;
  const EnumRequest& first = listing->request;
  if (request.flags != first.flags || request.name != first.name || request.level != first.level)
    return std::nullopt;
  return std::move(listing->answer);
}

std::optional<PrinterDescription> KeptAnswer::describe(HANDLE handle, bool hasBuffer,
                                                       Clock::time_point now) {
  auto* printer = std::get_if<Printer>(&kept_);
  if (printer == nullptr || printer->handle != handle || !fresh(now)) {
    drop();
    return std::nullopt;
  }
  // The copy leaves at_ alone, so repeated size queries do not extend the answer's life.
  if (!hasBuffer) return printer->description;
  // Moved out first, because drop() destroys what `printer` points to.
  PrinterDescription description = std::move(printer->description);
  drop();
  return description;
}

}  // namespace winspool
