// How spooler calls and records map to CUPS: the providers, which IPP attributes a level needs, how
// printer attributes become printer descriptions, and which error code a server answer gives.
// Everything here is free of I/O.
#pragma once

#include "platform/winspool/Backend.h"
#include "platform/winspool/cups/IppWire.h"

#include <cups/ipp.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winspool::cups {

// The print providers: kLocalProvider (winspool.h) holds this server's own queues, this one the
// queues that the server marks remote.
inline constexpr std::u16string_view kRemoteProvider = u"CUPS Remote Queues";

// The print providers, as level-1 records, and the queues that each holds.
std::vector<PrinterDescription> providers();
std::vector<ProviderRule> providerRules();

// Whether CUPS can have a queue of this UTF-8 name: 1 to 127 bytes, no control character,
// space, "/", "\", "?", "#", "'" or '"', and neither "." nor "..".
bool isQueueName(std::string_view name);

// The UTF-8 name of a queue, or nullopt when no queue can have this name.
std::optional<std::string> queueName(std::u16string_view name);

// The attributes that describe a queue at this level, for requested-attributes.
std::vector<const char*> attributesFor(DWORD level);
// Every attribute that some level needs.
std::vector<const char*> everyAttribute();

// Turns the printer groups of a CUPS-Get-Printers or Get-Printer-Attributes response into
// printer descriptions, in the server's order, as the response is read. A value of the wrong
// syntax or beyond its syntax's length is skipped; a printer without a usable name is left out.
// A printer's texts are made once its group has been read, only for a printer that is selected
// and only those that its level shows: a listing costs what it keeps.
class QueueListing final : public ipp::Sink {
 public:
  // `level`: the texts that level shows (the level-1 description "name,driver,location" made
  // only for level 1); 0 makes every one. `selection`: the printers kept; none, every printer.
  explicit QueueListing(DWORD level = 0, std::optional<Selection> selection = std::nullopt)
      : level_(level), selection_(selection) {}

  void value(const ipp::Value& value) override;
  void groupEnd(std::uint8_t group) override;
  // Makes room, once the first printer is read, for as many as a message of this size holds.
  void expect(std::size_t bytes) override { expected_ = bytes; }
  // The texts made so far go with the descriptions, which may move to another thread.
  void end() override { texts_.finish(); }

  std::vector<PrinterDescription>& queues() { return queues_; }

  enum class Field;
  enum class Syntax;
  struct Attribute;

 private:
  // What decides a printer's attributes and status, while its group is read.
  struct Printer {
    bool named = false;
    unsigned type = 0;
    bool shared = false;
    bool temporary = false;
    ipp_pstate_t state = IPP_PSTATE_IDLE;
    DWORD reasons = 0;
  };

  // A text of the printer being read, as the response gives it, until the printer is read.
  struct RawText {
    CompactText PrinterDescription::*member;
    std::size_t at;  // in raw_
    std::size_t size;
  };
  void keepRaw(CompactText PrinterDescription::*member, std::string_view bytes);
  std::string_view rawOf(CompactText PrinterDescription::*member) const;
  // Whether the listing makes this text.
  bool makes(CompactText PrinterDescription::*member) const;

  DWORD level_;
  std::optional<Selection> selection_;
  TextStore texts_;  // where the descriptions' texts are made
  std::string raw_;  // the texts of the printer being read, one after another
  std::vector<RawText> rawTexts_;
  std::vector<PrinterDescription> queues_;
  bool started_ = false;  // the last of queues_ is the printer being read
  std::size_t expected_ = 0;
  std::size_t groupBytes_ = 0;  // the encoded size of the printer being read
  Printer printer_;
  // The attribute whose values are being read; null for one the layer does not read.
  const Attribute* attribute_ = nullptr;
  // The attribute that came after each one the last time (slot 0: first in a group or after an
  // unknown one), and that attribute's own slot: printers of one answer come alike, so it is
  // compared first.
  struct Guess {
    const Attribute* attribute = nullptr;
    std::size_t slot = 0;
  };
  std::array<Guess, 16> after_{};
  std::size_t previous_ = 0;  // the slot of the attribute read last

  const Attribute* lookUp(std::string_view name);
};

// Status bits from printer-state and printer-state-reasons.
DWORD statusOf(ipp_pstate_t state, const std::vector<std::string>& reasons);
DWORD statusOf(ipp_pstate_t state, DWORD reasonBits);

// The error code of a failed request's IPP status.
DWORD errorFor(std::uint16_t status);

}  // namespace winspool::cups
