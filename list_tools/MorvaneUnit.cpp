#include "list_tools/MorvaneUnit.h"

#include "list_tools/NameList.h"

namespace MorvaneUnit {
namespace {

const vcl::TFormLayout<TForm1>& layout() {
  using namespace vcl;
  static const TFormLayout<TForm1> form{
      .clientWidth = 284,
      .clientHeight = 136,
      .controls = {
          {.member = &TForm1::Panel1, .name = "Panel1", .bounds = {0, 0, 284, 36},
           .align = alTop, .tabOrder = 0},
          {.member = &TForm1::Button1, .name = "Button1", .parent = "Panel1",
           .bounds = {22, 7, 75, 25}, .tabOrder = 0, .settings = {.caption = "Button1"},
           .onClick = &TForm1::Button1Click},
          {.member = &TForm1::Panel2, .name = "Panel2", .bounds = {0, 36, 284, 100},
           .align = alClient, .tabOrder = 1},
          {.member = &TForm1::Memo1, .name = "Memo1", .parent = "Panel2",
           .bounds = {0, 0, 284, 100}, .align = alClient, .tabOrder = 0,
           .settings = {.lines = {"Memo1"}, .scrollBars = ssVertical}},
      }};
  return form;
}

}  // namespace

TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  list_tools::fillMemo(*Memo1, Handle(),
                       {.flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, .level = 5},
                       &PRINTER_INFO_5W::pPrinterName);
}

}  // namespace MorvaneUnit
