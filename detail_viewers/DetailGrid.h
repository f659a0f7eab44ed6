// The key/value grid that both detail viewers show their records in, and the conversion of a
// record into the grid's values.
#pragma once

#include "platform/vcl/Forms.h"

#include <QString>
#include <QStringList>

#include <span>

namespace detail_viewers {

// Titles "メンバー" and "値", key column 85 and value column 243 wide, grid lines everywhere,
// column sizing, in-place editing and thumb tracking; one "key=" line per key.
vcl::TSettings detailGridSettings(const QStringList& keys);

// One row of a detail grid: its key, and how a record gives the row's value text.
template <class Record>
struct DetailRow {
  const char16_t* key;
  QString (*value)(const Record&);
};

// The keys of the rows, in row order.
template <class Record>
QStringList detailKeys(std::span<const DetailRow<Record>> rows) {
  QStringList keys;
  for (const DetailRow<Record>& row : rows) keys.append(QString::fromUtf16(row.key));
  return keys;
}

// Writes the record's values into the value column, row 1 first, one row after the other; each
// write replaces the row's whole value (also text the user typed), the keys stay.
template <class Record>
void writeDetails(vcl::TValueListEditor& grid, std::span<const DetailRow<Record>> rows,
                  const Record& record) {
  int row = 1;
  for (const DetailRow<Record>& field : rows) grid.Cells[1][row++] = field.value(record);
}

}  // namespace detail_viewers
