// Which printers an enumeration lists: the one rule for flags, name and level, in front of every
// backend.
#pragma once

#include "platform/winspool/Backend.h"

namespace winspool {

// What an enumeration asks for; a provider name that no rule names fails with
// ERROR_INVALID_NAME.
Answer<Selection> selectionFor(DWORD flags, const CompactText& name, DWORD level,
                               const std::vector<ProviderRule>& providers);

// Whether a printer belongs to a selection of printers.
bool selects(const Selection& selection, const PrinterDescription& printer);

}  // namespace winspool
