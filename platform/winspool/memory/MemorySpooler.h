// An in-memory spooler for tests: printers and providers set by the test, faults it arms, and a
// log of every call with its arguments.
#pragma once

#include "platform/winspool/Backend.h"
#include "platform/winspool/Waiting.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace winspool {

class MemorySpooler final : public Backend {
 public:
  enum class Op { Enumerate, Open, Describe, Control, Close };

  struct Call {
    Op op = Op::Enumerate;
    DWORD flags = 0;
    CompactText name;  // enumeration name, or the opened printer's name
    DWORD level = 0;
    bool hasBuffer = false;
    DWORD bufferSize = 0;
    std::optional<ACCESS_MASK> access;
    DWORD command = 0;
    HANDLE handle = nullptr;
    bool operator==(const Call&) const = default;
  };

  // Printers in spooler order. One with PRINTER_ATTRIBUTE_NETWORK is a connection, the others
  // are local; PRINTER_ATTRIBUTE_SHARED marks a shared one, PRINTER_ATTRIBUTE_DEFAULT the default.
  std::vector<PrinterDescription> printers;
  // The answer to a level-1 provider list; enumerating a provider by name lists the local printers.
  std::vector<PrinterDescription> providers;

  // The next call of `op` fails with `code`.
  void failNext(Op op, DWORD code) { faults_[op] = code; }
  // The next call of `op` answers as usual, the one after it fails with `code`.
  void failAfterNext(Op op, DWORD code) { delayedFaults_[op] = code; }
  // The next call of `op` waits, as a call to a server does, through the installed waiter
  // (Waiting.h) until release(), then answers as usual; a waiter may abandon it. A Control is
  // carried out at once and its answer held, as a server's: abandoned, it ends kCommandGrace
  // later unless released before.
  void holdNext(Op op) { holds_.insert(op); }
  // Ends the wait of the held call; callable from any thread.
  void release();
  // Whether a held call is waiting.
  bool holding() const;
  // After the next enumeration has answered, `printer` joins the list.
  void addAfterNextEnumerate(PrinterDescription printer) { pending_.push_back(std::move(printer)); }
  // Whether every answer stands for a request to a server, so that the front keeps a sized
  // query's first answer for its second call (keepsAnswers()).
  bool answersCostRequests = false;
  // Opening with PRINTER_ACCESS_ADMINISTER is refused with ERROR_ACCESS_DENIED.
  void refuseFullAccess(bool refuse) { refuseFullAccess_ = refuse; }
  // Removes every printer of that name.
  void removePrinter(const std::u16string& name);
  PrinterDescription* find(const std::u16string& name);

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  int openHandles() const { return openHandles_; }

  DWORD enumerate(const EnumRequest& request, const Listing& listed) override;
  std::vector<ProviderRule> providerRules() const override;
  bool keepsAnswers() const override { return answersCostRequests; }
  Opening open(const OpenPrinter& printer) override;
  Answer<PrinterDescription> describe(const OpenPrinter& printer,
                                      const GetRequest& request) override;
  DWORD control(const OpenPrinter& printer, DWORD command) override;
  void close(const OpenPrinter& printer) override;

 private:
  Call& record(Op op);
  Call& record(Op op, const OpenPrinter& printer);
  DWORD takeFault(Op op);
  void waitIfHeld(Op op);

  std::map<Op, DWORD> faults_;
  std::map<Op, DWORD> delayedFaults_;
  std::vector<PrinterDescription> pending_;
  std::set<Op> holds_;
  mutable std::mutex holding_;
  std::shared_ptr<PendingCall> held_;
  bool refuseFullAccess_ = false;
  std::vector<Call> calls_;
  int openHandles_ = 0;
};

// A printer description with the given name and otherwise empty fields.
PrinterDescription printerNamed(std::u16string_view name, DWORD attributes = 0);

}  // namespace winspool
