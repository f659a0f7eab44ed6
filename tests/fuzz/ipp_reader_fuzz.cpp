// Feeds arbitrary bytes to the IPP response reader and the queue listing behind it, split into
// blocks whose sizes the input's first byte chooses, as a connection would hand them over. The
// seeds are daemon answers that the tests record, each after such a byte.
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/ResponseLimits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0] * 97u;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  winspool::cups::QueueListing listing;
  winspool::cups::ipp::ResponseReader reader(listing, winspool::cups::kResponseLimits);
  while (!rest.empty() && reader.feed(rest.substr(0, block))) {
    rest.remove_prefix(std::min(block, rest.size()));
  }
  return 0;
}
