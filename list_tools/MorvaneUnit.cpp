/*
 * A press replaces the memo's lines with the names from one printer enumeration, in the window
 * arrangement that nameListLayout supplies.
 */
#include "list_tools/MorvaneUnit.h"

#include "list_tools/NameList.h"
#include "list_tools/NameListWindow.h"

namespace MorvaneUnit {
namespace {

const vcl::TFormLayout<TForm1>& layout() {
  static const vcl::TFormLayout<TForm1> form = list_tools::nameListLayout<TForm1>();
  return form;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  // Level and record type must change together: level 5 yields PRINTER_INFO_5W records.
  list_tools::fillMemo(*Memo1, Handle(),
                       {.flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, .level = 5},
                       &PRINTER_INFO_5W::pPrinterName);
}

}  // namespace MorvaneUnit
