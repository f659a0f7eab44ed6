/*
 * Lists the platform's printers when the form is shown and lets three buttons act on the selected
 * one. Two of them share one path that opens the printer, sends a command and reports success; the
 * third opens it with default access and reads its status. The list box's selection is the only
 * state between the handlers, and each press opens and closes its own printer handle. With no
 * selection, or when a spooler call fails, a press ends without a message.
 */
#include "pause_control/HalveskUnit.h"

#include "frame/MessageBoxes.h"
#include "frame/PrinterHandle.h"
#include "platform/winspool/SizedQuery.h"
#include "platform/vcl/Printers.h"

#include <optional>

namespace HalveskUnit {
namespace {

// Built once, on first use, and shared by later forms. Panel2 takes the top 108 of the client
// height and Panel3 the remaining 95, which makes 203; the buttons stand in Panel3 at steps of 27.
const vcl::TFormLayout<TForm1>& layout() {
  using namespace vcl;
  static const TFormLayout<TForm1> form{
      .clientWidth = 284,
      .clientHeight = 203,
      .controls =
          {
              {.member = &TForm1::Panel2,
               .name = "Panel2",
               .bounds = {0, 0, 284, 108},
               .align = alTop,
               .tabOrder = 0},
              {.member = &TForm1::ListBox1,
               .name = "ListBox1",
               .parent = &TForm1::Panel2,
               .bounds = {0, 0, 284, 108},
               .align = alClient,
               .tabOrder = 0,
               .settings = {.itemHeight = 12,
                            .accessibleName = QStringLiteral("プリンタのリスト")}},
              {.member = &TForm1::Panel3,
               .name = "Panel3",
               .bounds = {0, 108, 284, 95},
               .align = alClient,
               .tabOrder = 1},
              {.member = &TForm1::Button1,
               .name = "Button1",
               .parent = &TForm1::Panel3,
               .bounds = {93, 8, 100, 25},
               .tabOrder = 0,
               .settings = {.caption = QStringLiteral("一時停止")},
               .onClick = &TForm1::Button1Click},
              {.member = &TForm1::Button2,
               .name = "Button2",
               .parent = &TForm1::Panel3,
               .bounds = {93, 35, 100, 25},
               .tabOrder = 1,
               .settings = {.caption = QStringLiteral("一時停止解除")},
               .onClick = &TForm1::Button2Click},
              {.member = &TForm1::Button3,
               .name = "Button3",
               .parent = &TForm1::Panel3,
               .bounds = {92, 62, 100, 25},
               .tabOrder = 2,
               .settings = {.caption = QStringLiteral("一時停止検出")},
               .onClick = &TForm1::Button3Click},
          },
      .onShow = &TForm1::FormShow};
  return form;
}

// The name of the selected entry; none when nothing is selected.
std::optional<QString> selectedPrinter(const vcl::TListBox& list) {
  // The index is negative when no entry is selected; testing it first keeps it from being used to
  // read the list.
  const int index = list.ItemIndex();
  if (index < 0) return std::nullopt;
  return list.Items->Strings(index);
}

// Pause and resume: opens the selected printer with full access, sends the command and shows
// `done` when the spooler carried it out.
void sendCommand(const TForm1& form, DWORD command, const QString& done) {
  const std::optional<QString> name = selectedPrinter(*form.ListBox1);
  if (!name) return;
  PRINTER_DEFAULTSW defaults{};  // no data type, no device mode
  // Pausing and resuming need administer access to the printer, which full access includes; a
  // handle opened with default access may be refused the command.
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  const frame::PrinterHandle printer(*name, &defaults);
  if (!printer) return;
  // Level 0 with no record makes SetPrinterW carry out the command instead of changing settings.
  // The box is modal and the guard is still in scope, so the printer stays open until the user
  // closes the box.
  if (SetPrinterW(printer.get(), 0, nullptr, command)) frame::ShowInformation(form.Handle(), done);
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

// Clearing first keeps a second show from listing the printers twice. The first entry is then
// selected, so the buttons have a printer to act on without a click in the list.
void TForm1::FormShow(vcl::TObject*) {
  ListBox1->Items->Clear();
  const vcl::TStrings* printers = vcl::Printer()->Printers();
  vcl::Updating(*ListBox1->Items, [&] {
    for (int i = 0; i < printers->Count(); ++i) ListBox1->Items->Add(printers->Strings(i));
  });
  ListBox1->SetItemIndex(0);
}

void TForm1::Button1Click(vcl::TObject*) {
  sendCommand(*this, PRINTER_CONTROL_PAUSE, QStringLiteral("一時停止しました"));
}

void TForm1::Button2Click(vcl::TObject*) {
  sendCommand(*this, PRINTER_CONTROL_RESUME, QStringLiteral("一時停止を解除しました"));
}

void TForm1::Button3Click(vcl::TObject*) {
  const std::optional<QString> name = selectedPrinter(*ListBox1);
  if (!name) return;
  // Reading the status needs no special rights, so no defaults are passed. The guard is declared
  // before the query result, which is therefore freed before the printer is closed.
  const frame::PrinterHandle printer(*name, nullptr);
  if (!printer) return;
  // Level 6 holds nothing but the status word; the record is null when the query gave none.
  const winspool::PrinterQuery state = winspool::queryPrinter(printer.get(), 6);
  const PRINTER_INFO_6* record = state.record<PRINTER_INFO_6>();
  if (record == nullptr) return;
  // The status is a set of bits, so the paused bit is masked out and not compared with the whole:
  // a printer both paused (0x01) and offline (0x80) reads 0x81, and 0x81 & 0x01 still says paused.
  frame::ShowInformation(Handle(), (record->dwStatus & PRINTER_STATUS_PAUSED) != 0
                                       ? QStringLiteral("一時停止中です")
                                       : QStringLiteral("一時停止中ではありません"));
}

}  // namespace HalveskUnit
