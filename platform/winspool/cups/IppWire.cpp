/*
 * Encodes IPP requests and reads IPP responses in blocks of any size, handing attribute values to
 * a sink as they become whole. feed() parses straight from the block and keeps only an unfinished
 * field in pending_, which the next block completes first. parse() follows the groups and counts
 * against the limits, while field() tracks collections and the current attribute's name. Once the
 * response is complete or has failed, further blocks are not read.
 */
#include "platform/winspool/cups/IppWire.h"

#include <algorithm>

namespace winspool::cups::ipp {
namespace {

constexpr std::size_t kHeaderSize = 8;  // version, operation or status, request id

// Writes the low 16 bits, high byte first, so a length must not pass 65535.
void putShort(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

void putValue(std::string& out, Tag tag, std::string_view name, std::string_view value) {
  out.push_back(static_cast<char>(tag));
  putShort(out, name.size());
  out.append(name);
  putShort(out, value.size());
  out.append(value);
}

std::size_t shortAt(std::string_view data, std::size_t at) {
  return static_cast<std::size_t>(static_cast<unsigned char>(data[at])) << 8 |
         static_cast<unsigned char>(data[at + 1]);
}

bool isDelimiter(std::uint8_t tag) { return tag <= 0x0F; }

}  // namespace

std::string encodeRequest(std::uint16_t operation, std::uint32_t requestId,
                          std::span<const RequestAttribute> attributes) {
  std::string out;
  out.reserve(256);
  out.push_back(2);  // IPP/2.0
  out.push_back(0);
  putShort(out, operation);
  putShort(out, requestId >> 16);
  putShort(out, requestId & 0xFFFF);
  out.push_back(static_cast<char>(kOperationGroup));
  putValue(out, kCharset, "attributes-charset", "utf-8");
  putValue(out, kNaturalLanguage, "attributes-natural-language", "en");
  for (const RequestAttribute& a : attributes) {
    std::string_view name = a.name;
    // An attribute without values writes nothing at all, not even its name.
    for (const std::string_view value : a.values) {
      putValue(out, a.tag, name, value);
      name = {};  // further values carry no name
    }
  }
  out.push_back(static_cast<char>(kEndOfAttributes));
  return out;
}

bool ResponseReader::feed(std::string_view block) {
  if (failed() || complete()) return !failed();
  bytes_ += block.size();
  // Checked before parsing, so nothing of the block that passes the limit reaches the sink.
  if (bytes_ > limits_.bytes) {
    state_ = State::Beyond;
    return false;
  }
  // A field that straddled the blocks is completed first, byte by byte of what it needs.
  while (!pending_.empty() && !block.empty()) {
    const std::size_t wanted = fieldSize(pending_);
    const std::size_t taken = std::min(wanted - pending_.size(), block.size());
    pending_.append(block.substr(0, taken));
    block.remove_prefix(taken);
    // The size wanted grows as the lengths come in, so it is asked again: for a 13-byte name and a
    // 4-byte value it goes 3, 18, 22, and only at 22 is the field whole.
    if (pending_.size() == wanted && fieldSize(pending_) == wanted) {
      parse(pending_);
      pending_.clear();
    }
  }
  if (pending_.empty() && (state_ == State::Header || state_ == State::Attributes)) {
    const std::size_t used = parse(block);
    if (state_ == State::Header || state_ == State::Attributes) pending_.assign(block.substr(used));
  }
  return !failed();
}

// Outside the header, data must hold at least one byte. The result is what can be told so far,
// perhaps only enough to reach the next length.
std::size_t ResponseReader::fieldSize(std::string_view data) const {
  if (state_ == State::Header) return kHeaderSize;
  if (isDelimiter(static_cast<std::uint8_t>(data[0]))) return 1;
  if (data.size() < 3) return 3;
  const std::size_t nameLength = shortAt(data, 1);
  if (data.size() < 5 + nameLength) return 5 + nameLength;
  return 5 + nameLength + shortAt(data, 3 + nameLength);
}

// Returns how many bytes were used; the rest begins with a field that is not yet whole.
std::size_t ResponseReader::parse(std::string_view data) {
  std::size_t at = 0;
  if (state_ == State::Header) {
    if (data.size() < kHeaderSize) return 0;
    status_ = static_cast<std::uint16_t>(shortAt(data, 2));
    state_ = State::Attributes;
    at = kHeaderSize;
  }
  while (state_ == State::Attributes && at < data.size()) {
    const auto tag = static_cast<std::uint8_t>(data[at]);
    if (isDelimiter(tag)) {
      // A group may not start while a collection is open, and tag 0 is no group.
      if (tag == 0 || depth_ > 0) {
        state_ = State::Failed;
        break;
      }
      if (tag == kPrinterGroup && ++printers_ > limits_.printers) {
        state_ = State::Beyond;
        break;
      }
      // The group is closed before the sink hears of the end of the response.
      endGroup();
      ++at;
      if (tag == kEndOfAttributes) {
        state_ = State::Complete;
        sink_.end();
      } else {
        group_ = tag;
        // Without this, a nameless value at the start of a group would join the last attribute of
        // the group before.
        name_.clear();
      }
      continue;
    }
    // A value: tag, name length, name, value length, value.
    if (data.size() - at < 3) break;
    const std::size_t nameLength = shortAt(data, at + 1);
    if (data.size() - at < 5 + nameLength) break;
    const std::size_t valueLength = shortAt(data, at + 3 + nameLength);
    const std::size_t size = 5 + nameLength + valueLength;
    if (data.size() - at < size) break;
    // Counted before field() is called, so members of skipped collections count too.
    if (++values_ > limits_.values) {
      state_ = State::Beyond;
      break;
    }
    if (!field(tag, data.substr(at + 3, nameLength),
               data.substr(at + 5 + nameLength, valueLength))) {
      // field() also returns false for too deep a nesting, which must stay distinct from a broken
      // response.
      if (state_ != State::Beyond) state_ = State::Failed;
      break;
    }
    at += size;
  }
  return at;
}

bool ResponseReader::field(std::uint8_t tag, std::string_view name, std::string_view bytes) {
  if (group_ == 0) return false;
  if (depth_ > 0) {
    // Inside a collection: only its nesting matters.
    if (tag == kBeginCollection && ++depth_ > limits_.depth) {
      state_ = State::Beyond;
      return false;
    }
    if (tag == kEndCollection) --depth_;
    return true;
  }
  if (tag == kEndCollection) return false;
  const bool first = !name.empty();
  if (first) {
    // Copied, because the view leads into a block that may be gone when a further value arrives.
    name_.assign(name);
  } else if (name_.empty()) {
    return false;  // a further value of no attribute
  }
  // Collections are never handed to the sink; they are followed only to find where they end.
  if (tag == kBeginCollection) {
    depth_ = 1;
    if (depth_ > limits_.depth) state_ = State::Beyond;
    return depth_ <= limits_.depth;
  }
  sink_.value({group_, tag, name_, bytes, first});
  return true;
}

void ResponseReader::endGroup() {
  if (group_ != 0) sink_.groupEnd(group_);
  group_ = 0;
}

}  // namespace winspool::cups::ipp
