// Fills a memo with the names from one enumeration; what the tools share of their buttons.
#pragma once

#include "frame/MessageBoxes.h"
#include "platform/winspool/SizedQuery.h"
#include "platform/vcl/SpoolerText.h"
#include "platform/vcl/Controls.h"

#include <type_traits>

namespace list_tools {

// The arguments of both calls of the sized query.
struct Enumeration {
  DWORD flags = 0;
  LPCWSTR name = nullptr;
  DWORD level = 0;
};

template <class Record>
bool everyRecord(const Record&) {
  return true;
}

// Empties the memo, then appends the `field` of each record that `keep` accepts, one line each,
// in the spooler's order. A failed query shows the error box, owned by `owner`, instead.
template <class Record>
void fillMemo(vcl::TMemo& memo, HWND owner, const Enumeration& query, LPWSTR Record::*field,
              std::type_identity_t<bool (*)(const Record&)> keep = everyRecord<Record>) {
  memo.Lines->Clear();
  const winspool::EnumResult found =
      winspool::enumeratePrinters(query.flags, query.name, query.level);
  if (found.failed()) {
    frame::ShowError(owner, found.error);
    return;
  }
  vcl::Updating(*memo.Lines, [&] {
    for (const Record& record : found.records<Record>())
      if (keep(record)) memo.Lines->Add(vcl::fromSpooler(record.*field));
  });
}

}  // namespace list_tools
