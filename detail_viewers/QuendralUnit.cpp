#include "detail_viewers/QuendralUnit.h"

#include "detail_viewers/DetailGrid.h"
#include "frame/MessageBoxes.h"
#include "frame/PrinterHandle.h"
#include "frame/SizedQuery.h"
#include "frame/Text.h"

namespace QuendralUnit {
namespace {

using frame::fromSpooler;
using frame::unsignedDecimal;

// The grid's rows in order: the key, and how the level-2 record gives its value.
struct Row {
  const char16_t* key;
  QString (*value)(const PRINTER_INFO_2W&);
};

const Row kRows[] = {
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
    {u"DefaultPriority", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.DefaultPriority); }},
    {u"StartTime", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.StartTime); }},
    {u"UntilTime", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.UntilTime); }},
    {u"cJobs", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.cJobs); }},
    {u"AveragePPM", [](const PRINTER_INFO_2W& p) { return unsignedDecimal(p.AveragePPM); }},
};

QStringList keys() {
  QStringList list;
  for (const Row& row : kRows) list.append(QString::fromUtf16(row.key));
  return list;
}

const vcl::TFormLayout<TForm1>& layout() {
  using namespace vcl;
  static const TFormLayout<TForm1> form{
      .clientWidth = 334,
      .clientHeight = 449,
      .controls = {
          {.member = &TForm1::Panel1, .name = "Panel1", .bounds = {0, 0, 334, 37},
           .align = alTop, .tabOrder = 0},
          {.member = &TForm1::Button1, .name = "Button1", .parent = "Panel1",
           .bounds = {20, 7, 100, 25}, .tabOrder = 0,
           .settings = {.caption = QStringLiteral("プリンタのリスト")},
           .onClick = &TForm1::Button1Click},
          {.member = &TForm1::Panel2, .name = "Panel2", .bounds = {0, 37, 334, 101},
           .align = alTop, .tabOrder = 1},
          {.member = &TForm1::ListBox1, .name = "ListBox1", .parent = "Panel2",
           .bounds = {0, 0, 334, 101}, .align = alClient, .tabOrder = 0,
           .settings = {.itemHeight = 12}, .onClick = &TForm1::ListBox1Click},
          {.member = &TForm1::Panel3, .name = "Panel3", .bounds = {0, 138, 334, 311},
           .align = alClient, .tabOrder = 2},
          {.member = &TForm1::ValueListEditor1, .name = "ValueListEditor1", .parent = "Panel3",
           .bounds = {0, 0, 334, 311}, .align = alClient, .tabOrder = 0,
           .settings = detail_viewers::detailGridSettings(keys())},
      }};
  return form;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  ListBox1->Items->Clear();
  const frame::EnumResult found = frame::enumeratePrinters(PRINTER_ENUM_NAME, nullptr, 2);
  if (!found.secondCall) return;
  if (!found.succeeded) {
    frame::ShowError(Handle(), found.error);
    return;
  }
  for (const PRINTER_INFO_2W& printer : found.records<PRINTER_INFO_2W>())
    ListBox1->Items->Add(fromSpooler(printer.pPrinterName));
}

void TForm1::ListBox1Click(vcl::TObject*) {
  const QString name = ListBox1->Items->Strings(ListBox1->ItemIndex());
  const frame::PrinterHandle printer(name, nullptr);
  if (!printer) return;
  const frame::PrinterQuery details = frame::queryPrinter(printer.get(), 2);
  const PRINTER_INFO_2W* record = details.record<PRINTER_INFO_2W>();
  if (record == nullptr) return;
  int row = 1;
  for (const Row& field : kRows) ValueListEditor1->Cells[1][row++] = field.value(*record);
}

}  // namespace QuendralUnit
