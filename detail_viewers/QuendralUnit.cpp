/*
 * Lists printers by name and shows fifteen fields of the one selected, both from level-2 records.
 * One row table supplies the grid's keys when the form is built and its values on each selection,
 * so a row's position in the table is its position in the grid. The list keeps only names: a
 * selection opens and queries that printer again, so the grid shows its state at the click, not at
 * the listing.
 */
#include "detail_viewers/QuendralUnit.h"

#include "detail_viewers/DetailViewer.h"
#include "frame/MessageBoxes.h"
#include "platform/winspool/SizedQuery.h"
#include "platform/vcl/SpoolerText.h"

namespace QuendralUnit {
namespace {

using vcl::fromSpooler;
using vcl::unsignedDecimal;

// The grid's fifteen rows in order: the key, and how the level-2 record gives its value.
const detail_viewers::DetailRow<PRINTER_INFO_2W> kRows[] = {
    {u"pServerName", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pServerName); }},
    {u"pPrinterName", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pPrinterName); }},
    {u"pShareName", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pShareName); }},
    {u"pPortName", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pPortName); }},
    {u"pDriverName", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pDriverName); }},
    {u"pComment", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pComment); }},
    {u"pLocation", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pLocation); }},
    {u"pSepFile", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pSepFile); }},
    {u"pPrintProcessor", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pPrintProcessor); }},
    {u"pParameters", [](const PRINTER_INFO_2W& p) { return fromSpooler(p.pParameters); }},
    {u"DefaultPriority",
     [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.DefaultPriority); }},
    {u"StartTime", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.StartTime); }},
    {u"UntilTime", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.UntilTime); }},
    {u"cJobs", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.cJobs); }},
    {u"AveragePPM", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.AveragePPM); }},
};

// Client area 334 x 449: list panel 101 high, grid panel 311.
const vcl::TFormLayout<TForm1>& layout() {
  // Built on the first call and shared by later forms. The client height is the fixed button panel
  // plus both heights given here: 37 + 101 + 311 = 449.
  static const vcl::TFormLayout<TForm1> form = detail_viewers::detailViewerLayout<TForm1>(
      {.list = 101, .grid = 311}, detail_viewers::detailKeys<PRINTER_INFO_2W>(kRows));
  return form;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  // Cleared before the query, so a failed enumeration leaves an empty list beside the error box;
  // this handler does not touch the grid.
  ListBox1->Items->Clear();
  const winspool::EnumResult found = winspool::enumeratePrinters(PRINTER_ENUM_NAME, nullptr, 2);
  if (found.failed()) {
    frame::ShowError(Handle(), found.error);
    return;
  }
  vcl::Updating(*ListBox1->Items, [&] {
    // The record type must match the level 2 asked for above.
    for (const PRINTER_INFO_2W& printer : found.records<PRINTER_INFO_2W>())
      ListBox1->Items->Add(fromSpooler(printer.pPrinterName));
  });
}

void TForm1::ListBox1Click(vcl::TObject*) {
  detail_viewers::showSelectedPrinter<PRINTER_INFO_2W>(*ListBox1, *ValueListEditor1, 2, kRows);
}

}  // namespace QuendralUnit
