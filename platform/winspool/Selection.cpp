/*
 * Turns an enumeration's flags, name and level into a selection, then tests printers against it by
 * their attributes alone.
 */
#include "platform/winspool/Selection.h"

#include "platform/winapi/winerror.h"

#include <algorithm>

namespace winspool {

Answer<Selection> selectionFor(DWORD flags, const CompactText& name, DWORD level,
                               const std::vector<ProviderRule>& providers) {
  Selection s;
  // With this flag the name and level decide alone; the other flags are not read.
  if (flags & PRINTER_ENUM_NAME) {
    if (!name) {
      // The provider list at level 1; the local printers at the other levels.
      s.providers = level == 1;
      s.local = level != 1;
      return s;
    }
    const auto rule = std::find_if(providers.begin(), providers.end(),
                                   [&](const ProviderRule& r) { return r.name == *name; });
    if (rule == providers.end()) return Answer<Selection>::failure(ERROR_INVALID_NAME);
    (rule->remote ? s.remote : s.local) = true;
    return s;
  }
  s.local = (flags & PRINTER_ENUM_LOCAL) != 0;
  s.remote = (flags & PRINTER_ENUM_CONNECTIONS) != 0;
  s.sharedOnly = (flags & PRINTER_ENUM_SHARED) != 0;
  // Default together with local skips this branch, so local printers are then listed whether
  // default or not.
  if ((flags & PRINTER_ENUM_DEFAULT) && !s.local && !s.remote) {
    s.local = s.remote = true;
    s.defaultOnly = true;
  }
  // With none of these flags, local and remote are both false, and selects() rejects every
  // printer.
  return s;
}

bool selects(const Selection& selection, const PrinterDescription& printer) {
  const bool remote = (printer.attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
  // The network attribute puts a printer on exactly one side, and that side must be selected.
  if (remote ? !selection.remote : !selection.local) return false;
  if (selection.sharedOnly && !(printer.attributes & PRINTER_ATTRIBUTE_SHARED)) return false;
  if (selection.defaultOnly && !(printer.attributes & PRINTER_ATTRIBUTE_DEFAULT)) return false;
  return true;
}

}  // namespace winspool
