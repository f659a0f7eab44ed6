/*
 * Turns a CUPS printer listing into printer descriptions while the response is read, and maps
 * queue names, printer states and IPP statuses for the spooler side. One table, kAttributes,
 * drives both directions: asked() picks from it what to request for a level, and QueueListing
 * looks answered names up in it to learn their syntax and reading rule. value() gathers the facts
 * and raw texts of the current printer in printer_ and raw_; groupEnd() decides from them whether
 * the printer stays and only then makes its texts. What is gathered for one printer has to be gone
 * before the next group starts.
 */
#include "platform/winspool/cups/IppMapping.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/Levels.h"
#include "platform/winspool/Selection.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "platform/winspool/cups/Utf.h"
#include "platform/winspool/cups/Words.h"

#include <cups/cups.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace winspool::cups {
namespace {

// printer-state-reasons keywords, without their severity suffix, and their status bits.
struct Reason {
  std::string_view keyword;
  DWORD bits;
};
// Keywords stand here without a severity, since reasonBits strips it before comparing; two of them
// may share a bit, as door-open and cover-open do.
constexpr Reason kReasons[] = {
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
  static constexpr std::string_view kSuffixes[] = {"-error", "-warning", "-report"};
  for (const std::string_view suffix : kSuffixes) {
    // The size must be strictly greater, so that a reason that is nothing but "-error" stays whole
    // instead of becoming empty.
    if (reason.size() > suffix.size() && reason.ends_with(suffix))
      return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

}  // namespace

// What the layer reads of a printer's attributes; each has one syntax.
enum class QueueListing::Syntax { Name, Text, Keyword, Uri, Integer, Enum, Boolean };

// How an attribute's value is read: its first value into the first description member it makes
// (Text; the others are made from it once the printer is read) or into every one (Count), or
// by a rule of its own.
enum class QueueListing::Field {
  Text,
  Count,
  PrinterName,
  Type,
  Shared,
  Temporary,
  Sheets,
  State,
  Reasons,
};

namespace {

using Field = QueueListing::Field;
using Syntax = QueueListing::Syntax;
using D = PrinterDescription;

// When an attribute is asked for besides the levels that show what it makes.
enum class Asked {
  WhenShown,
  Always,        // a printer without its name is never shown
  ForSelection,  // the enumeration's selection reads what it makes (network, shared, default)
};

}  // namespace

// Every attribute the layer reads, in the order it asks for them, and the description members
// that each makes; a level asks for the attributes that make what its table (Levels.h) shows.
struct QueueListing::Attribute {
  std::string_view name;
  Syntax syntax;
  Field field;
  // For Field::Text the order counts: the value is stored in the first member, which must
  // therefore be a CompactText. The other members are listed so that asked() requests the
  // attribute for levels that show them.
  std::array<DescriptionMember, 3> makes;
  Asked asked = Asked::WhenShown;
};

namespace {

using Attribute = QueueListing::Attribute;

// One line per attribute.
// clang-format off
constexpr Attribute kAttributes[] = {
    {"printer-name",           Syntax::Name,    Field::PrinterName, {&D::printerName, &D::shareName, &D::description}, Asked::Always},
    {"printer-type",           Syntax::Enum,    Field::Type,        {&D::serverName, &D::attributes},                   Asked::ForSelection},
    {"printer-is-shared",      Syntax::Boolean, Field::Shared,      {&D::shareName, &D::attributes},                    Asked::ForSelection},
    {"printer-is-temporary",   Syntax::Boolean, Field::Temporary,   {&D::attributes}},
    {"device-uri",             Syntax::Uri,     Field::Text,        {&D::portName, &D::serverName}},
    {"printer-make-and-model", Syntax::Text,    Field::Text,        {&D::driverName, &D::description}},
    {"printer-info",           Syntax::Text,    Field::Text,        {&D::comment}},
    {"printer-location",       Syntax::Text,    Field::Text,        {&D::location, &D::description}},
    {"job-sheets-default",     Syntax::Name,    Field::Sheets,      {&D::sepFile}},
    {"job-priority-default",   Syntax::Integer, Field::Count,       {&D::priority, &D::defaultPriority}},
    {"queued-job-count",       Syntax::Integer, Field::Count,       {&D::cJobs}},
    {"pages-per-minute",       Syntax::Integer, Field::Count,       {&D::averagePPM}},
    {"printer-state",          Syntax::Enum,    Field::State,       {&D::status}},
    {"printer-state-reasons",  Syntax::Keyword, Field::Reasons,     {&D::status}},
};
// clang-format on

static_assert(std::all_of(std::begin(kAttributes), std::end(kAttributes), [](const Attribute& a) {
  // sameWords relies on these bounds: with a name shorter than a word its subtraction would wrap,
  // and beyond three words bytes in the middle would go uncompared.
  return a.name.size() >= kWord && a.name.size() <= 3 * kWord;
}));

// Whether a name of 8 to 24 bytes, as every attribute's, equals another of its size: three words
// cover it, overlapping; a call of the library's comparison costs more than the comparison.
bool sameWords(std::string_view a, std::string_view b) {
  const auto differs = [&](std::size_t at) { return wordAt(a, at) ^ wordAt(b, at); };
  // The last word is counted back from the end. "printer-is-temporary", 20 bytes, is compared at
  // 0, 8 and 12; "printer-info", 12 bytes, at 0, 4 and 4, where min keeps the middle word inside
  // the name.
  const std::size_t last = a.size() - kWord;
  return (differs(0) | differs(std::min(kWord, last)) | differs(last)) == 0;
}

// The attribute of this name in kAttributes, when the guess of lookUp misses; null for one that
// the table does not hold.
const Attribute* attributeNamed(std::string_view name) {
  for (const Attribute& a : kAttributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

}  // namespace

// Finds an attribute by guessing that it follows the same predecessor as last time, and falls back
// to a search of the table. A miss rewrites the guess, so from the second printer on, a server
// that repeats its order costs one comparison an attribute.
inline const Attribute* QueueListing::lookUp(std::string_view name) {
  // Slots run from 0 to the size of the table, one more than it has entries: 14 attributes need 15
  // slots.
  static_assert(std::size(kAttributes) < std::tuple_size_v<decltype(after_)>);
  Guess& guess = after_[previous_];
  const Attribute* a = guess.attribute;
  // The sizes are compared first because sameWords needs them equal. That also keeps a short name
  // from the response, say 3 bytes, from being read as whole words.
  if (a == nullptr || a->name.size() != name.size() || !sameWords(a->name, name)) {
    a = attributeNamed(name);
    // A name outside the table is remembered as null with slot 0, so the next lookup there
    // searches the table again.
    guess = {a, a != nullptr ? static_cast<std::size_t>(a - kAttributes) + 1 : 0};
  }
  previous_ = guess.slot;
  return a;
}

namespace {

// A level that withLevel does not know asks for nothing, not even the name. ForSelection counts
// only for levels that are enumerated; at others such an attribute is asked for only when the
// level shows something it makes.
bool asked(const Attribute& a, DWORD levelNumber) {
  bool enumerated = false;
  if (!withLevel(levelNumber, [&]<class L>(L) { enumerated = L::enumerated; })) return false;
  if (a.asked == Asked::Always || (a.asked == Asked::ForSelection && enumerated)) return true;
  return std::any_of(a.makes.begin(), a.makes.end(),
                     [&](const DescriptionMember& m) { return shows(levelNumber, m); });
}

// The string of a value of this syntax, without its language; nullopt for a value of another
// syntax, or longer than its syntax allows.
std::optional<std::string_view> stringOf(const ipp::Value& v, Syntax syntax) {
  std::size_t longest = 0;
  bool withLanguage = false;
  switch (syntax) {
    case Syntax::Name:
      longest = 255;
      withLanguage = v.tag == ipp::kNameWithLanguage;
      if (v.tag != ipp::kName && !withLanguage) return std::nullopt;
      break;
    case Syntax::Text:
      longest = 1023;
      withLanguage = v.tag == ipp::kTextWithLanguage;
      if (v.tag != ipp::kText && !withLanguage) return std::nullopt;
      break;
    case Syntax::Keyword:
      longest = 255;
      if (v.tag != ipp::kKeyword) return std::nullopt;
      break;
    case Syntax::Uri:
      longest = 1023;
      if (v.tag != ipp::kUri) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  std::string_view s = v.bytes;
  if (withLanguage) {
    // language length, language, text length, text
    const auto shortAt = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(s[at])) << 8 |
             static_cast<unsigned char>(s[at + 1]);
    };
    // The first test guards the reading of the language length, the second that of the text length
    // behind the language. For "en" and "Lab" the value has 2 + 2 + 2 + 3 = 9 bytes, and the text
    // starts at 6.
    if (s.size() < 2 || s.size() < 4 + shortAt(0)) return std::nullopt;
    const std::size_t language = shortAt(0);
    const std::size_t length = shortAt(2 + language);
    // The two lengths must fill the value exactly; bytes left over make it as unusable as missing
    // ones.
    if (s.size() != 4 + language + length) return std::nullopt;
    s = s.substr(4 + language);
  }
  // The limit holds for the text alone, after its language has been taken off. A longer text is
  // refused, not cut.
  if (s.size() > longest) return std::nullopt;
  return s;
}

// Reads four bytes, highest first: 00 00 00 32 gives 50, and a set top bit gives a negative
// number. The bytes are taken as unsigned so that one above 7F does not spread its sign over the
// others.
std::optional<std::int32_t> integerOf(const ipp::Value& v, Syntax syntax) {
  const std::uint8_t tag = syntax == Syntax::Enum ? ipp::kEnum : ipp::kInteger;
  if (v.tag != tag || v.bytes.size() != 4) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(v.bytes.data());
  return static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                   std::uint32_t{b[2]} << 8 | b[3]);
}

std::optional<bool> booleanOf(const ipp::Value& v) {
  // The size is tested before the byte is read; a byte other than 0 or 1 gives no value rather
  // than true.
  if (v.tag != ipp::kBoolean || v.bytes.size() != 1 || static_cast<unsigned char>(v.bytes[0]) > 1)
    return std::nullopt;
  return v.bytes[0] == 1;
}

// A reason that the table lacks adds no bit. "toner-low-report" is looked up as "toner-low".
DWORD reasonBits(std::string_view reason) {
  if (reason == "none") return 0;  // the usual one
  reason = withoutSeverity(reason);
  for (const Reason& r : kReasons) {
    if (r.keyword == reason) return r.bits;
  }
  return 0;
}

// Negative numbers become 0; cast as they are, -1 would show as 4294967295.
DWORD count(std::int32_t value) { return value > 0 ? static_cast<DWORD>(value) : 0; }

// "\\host" of a remote queue's device URI, scheme://[user@]host[:port]/..., as UTF-8; nullopt
// when it names no host.
std::optional<std::string> serverOf(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  std::string_view authority = uri.substr(scheme + 3);
  // The authority is cut off first, so that an "@" or ":" in the path cannot be taken for part of
  // the host.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last "@" ends the user part, so one inside the user name does no harm: "me@print1:631"
  // leaves "print1:631", and the port goes below.
  if (const std::size_t user = authority.rfind('@'); user != std::string_view::npos)
    authority = authority.substr(user + 1);
  std::string_view host = authority;
  // An IPv6 host has colons of its own, so it is taken from between its brackets and not cut at
  // the first colon.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return "\\\\" + std::string(host);
}

PrinterDescription provider(std::u16string_view name, CompactText comment, DWORD flags) {
  PrinterDescription p;
  p.printerName = std::u16string(name);
  p.description = std::u16string(name);
  p.comment = std::move(comment);
  p.flags = flags;
  return p;
}

}  // namespace

std::vector<ProviderRule> providerRules() {
  return {{std::u16string(kLocalProvider), false}, {std::u16string(kRemoteProvider), true}};
}

std::vector<PrinterDescription> providers() {
  constexpr DWORD container = PRINTER_ENUM_CONTAINER | PRINTER_ENUM_ICON1;
  return {provider(kLocalProvider, u"Queues of the CUPS server", container | PRINTER_ENUM_EXPAND),
          provider(kRemoteProvider, u"Remote queues known to the CUPS server", container)};
}

// The limit of 127 counts bytes, not characters: 64 letters of two bytes each are already too
// long. Bytes from 80 up pass, so names outside ASCII are allowed; whether they form valid UTF-8
// is not checked here.
bool isQueueName(std::string_view name) {
  static constexpr auto kRefused = [] {
    std::array<bool, 256> refused{};
    for (std::size_t b = 0; b <= ' '; ++b) refused[b] = true;
    for (const char c : std::string_view("\x7F/\\?#'\""))
      refused[static_cast<unsigned char>(c)] = true;
    return refused;
  }();
  if (name.empty() || name.size() > 127 || name == "." || name == "..") return false;
  bool refused = false;
  // Every byte is looked up without leaving early, which is cheap for at most 127 bytes.
  for (const char c : name) refused |= kRefused[static_cast<unsigned char>(c)];
  return !refused;
}

std::optional<std::string> queueName(std::u16string_view name) {
  std::optional<std::string> utf8 = toUtf8(name);
  if (!utf8 || !isQueueName(*utf8)) return std::nullopt;
  return utf8;
}

// The pointers lead to the string literals of kAttributes, so they are null-terminated and stay
// valid for the whole run; the caller frees nothing.
std::vector<const char*> attributesFor(DWORD levelNumber) {
  std::vector<const char*> names;
  for (const Attribute& a : kAttributes) {
    if (asked(a, levelNumber)) names.push_back(a.name.data());
  }
  return names;
}

std::vector<const char*> everyAttribute() {
  std::vector<const char*> names;
  for (const Attribute& a : kAttributes) names.push_back(a.name.data());
  return names;
}

void QueueListing::value(const ipp::Value& v) {
  if (v.group != ipp::kPrinterGroup) return;
  // Five bytes are the tag and the two lengths; the name counts only where it was sent, with the
  // first value. "printer-state" with its 4-byte value adds 5 + 13 + 4 = 22. Attributes the layer
  // does not read count too, as they take room in the message.
  groupBytes_ += 5 + (v.first ? v.name.size() : 0) + v.bytes.size();
  // Further values of an attribute keep the one found for its first, or the null that makes them
  // skipped.
  if (v.first) attribute_ = lookUp(v.name);
  if (attribute_ == nullptr) return;
  const Attribute& attribute = *attribute_;
  const Syntax syntax = attribute.syntax;
  // The description is added at the first known attribute, so a group without one leaves no entry.
  if (!started_) {
    queues_.emplace_back();
    started_ = true;
  }
  PrinterDescription& p = queues_.back();
  // These three helpers take the first value only and leave what was there when it has the wrong
  // syntax.
  const auto text = [&](CompactText D::*into) {
    if (!v.first) return;
    if (const auto s = stringOf(v, syntax)) keepRaw(into, *s);
  };
  const auto number = [&](auto&& use) {
    if (!v.first) return;
    if (const auto n = integerOf(v, syntax)) use(*n);
  };
  const auto flag = [&](bool& into) {
    if (!v.first) return;
    if (const auto b = booleanOf(v)) into = *b;
  };
  switch (attribute.field) {
    case Field::Text:
      return text(std::get<CompactText D::*>(attribute.makes[0]));
    case Field::Count:
      return number([&](std::int32_t n) {
        for (const DescriptionMember& m : attribute.makes) {
          // Members of another type, such as those left empty in the table's row, are passed over.
          if (const auto* member = std::get_if<DWORD D::*>(&m)) p.*(*member) = count(n);
        }
      });
    case Field::PrinterName:
      if (!v.first) return;
      // Cleared before the value is judged: if a group names its printer twice, the later name
      // decides, and an unusable one drops the printer.
      printer_.named = false;
      if (const auto s = stringOf(v, syntax); s && isQueueName(*s)) {
        keepRaw(&D::printerName, *s);
        printer_.named = true;
      }
      return;
    case Field::Type:
      return number([&](std::int32_t n) { printer_.type = static_cast<unsigned>(n); });
    case Field::Shared:
      return flag(printer_.shared);
    case Field::Temporary:
      return flag(printer_.temporary);
    case Field::Sheets:
      if (!v.first) return;
      // "none" means no separator page, so sepFile stays empty.
      if (const auto s = stringOf(v, syntax); s && *s != "none") keepRaw(&D::sepFile, *s);
      return;
    case Field::State:
      return number([&](std::int32_t n) {
        // The range is checked before the cast to the enum; a state outside it leaves the default,
        // idle.
        if (n >= IPP_PSTATE_IDLE && n <= IPP_PSTATE_STOPPED)
          printer_.state = static_cast<ipp_pstate_t>(n);
      });
    case Field::Reasons:
      // The first value starts the set afresh and the further ones add to it; this is the one
      // field that uses every value of its attribute.
      if (v.first) printer_.reasons = 0;
      if (const auto s = stringOf(v, syntax)) printer_.reasons |= reasonBits(*s);
      return;
  }
}

void QueueListing::keepRaw(CompactText D::*member, std::string_view bytes) {
  // A later value of the same attribute in one group takes the place of the earlier.
  std::erase_if(rawTexts_, [&](const RawText& r) { return r.member == member; });
  // An offset is kept rather than a view, since raw_ may move when it grows. It must be taken
  // before the append below.
  rawTexts_.push_back({member, raw_.size(), bytes.size()});
  raw_.append(bytes);
}

// Gives an empty view for a text the printer did not send. The view holds only until raw_ is
// changed.
std::string_view QueueListing::rawOf(CompactText D::*member) const {
  for (const RawText& r : rawTexts_) {
    if (r.member == member) return std::string_view(raw_).substr(r.at, r.size);
  }
  return {};
}

bool QueueListing::makes(CompactText D::*member) const {
  return level_ == 0 || shows(level_, member);
}

void QueueListing::groupEnd(std::uint8_t group) {
  if (group != ipp::kPrinterGroup || !started_) return;
  started_ = false;
  attribute_ = nullptr;
  // Only the position goes back to the start of a group; the guesses in after_ are kept for the
  // next printer.
  previous_ = 0;
  // Done before the printer can be dropped. With 100000 bytes expected and a first printer of 499,
  // room is made for 100000 / 500 + 1 = 201; the 1 added to the divisor is the group's own tag
  // byte. The limit on printers caps it, however large the announced size.
  if (queues_.size() == 1 && expected_ > 0) {
    // Printers of one answer are alike: the first tells how many the message holds.
    queues_.reserve(std::min(expected_ / (groupBytes_ + 1) + 1, kResponseLimits.printers));
  }
  groupBytes_ = 0;
  // Taken out and reset in one step, so that no exit below can leave a type or state for the next
  // printer.
  const Printer printer = std::exchange(printer_, Printer{});
  // Both are cleared together, because each RawText is an offset into raw_.
  const auto forget = [this] {
    raw_.clear();
    rawTexts_.clear();
  };
  PrinterDescription& p = queues_.back();
  const bool remote = (printer.type & CUPS_PRINTER_REMOTE) != 0;
  p.attributes = remote ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
  if (printer.shared) p.attributes |= PRINTER_ATTRIBUTE_SHARED;
  if (printer.type & CUPS_PRINTER_DEFAULT) p.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  if (printer.type & CUPS_PRINTER_FAX) p.attributes |= PRINTER_ATTRIBUTE_FAX;
  if (printer.temporary) p.attributes |= PRINTER_ATTRIBUTE_HIDDEN;
  // The selection is applied once the attributes are set but before any text is made, so it can
  // rely on the attributes and not on names. After the pop, p refers to nothing.
  if (!printer.named || (selection_ && !selects(*selection_, p))) {
    queues_.pop_back();
    return forget();
  }
  // The texts, now that the printer is kept: only those its level shows.
  for (const RawText& r : rawTexts_) {
    if (makes(r.member)) p.*r.member = textOf(std::string_view(raw_).substr(r.at, r.size), texts_);
  }
  if (remote && makes(&D::serverName)) {
    // The host comes from the raw device URI, not from p.portName, which is empty at a level that
    // does not show the port.
    if (const auto server = serverOf(rawOf(&D::portName))) p.serverName = textOf(*server, texts_);
  }
  // Copied from the description, so it has to follow the loop that makes printerName.
  if (printer.shared && makes(&D::shareName)) p.shareName = p.printerName;
  if (level_ == 0 || level_ == 1) {
    // Built from the raw texts, because the level may not make driverName or location. A missing
    // part leaves its comma: a queue "lab" without driver and location gives "lab,,".
    std::string d(rawOf(&D::printerName));
    d.append(",").append(rawOf(&D::driverName)).append(",").append(rawOf(&D::location));
    p.description = textOf(d, texts_);
  }
  p.flags = PRINTER_ENUM_ICON8;
  p.status = statusOf(printer.state, printer.reasons);
  keepShown(p, level_);
  forget();
}

DWORD statusOf(ipp_pstate_t state, const std::vector<std::string>& reasons) {
  DWORD bits = 0;
  for (const std::string& reason : reasons) bits |= reasonBits(reason);
  return statusOf(state, bits);
}

// A stopped printer counts as an error unless it is paused: stopped with "paused" gives PAUSED
// alone, stopped with "media-jam" gives PAPER_JAM and ERROR.
DWORD statusOf(ipp_pstate_t state, DWORD reasonBits) {
  DWORD status = reasonBits;
  if (state == IPP_PSTATE_PROCESSING) status |= PRINTER_STATUS_PRINTING;
  if (state == IPP_PSTATE_STOPPED && !(status & PRINTER_STATUS_PAUSED))
    status |= PRINTER_STATUS_ERROR;
  return status;
}

// For failed requests only: a status not listed, a successful one included, gives
// ERROR_GEN_FAILURE.
DWORD errorFor(std::uint16_t status) {
  switch (status) {
    case ipp::kServiceUnavailable:
      return RPC_S_SERVER_UNAVAILABLE;
    case ipp::kNotFound:
      return ERROR_INVALID_PRINTER_NAME;
    case ipp::kForbidden:
    case ipp::kNotAuthenticated:
    case ipp::kNotAuthorized:
    case ipp::kAuthenticationCanceled:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace winspool::cups
