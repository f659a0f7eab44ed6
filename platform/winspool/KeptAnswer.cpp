#include "platform/winspool/KeptAnswer.h"

#include <utility>

namespace winspool {

void KeptAnswer::keep(const EnumRequest& request, Packed answer, Clock::time_point now) {
  if (request.hasBuffer) return;
  kept_ = Kept{request, std::move(answer), now};
}

std::optional<KeptAnswer::Packed> KeptAnswer::take(const EnumRequest& request,
                                                   Clock::time_point now) {
  std::optional<Kept> kept = std::exchange(kept_, std::nullopt);
  if (!kept || !request.hasBuffer) return std::nullopt;
  const EnumRequest& first = kept->request;
  if (request.flags != first.flags || request.name != first.name || request.level != first.level)
    return std::nullopt;
  if (now < kept->at || now - kept->at > kMaxAge) return std::nullopt;
  return std::move(kept->answer);
}

}  // namespace winspool
