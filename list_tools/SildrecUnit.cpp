/*
 * Lists printer names in the window arrangement from nameListLayout, handing fillMemo a filter
 * that is asked about each record.
 */
#include "list_tools/SildrecUnit.h"

#include "list_tools/NameList.h"
#include "list_tools/NameListWindow.h"

namespace SildrecUnit {
namespace {

const vcl::TFormLayout<TForm1>& layout() {
  static const vcl::TFormLayout<TForm1> form = list_tools::nameListLayout<TForm1>();
  return form;
}

// Tests a single bit, whatever other attributes are set; a rejected record leaves no blank line.
bool notHidden(const PRINTER_INFO_4W& printer) {
  return (printer.Attributes & PRINTER_ATTRIBUTE_HIDDEN) == 0;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  list_tools::fillMemo(*Memo1, Handle(),
                       {.flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, .level = 4},
                       &PRINTER_INFO_4W::pPrinterName, notHidden);
}

}  // namespace SildrecUnit
