/*
 * Builds a fixed window of three buttons, each of which shows one printer count in an information
 * box. Button1 reads the count of the list that vcl::Printer() holds, while the other two share
 * one level-4 enumeration and differ only in the flags they pass. That enumeration asks the
 * spooler anew at each press and keeps nothing afterwards, so its count can differ from Button1's.
 */
#include "counter/ZantolyUnit.h"

#include "frame/MessageBoxes.h"
#include "platform/winspool/SizedQuery.h"
#include "platform/vcl/SpoolerText.h"
#include "platform/vcl/Printers.h"

namespace ZantolyUnit {
namespace {

const vcl::TFormLayout<TForm1>& layout() {
  static const vcl::TFormLayout<TForm1> form{
      .clientWidth = 284,
      .clientHeight = 132,
      .controls = {
          {.member = &TForm1::Button1,
           .name = "Button1",
           .bounds = {93, 23, 100, 25},
           .tabOrder = 0,
           .settings = {.caption = QStringLiteral("Printers.Count")},
           .onClick = &TForm1::Button1Click},
          {.member = &TForm1::Button2,
           .name = "Button2",
           .bounds = {93, 50, 100, 25},
           .tabOrder = 1,
           .settings = {.caption = QStringLiteral("EnumPrinters")},
           .onClick = &TForm1::Button2Click},
          {.member = &TForm1::Button3,
           .name = "Button3",
           .bounds = {93, 78, 100, 25},
           .tabOrder = 2,
           .settings = {.caption = QStringLiteral("共有プリンタ数")},
           .onClick = &TForm1::Button3Click},
      }};
  return form;
}

// Shows the returned count of a level-4 enumeration with these flags, or the error box when
// the query failed.
void showEnumeratedCount(HWND owner, DWORD flags) {
  winspool::EnumResult found = winspool::enumeratePrinters(flags, nullptr, 4);
  found.buffer.reset();  // the records are never read: freed before any box is shown
  if (found.failed()) {
    frame::ShowError(owner, found.error);
    return;
  }
  // The count is a DWORD, hence the unsigned conversion: 4294967295 must not appear as -1.
  frame::ShowInformation(owner, vcl::unsignedDecimal(found.returned));
}

}  // namespace

// The layout names the buttons by pointers to members, so one static table can serve any number of
// forms; the three button fields are null until build has run.
TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  frame::ShowInformation(Handle(), vcl::signedDecimal(vcl::Printer()->Printers()->Count()));
}

void TForm1::Button2Click(vcl::TObject*) {
  showEnumeratedCount(Handle(), PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
}

void TForm1::Button3Click(vcl::TObject*) {
  showEnumeratedCount(Handle(), PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED);
}

}  // namespace ZantolyUnit
