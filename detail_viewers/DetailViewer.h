// What the two printer detail viewers share: the three-panel window (button strip, list, grid)
// and the way a selected printer is queried and shown. Each viewer keeps its own list source,
// information level, grid rows and panel heights.
#pragma once

#include "detail_viewers/DetailGrid.h"
#include "frame/PrinterHandle.h"
#include "platform/winspool/SizedQuery.h"

namespace detail_viewers {

// The heights of the list panel and of the grid panel; the button panel is always 37 high.
struct PanelHeights {
  int list = 0;
  int grid = 0;
};

inline constexpr int kViewerWidth = 334;
inline constexpr int kButtonPanelHeight = 37;

// The layout of a detail viewer's TForm1: Panel1 docked to the top with Button1
// ("プリンタのリスト") bound to Button1Click, Panel2 docked below it with ListBox1 filling it and
// bound to ListBox1Click, Panel3 filling the rest with ValueListEditor1 filling it, showing `keys`.
// The client area is 334 wide and as high as the three panels together.
template <class Form>
vcl::TFormLayout<Form> detailViewerLayout(PanelHeights heights, const QStringList& keys) {
  using namespace vcl;
  const int width = kViewerWidth;
  const int listTop = kButtonPanelHeight;
  const int gridTop = listTop + heights.list;
  return TFormLayout<Form>{
      .clientWidth = width,
      .clientHeight = gridTop + heights.grid,
      .controls = {
          {.member = &Form::Panel1,
           .name = "Panel1",
           .bounds = {0, 0, width, kButtonPanelHeight},
           .align = alTop,
           .tabOrder = 0},
          {.member = &Form::Button1,
           .name = "Button1",
           .parent = &Form::Panel1,
           .bounds = {20, 7, 100, 25},
           .tabOrder = 0,
           .settings = {.caption = QStringLiteral("プリンタのリスト")},
           .onClick = &Form::Button1Click},
          {.member = &Form::Panel2,
           .name = "Panel2",
           .bounds = {0, listTop, width, heights.list},
           .align = alTop,
           .tabOrder = 1},
          {.member = &Form::ListBox1,
           .name = "ListBox1",
           .parent = &Form::Panel2,
           .bounds = {0, 0, width, heights.list},
           .align = alClient,
           .tabOrder = 0,
           .settings = {.itemHeight = 12, .accessibleName = QStringLiteral("プリンタのリスト")},
           .onClick = &Form::ListBox1Click},
          {.member = &Form::Panel3,
           .name = "Panel3",
           .bounds = {0, gridTop, width, heights.grid},
           .align = alClient,
           .tabOrder = 2},
          {.member = &Form::ValueListEditor1,
           .name = "ValueListEditor1",
           .parent = &Form::Panel3,
           .bounds = {0, 0, width, heights.grid},
           .align = alClient,
           .tabOrder = 0,
           .settings = detailGridSettings(keys)},
      }};
}

// The selection handler of a detail viewer: opens the printer of the selected list entry with
// default access (no printer defaults), makes the GetPrinterW sized query at `level` and, when
// its second call succeeds, writes the record into the grid. A printer that cannot be opened or
// queried leaves the grid as it was, with no message. The buffer is freed and then the printer
// closed however the query ends, also when it raises.
template <class Record>
void showSelectedPrinter(const vcl::TListBox& list, vcl::TValueListEditor& grid, DWORD level,
                         std::span<const DetailRow<Record>> rows) {
  const QString name = list.Items->Strings(list.ItemIndex());
  const frame::PrinterHandle printer(name, nullptr);  // declared first, so closed last
  if (!printer) return;
  const winspool::PrinterQuery details = winspool::queryPrinter(printer.get(), level);
  const Record* record = details.record<Record>();
  if (record == nullptr) return;
  writeDetails(grid, rows, *record);
}

}  // namespace detail_viewers
