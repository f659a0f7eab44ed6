// The key/value grid that both detail viewers show their records in.
#pragma once

#include "platform/vcl/Forms.h"

namespace detail_viewers {

// Titles "メンバー" and "値", key column 85 and value column 243 wide, grid lines everywhere,
// column sizing, in-place editing and thumb tracking; one "key=" line per key.
vcl::TSettings detailGridSettings(const QStringList& keys);

}  // namespace detail_viewers
