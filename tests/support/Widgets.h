// Steps a person takes in a tool's window, and what it shows, for the tests.
#pragma once

#include "platform/vcl/Controls.h"

#include <QRect>
#include <QStringList>

namespace testsupport {

// A mouse click on the button.
void press(vcl::TButton& button);
// A mouse click on the list's entry at `row`.
void clickEntry(vcl::TListBox& list, int row);
// The list's entries in order.
QStringList entries(const vcl::TListBox& list);
// Where the control stands in its parent, and its size.
QRect geometry(const vcl::TControl& control);
// What a grid column shows (0 keys, 1 values), rows 1 on.
QStringList gridColumn(const vcl::TValueListEditor& grid, int col);

}  // namespace testsupport
