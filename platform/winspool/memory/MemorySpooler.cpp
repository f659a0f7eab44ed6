/*
 * Answers spooler requests from printer descriptions held in memory, and can be set to fail or
 * stall a chosen operation. Enumerate, open, describe and control each record the call first, then
 * ask takeFault() whether to fail, and only then touch the printers, so refused calls are on
 * record too. A stalled call waits in waitIfHeld() until release() or its abandonment finishes it;
 * holding_ guards the pointer that these share.
 */
#include "platform/winspool/memory/MemorySpooler.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/Levels.h"

#include <algorithm>
#include <thread>

namespace winspool {
namespace {

// The descriptions with the texts that the level shows, as a server's answer holds them.
std::vector<PrinterDescription> shownAt(DWORD level, std::vector<PrinterDescription> answer) {
  // The answer was taken by value, so trimming it to the level leaves the stored descriptions
  // whole.
  for (PrinterDescription& p : answer) keepShown(p, level);
  return answer;
}

}  // namespace

PrinterDescription printerNamed(std::u16string_view name, DWORD attributes) {
  PrinterDescription printer;
  printer.printerName = name;
  printer.attributes = attributes;
  return printer;
}

void MemorySpooler::removePrinter(const std::u16string& name) {
  std::erase_if(printers, [&](const PrinterDescription& p) { return p.printerName == name; });
}

PrinterDescription* MemorySpooler::find(const std::u16string& name) {
  auto it = std::find_if(printers.begin(), printers.end(),
                         [&](const PrinterDescription& p) { return p.printerName == name; });
  // The pointer leads into printers itself, so control() can change the status through it; adding
  // or removing printers invalidates it.
  return it != printers.end() ? &*it : nullptr;
}

MemorySpooler::Call& MemorySpooler::record(Op op) {
  calls_.emplace_back();
  calls_.back().op = op;
  return calls_.back();
}

MemorySpooler::Call& MemorySpooler::record(Op op, const OpenPrinter& printer) {
  Call& call = record(op);
  call.name = printer.name;
  call.handle = printer.handle;
  return call;
}

// A fault serves one call and is then gone. A delayed one lets a call succeed first: that call
// moves it into faults_, the next call returns its code, and the one after succeeds again.
DWORD MemorySpooler::takeFault(Op op) {
  // Control is left out because control() does its own waiting, after the command has taken
  // effect.
  if (op != Op::Control) waitIfHeld(op);
  const auto it = faults_.find(op);
  if (it == faults_.end()) {
    if (const auto delayed = delayedFaults_.find(op); delayed != delayedFaults_.end()) {
      faults_[op] = delayed->second;
      delayedFaults_.erase(delayed);
    }
    return ERROR_SUCCESS;
  }
  const DWORD code = it->second;
  faults_.erase(it);
  return code;
}

void MemorySpooler::waitIfHeld(Op op) {
  // Erasing the mark makes a hold stall one call, not the later ones.
  if (holds_.erase(op) == 0) return;
  auto call = std::make_shared<PendingCall>(op != Op::Control);
  if (call->abandonable()) {
    // The callback holds a plain pointer, since a shared one kept inside the call would make the
    // call own itself and never be freed.
    call->onAbandon([held = call.get()] { held->finish(); });
  } else {
    // A command's answer is waited for a while, as a server's.
    call->onAbandon([held = std::weak_ptr(call)] {
      // The detached thread may outlast the call, so it holds a weak pointer and does nothing if
      // the call has gone by the time it wakes.
      std::thread([held] {
        std::this_thread::sleep_for(kCommandGrace);
        if (const auto waiting = held.lock()) waiting->finish();
      }).detach();
    });
  }
  {
    std::lock_guard lock(holding_);
    held_ = call;
  }
  // Clears held_ however the wait ends, an exception included, so that release() and holding() no
  // longer see this call.
  struct Ended {
    MemorySpooler& spooler;
    ~Ended() {
      std::lock_guard lock(spooler.holding_);
      spooler.held_.reset();
    }
  } ended{*this};
  // Waits without holding_, which release() needs in order to finish the call.
  waitFor(*call);
}

void MemorySpooler::release() {
  std::lock_guard lock(holding_);
  if (held_) held_->finish();
}

bool MemorySpooler::holding() const {
  std::lock_guard lock(holding_);
  // held_ stays set between finish() and the waiting thread's cleanup, so a finished call must be
  // ruled out here.
  return held_ && !held_->finished();
}

std::vector<ProviderRule> MemorySpooler::providerRules() const {
  std::vector<ProviderRule> rules;
  for (const PrinterDescription& p : providers) rules.push_back({p.printerName.value_or(u"")});
  return rules;
}

DWORD MemorySpooler::enumerate(const EnumRequest& request, const Listing& listed) {
  Call& call = record(Op::Enumerate);
  call.flags = request.flags;
  call.name = request.name;
  call.level = request.level;
  call.hasBuffer = request.hasBuffer;
  call.bufferSize = request.bufferSize;
  if (const DWORD code = takeFault(Op::Enumerate)) return code;
  std::vector<PrinterDescription> handed =
      shownAt(request.level, request.selection.providers ? providers : printers);
  listed(handed);
  // Pending printers join after the listing is handed over: with two printers and one pending,
  // this call lists two and the next three. A faulted call returns earlier and leaves them
  // pending.
  printers.insert(printers.end(), pending_.begin(), pending_.end());
  pending_.clear();
  return ERROR_SUCCESS;
}

Opening MemorySpooler::open(const OpenPrinter& printer) {
  record(Op::Open, printer).access = printer.access;
  if (const DWORD code = takeFault(Op::Open)) return {code};
  if (find(printer.name) == nullptr) return {ERROR_INVALID_PRINTER_NAME};
  if (refuseFullAccess_ && printer.access && (*printer.access & PRINTER_ACCESS_ADMINISTER) != 0)
    return {ERROR_ACCESS_DENIED};
  // Only a successful open counts, and close() subtracts without checking, so each success needs
  // exactly one close.
  ++openHandles_;
  return {ERROR_SUCCESS};
}

Answer<PrinterDescription> MemorySpooler::describe(const OpenPrinter& printer,
                                                   const GetRequest& request) {
  Call& call = record(Op::Describe, printer);
  call.level = request.level;
  call.hasBuffer = request.hasBuffer;
  call.bufferSize = request.bufferSize;
  if (const DWORD code = takeFault(Op::Describe)) return Answer<PrinterDescription>::failure(code);
  const PrinterDescription* found = find(printer.name);
  if (found == nullptr) return Answer<PrinterDescription>::failure(ERROR_INVALID_PRINTER_NAME);
  PrinterDescription shown = *found;
  keepShown(shown, request.level);
  return shown;
}

DWORD MemorySpooler::control(const OpenPrinter& printer, DWORD command) {
  record(Op::Control, printer).command = command;
  if (const DWORD code = takeFault(Op::Control)) return code;
  PrinterDescription* found = find(printer.name);
  if (found == nullptr) return ERROR_INVALID_PRINTER_NAME;
  // Only the paused bit changes and other status bits survive; a command that is neither pause nor
  // resume succeeds without changing anything.
  if (command == PRINTER_CONTROL_PAUSE) found->status |= PRINTER_STATUS_PAUSED;
  if (command == PRINTER_CONTROL_RESUME) found->status &= ~PRINTER_STATUS_PAUSED;
  waitIfHeld(Op::Control);
  return ERROR_SUCCESS;
}

void MemorySpooler::close(const OpenPrinter& printer) {
  record(Op::Close, printer);
  --openHandles_;
}

}  // namespace winspool
