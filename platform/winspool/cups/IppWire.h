// The IPP message encoding (RFC 8010): requests written from plain values, responses read
// incrementally from blocks of any size, within fixed bounds. Free of I/O and of libcups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace winspool::cups::ipp {

// Delimiter and value tags that the layer writes or reads.
enum Tag : std::uint8_t {
  kOperationGroup = 0x01,
  kEndOfAttributes = 0x03,
  kPrinterGroup = 0x04,
  kInteger = 0x21,
  kBoolean = 0x22,
  kEnum = 0x23,
  kBeginCollection = 0x34,
  kTextWithLanguage = 0x35,
  kNameWithLanguage = 0x36,
  kEndCollection = 0x37,
  kText = 0x41,
  kName = 0x42,
  kKeyword = 0x44,
  kUri = 0x45,
  kCharset = 0x47,
  kNaturalLanguage = 0x48,
  kMemberName = 0x4A,
};

// Operation codes.
inline constexpr std::uint16_t kGetPrinterAttributes = 0x000B;
inline constexpr std::uint16_t kPausePrinter = 0x0010;
inline constexpr std::uint16_t kResumePrinter = 0x0011;
inline constexpr std::uint16_t kCupsGetPrinters = 0x4002;

// Status codes; successful ones lie at or below kLastSuccess.
inline constexpr std::uint16_t kLastSuccess = 0x00FF;
inline constexpr std::uint16_t kForbidden = 0x0401;
inline constexpr std::uint16_t kNotAuthenticated = 0x0402;
inline constexpr std::uint16_t kNotAuthorized = 0x0403;
inline constexpr std::uint16_t kNotFound = 0x0406;
inline constexpr std::uint16_t kServiceUnavailable = 0x0502;
inline constexpr std::uint16_t kAuthenticationCanceled = 0x1000;

// One operation attribute of a request, with one value or more.
struct RequestAttribute {
  Tag tag;
  std::string_view name;
  std::vector<std::string_view> values;
};

// An IPP/2.0 request; attributes-charset and attributes-natural-language come first.
std::string encodeRequest(std::uint16_t operation, std::uint32_t requestId,
                          std::span<const RequestAttribute> attributes);

// Bounds on what one response may hold; beyond any of them the response is refused.
struct Limits {
  std::size_t bytes;     // the whole message
  std::size_t values;    // every value of every attribute, of every group and collection
  std::size_t printers;  // printer attribute groups
  std::size_t depth;     // collections within collections
};

// One value of an attribute of a group, valid during the call that hands it over.
struct Value {
  std::uint8_t group;     // the group's delimiter tag
  std::uint8_t tag;       // the value tag
  std::string_view name;  // the attribute's name, also for its further values
  std::string_view bytes;
  bool first;  // the attribute's first value
};

// What a response reader hands on: the values of every group outside collections, and the end
// of each group.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void value(const Value& value) = 0;
  virtual void groupEnd(std::uint8_t group) = 0;
  // The whole message's size, when the server tells it before sending it.
  virtual void expect(std::size_t /*bytes*/) {}
  // The attributes have ended: the response is read.
  virtual void end() {}
};

// Reads one response from consecutive blocks. Collections are skipped without recursion.
class ResponseReader {
 public:
  ResponseReader(Sink& sink, Limits limits) : sink_(sink), limits_(limits) {}

  // Reads the next block; false once the response is malformed or beyond a bound.
  bool feed(std::string_view block);
  // Whether the attributes have ended (the rest of the message is document data).
  bool complete() const { return state_ == State::Complete; }
  bool failed() const { return state_ == State::Failed || state_ == State::Beyond; }
  // Whether the response was refused for passing one of the limits.
  bool beyondLimits() const { return state_ == State::Beyond; }
  std::uint16_t status() const { return status_; }

 private:
  enum class State { Header, Attributes, Complete, Failed, Beyond };

  // Reads what `data` holds of whole fields and answers how many bytes it used.
  std::size_t parse(std::string_view data);
  // The size of the field that `data` begins with, or as much of it as `data` can tell.
  std::size_t fieldSize(std::string_view data) const;
  bool field(std::uint8_t tag, std::string_view name, std::string_view bytes);
  void endGroup();

  Sink& sink_;
  Limits limits_;
  State state_ = State::Header;
  std::string pending_;  // an incomplete field carried to the next block
  std::size_t bytes_ = 0;
  std::size_t values_ = 0;
  std::size_t printers_ = 0;
  std::size_t depth_ = 0;
  std::uint8_t group_ = 0;
  std::string name_;  // the current attribute's name
  std::uint16_t status_ = 0;
};

}  // namespace winspool::cups::ipp
