// The five spooler operations: argument checks, the handle table and the buffer contract, in
// front of whichever backend is installed.
#include "platform/winspool/Backend.h"
#include "platform/winspool/KeptAnswer.h"
#include "platform/winspool/Packing.h"
#include "platform/winspool/Selection.h"
#include "platform/winapi/winerror.h"

#include <cstdint>
#include <limits>
#include <map>

namespace winspool {
namespace {

// Stands in while no backend is installed: listings come out empty, opens are refused with an
// invalid name, and calls on a handle are refused.
class EmptySpooler final : public Backend {
 public:
  DWORD enumerate(const EnumRequest&, const Listing& listed) override {
    std::vector<PrinterDescription> none;
    // The callback must run even with nothing to list, because Delivery sets its result there and
    // would otherwise report FALSE.
    listed(none);
    return ERROR_SUCCESS;
  }
  std::vector<ProviderRule> providerRules() const override { return {}; }
  Opening open(const OpenPrinter&) override { return {ERROR_INVALID_PRINTER_NAME}; }
  Answer<PrinterDescription> describe(const OpenPrinter&, const GetRequest&) override {
    return Answer<PrinterDescription>::failure(ERROR_INVALID_HANDLE);
  }
  DWORD control(const OpenPrinter&, DWORD) override { return ERROR_INVALID_HANDLE; }
};

std::shared_ptr<Backend>& installed() {
  static std::shared_ptr<Backend> current;
  return current;
}

// Open printers by handle value. Values count up from 1 and are never reused in a run.
class HandleTable {
 public:
  // Counting from 1 keeps a null handle from being issued. The value is also stored in the entry,
  // and copied to a local before the entry is moved into the map.
  HANDLE add(OpenPrinter printer) {
    printer.handle = reinterpret_cast<HANDLE>(next_++);
    HANDLE handle = printer.handle;
    entries_.emplace(handle, std::move(printer));
    return handle;
  }
  // The pointer stays valid while other printers are added or removed, since map nodes do not
  // move; it dies with remove() of this handle.
  const OpenPrinter* find(HANDLE handle) const {
    const auto it = entries_.find(handle);
    return it != entries_.end() ? &it->second : nullptr;
  }
  void remove(HANDLE handle) { entries_.erase(handle); }

 private:
  std::uintptr_t next_ = 1;
  std::map<HANDLE, OpenPrinter> entries_;
};

KeptAnswer& keptAnswer() {
  static KeptAnswer kept;
  return kept;
}

// A kept answer delivered under the sized-buffer contract: packed into a buffer that holds it,
// its descriptions let go as they are laid out.
BOOL deliverKept(DWORD level, KeptAnswer::Selected& kept, LPBYTE buffer, DWORD cbBuf,
                 LPDWORD pcbNeeded, LPDWORD pcReturned) {
  *pcbNeeded = static_cast<DWORD>(kept.size);
  // A null buffer counts as too small whatever cbBuf says. The count is not written here, so the
  // caller sees the 0 that EnumPrintersW stored.
  if (buffer == nullptr || kept.size > cbBuf) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Packing empties the descriptions but works through a span, so the vector keeps its length and
  // still gives the record count below.
  packHandingBack(level, kept.printers, kept.size, buffer);
  *pcReturned = static_cast<DWORD>(kept.printers.size());
  return TRUE;
}

HandleTable& handles() {
  static HandleTable table;
  return table;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// What one enumeration's answer becomes: the selected printers, in their order and without a second
// copy of them, kept for the call that follows when a keeping backend answers a call without
// buffer, else laid out in the caller's buffer.
class Delivery {
 public:
  Delivery(const EnumRequest& request, bool keeps, LPBYTE buffer, LPDWORD needed, LPDWORD returned)
      : request_(request), keeps_(keeps), buffer_(buffer), needed_(needed), returned_(returned) {}

  // Runs inside the backend's enumerate() and may consume the list: it is filtered in place, then
  // either moved into the kept answer or packed at once. For a selection of providers the list is
  // taken as the backend gave it.
  void receive(std::vector<PrinterDescription>& listed) {
    const Selection& selection = request_.selection;
    if (!selection.providers)
      std::erase_if(listed, [&](const auto& p) { return !selects(selection, p); });
    result_ = keeps_ && !request_.hasBuffer ? keep(listed) : lay(listed);
  }

  BOOL result() const { return result_; }

 private:
  BOOL lay(std::span<const PrinterDescription> chosen) {
    return deliver(request_.level, chosen, buffer_, request_.bufferSize, needed_, returned_);
  }

  // Without a buffer the call only tells the size; the printers are kept for the call that packs
  // them.
  BOOL keep(std::vector<PrinterDescription>& chosen) {
    KeptAnswer::Selected kept{{}, packedSize(request_.level, chosen)};
    // Size 0 is a success with no second call to expect, and a size beyond a DWORD cannot be told
    // through the needed count. Both go through deliver(), and nothing is kept.
    if (kept.size == 0 || kept.size > std::numeric_limits<DWORD>::max()) return lay(chosen);
    kept.printers = std::move(chosen);
    // The null buffer makes this set the needed size and fail with ERROR_INSUFFICIENT_BUFFER. It
    // has to come before the next line, which moves the answer away.
    const BOOL told = deliverKept(request_.level, kept, nullptr, 0, needed_, returned_);
    keptAnswer().keep(request_, std::move(kept), KeptAnswer::Clock::now());
    return told;
  }

  const EnumRequest& request_;
  const bool keeps_;
  const LPBYTE buffer_;
  const LPDWORD needed_;
  const LPDWORD returned_;
  // Stays FALSE unless receive() runs.
  BOOL result_ = FALSE;
};

}  // namespace

// The reference does not share ownership, so it must not be held across an installBackend() that
// may drop the last owner.
Backend& backend() {
  static EmptySpooler empty;
  Backend* current = installed().get();
  return current != nullptr ? *current : empty;
}

std::shared_ptr<Backend> installBackend(std::shared_ptr<Backend> replacement) {
  std::shared_ptr<Backend> previous = std::move(installed());
  installed() = std::move(replacement);
  return previous;
}

}  // namespace winspool

using namespace winspool;

// Answers from the kept listing when one matches; otherwise the backend lists and Delivery
// selects, then keeps or packs. For example, a first call without buffer is told 4000 bytes are
// needed, and the second, with cbBuf 4000, can be packed from what the first one kept.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (!isSupportedLevel(Level, true)) return fail(ERROR_INVALID_LEVEL);
  EnumRequest request;
  request.flags = Flags;
  if (Name != nullptr) request.name = std::u16string(Name);
  request.level = Level;
  request.hasBuffer = pPrinterEnum != nullptr;
  request.bufferSize = cbBuf;

  const bool keeps = backend().keepsAnswers();
  // Tried before the selection is worked out, so a call answered here costs neither selectionFor()
  // nor a new enumeration.
  if (auto kept = keptAnswer().take(request, KeptAnswer::Clock::now()))
    return deliverKept(Level, *kept, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);

  // An unknown provider still reaches the backend, as a request that selects nothing.
  const Answer<Selection> selection =
      selectionFor(Flags, request.name, Level, backend().providerRules());
  if (selection.ok()) request.selection = selection.value();
  Delivery delivery(request, keeps, pPrinterEnum, pcbNeeded, pcReturned);
  const DWORD failed = backend().enumerate(
      request, [&](std::vector<PrinterDescription>& listed) { delivery.receive(listed); });
  // The backend's failure wins over a bad provider name, which is reported only after the
  // enumeration has succeeded. The delivery's result counts when both are fine.
  if (failed != ERROR_SUCCESS) return fail(failed);
  if (!selection.ok()) return fail(selection.error());
  return delivery.result();
}

// The output handle is nulled before the other checks, so a failed open leaves null in it. Any
// kept answer is dropped even if the open then fails.
BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, PRINTER_DEFAULTSW* pDefault) {
  if (phPrinter == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  keptAnswer().drop();
  if (pPrinterName == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
  OpenPrinter printer;
  printer.name = pPrinterName;
  if (pDefault != nullptr) printer.access = pDefault->DesiredAccess;
  Opening opening = backend().open(printer);
  if (opening.error != ERROR_SUCCESS) return fail(opening.error);
  *phPrinter = handles().add(std::move(printer));
  // A description that came with the opening is stored under the new handle, hence after add(), so
  // that GetPrinterW can use it instead of asking the backend.
  if (opening.description)
    keptAnswer().keep(*phPrinter, std::move(*opening.description), KeptAnswer::Clock::now());
  return TRUE;
}

// The handle is checked before the level, so a call wrong in both reports ERROR_INVALID_HANDLE.
// The needed size is zeroed first and stays 0 on failures before deliver().
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pcbNeeded == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  const OpenPrinter* printer = handles().find(hPrinter);
  if (printer == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (!isSupportedLevel(Level, false)) return fail(ERROR_INVALID_LEVEL);
  GetRequest request;
  request.level = Level;
  request.hasBuffer = pPrinter != nullptr;
  request.bufferSize = cbBuf;
  std::optional<PrinterDescription> kept =
      keptAnswer().describe(hPrinter, request.hasBuffer, KeptAnswer::Clock::now());
  // A kept description replaces the backend's answer; both then take the same path, as a list of
  // one printer with no count to report.
  auto answer =
      kept ? Answer<PrinterDescription>(std::move(*kept)) : backend().describe(*printer, request);
  if (!answer.ok()) return fail(answer.error());
  return deliver(Level, std::span(&answer.value(), 1), pPrinter, cbBuf, pcbNeeded, nullptr);
}

// Accepts just level 0 with a null buffer and a pause or resume command. The kept answer goes
// first, before any check, as the command may change the state it describes.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  keptAnswer().drop();
  const OpenPrinter* printer = handles().find(hPrinter);
  if (printer == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (Level != 0 || pPrinter != nullptr) return fail(ERROR_INVALID_LEVEL);
  if (Command != PRINTER_CONTROL_PAUSE && Command != PRINTER_CONTROL_RESUME)
    return fail(ERROR_INVALID_PRINTER_COMMAND);
  // Pause and resume need administer rights on the handle; the backend is not asked without.
  if (!printer->access || (*printer->access & PRINTER_ACCESS_ADMINISTER) == 0)
    return fail(ERROR_ACCESS_DENIED);
  const DWORD refused = backend().control(*printer, Command);
  if (refused != ERROR_SUCCESS) return fail(refused);
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  keptAnswer().drop();
  const OpenPrinter* printer = handles().find(hPrinter);
  if (printer == nullptr) return fail(ERROR_INVALID_HANDLE);
  // The backend is told before the entry is removed, because `printer` points into the table and
  // would dangle afterwards.
  backend().close(*printer);
  handles().remove(hPrinter);
  return TRUE;
}
