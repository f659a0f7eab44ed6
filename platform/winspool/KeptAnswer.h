// The packed answer of a sized query's first call, kept for the second call that follows it at
// once, so that the two calls cost the backend one answer (a backend whose answers cost a
// request asks for it: Backend::keepsAnswers).
#pragma once

#include "platform/winspool/Backend.h"

#include <chrono>
#include <memory>

namespace winspool {

class KeptAnswer {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a kept answer may serve.
  static constexpr Clock::duration kMaxAge = std::chrono::seconds(1);

  // Records laid out by the packing core.
  struct Packed {
    std::unique_ptr<BYTE[]> bytes;
    std::size_t size = 0;
    std::size_t count = 0;
  };

  // Keeps the answer to a call without buffer; any other call keeps nothing.
  void keep(const EnumRequest& request, Packed answer, Clock::time_point now);

  // The kept answer, once, for a call with a buffer that has the kept call's flags, name and
  // level and comes within kMaxAge; a buffer too small for it fails as it would have for a
  // fresh answer. Every call drops the kept answer.
  std::optional<Packed> take(const EnumRequest& request, Clock::time_point now);

 private:
  struct Kept {
    EnumRequest request;
    Packed answer;
    Clock::time_point at;
  };
  std::optional<Kept> kept_;
};

}  // namespace winspool
