/*
 * Drives the Qt widgets beneath the vcl controls with synthesized left clicks, and copies what
 * they hold into plain Qt values that a test can compare.
 */
#include "tests/support/Widgets.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace testsupport {

void press(vcl::TButton& button) { QTest::mouseClick(button.button(), Qt::LeftButton); }

void clickEntry(vcl::TListBox& list, int row) {
  QListWidget* widget = list.list();
  // The click below uses viewport coordinates, so a row scrolled out of sight would be missed.
  widget->scrollToItem(widget->item(row));
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                    widget->visualItemRect(widget->item(row)).center());
}

QStringList entries(const vcl::TListBox& list) {
  QStringList names;
  for (int i = 0; i < list.Items->Count(); ++i) names << list.Items->Strings(i);
  return names;
}

QRect geometry(const vcl::TControl& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

QStringList gridColumn(const vcl::TValueListEditor& grid, int col) {
  QStringList texts;
  const QTableWidget* table = grid.table();
  // Needs an item in every cell of the column: QTableWidget gives null for an unset one.
  for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, col)->text();
  return texts;
}

}  // namespace testsupport
