#include "detail_viewers/TaviskUnit.h"

#include "detail_viewers/DetailViewer.h"
#include "platform/vcl/SpoolerText.h"
#include "platform/vcl/Printers.h"

namespace TaviskUnit {
namespace {

using vcl::fromSpooler;

// The grid's three rows in order: the key, and which text of the level-1 record it shows. The
// record's Flags is never shown.
const detail_viewers::DetailRow<PRINTER_INFO_1W> kRows[] = {
    {u"pDescription", [](const PRINTER_INFO_1W& p) { return fromSpooler(p.pDescription); }},
    {u"pName", [](const PRINTER_INFO_1W& p) { return fromSpooler(p.pName); }},
    {u"pComment", [](const PRINTER_INFO_1W& p) { return fromSpooler(p.pComment); }},
};

// Client area 334 x 245: list panel 108 high, grid panel 100.
const vcl::TFormLayout<TForm1>& layout() {
  static const vcl::TFormLayout<TForm1> form = detail_viewers::detailViewerLayout<TForm1>(
      {.list = 108, .grid = 100}, detail_viewers::detailKeys<PRINTER_INFO_1W>(kRows));
  return form;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

// The list box gets the entries of the platform printer list, which is filled once per run; a
// list that is empty leaves the list box empty without a message. The grid is not touched.
void TForm1::Button1Click(vcl::TObject*) {
  ListBox1->Items->Clear();
  const int count = vcl::Printer()->Printers()->Count();
  vcl::Updating(*ListBox1->Items, [&] {
    for (int index = 0; index < count; ++index)
      ListBox1->Items->Add(vcl::Printer()->Printers()->Strings(index));
  });
}

// Level 1 with default access; a printer that cannot be opened or queried changes nothing.
void TForm1::ListBox1Click(vcl::TObject*) {
  detail_viewers::showSelectedPrinter<PRINTER_INFO_1W>(*ListBox1, *ValueListEditor1, 1, kRows);
}

}  // namespace TaviskUnit
