/*
 * Builds a window with two buttons, each paired with the memo below it. A press runs one level 1
 * enumeration by name through fillMemo: without a name it yields the providers, with the local
 * provider's name that provider's printers. Either press touches its own memo only.
 */
#include "list_tools/EbbrithUnit.h"

#include "list_tools/NameList.h"

namespace EbbrithUnit {
namespace {

const vcl::TFormLayout<TForm1>& layout() {
  using namespace vcl;
  // Built on the first call and reused afterwards. No entry sets an alignment, so the controls
  // keep these bounds when the window is resized.
  static const TFormLayout<TForm1> form{
      .clientWidth = 334,
      .clientHeight = 301,
      .controls = {
          {.member = &TForm1::Button1,
           .name = "Button1",
           .bounds = {11, 16, 200, 25},
           .tabOrder = 0,
           .settings = {.caption = QStringLiteral("プリントプロバイダのリスト")},
           .onClick = &TForm1::Button1Click},
          {.member = &TForm1::Button2,
           .name = "Button2",
           .bounds = {11, 158, 200, 25},
           .tabOrder = 1,
           .settings = {.caption = QStringLiteral("指定プリントプロバイダのプリンタ")},
           .onClick = &TForm1::Button2Click},
          {.member = &TForm1::Memo1,
           .name = "Memo1",
           .bounds = {11, 47, 313, 100},
           .tabOrder = 2,
           .settings = {.lines = {"Memo1"},
                        .scrollBars = ssVertical,
                        .accessibleName = QStringLiteral("プリントプロバイダのリスト")}},
          {.member = &TForm1::Memo2,
           .name = "Memo2",
           .bounds = {11, 192, 313, 100},
           .tabOrder = 3,
           .settings = {.lines = {"Memo2"},
                        .scrollBars = ssVertical,
                        .accessibleName = QStringLiteral("指定プリントプロバイダのプリンタ")}},
      }};
  return form;
}

}  // namespace

// The control pointers are null until build has run through the layout's member entries.
TForm1::TForm1() { vcl::build(*this, layout()); }

void TForm1::Button1Click(vcl::TObject*) {
  list_tools::fillMemo(*Memo1, Handle(), {.flags = PRINTER_ENUM_NAME, .level = 1},
                       &PRINTER_INFO_1W::pName);
}

void TForm1::Button2Click(vcl::TObject*) {
  // A name the spooler does not know fails the query, so the user gets an error box, not an empty
  // list.
  list_tools::fillMemo(*Memo2, Handle(),
                       {.flags = PRINTER_ENUM_NAME, .name = kLocalProvider, .level = 1},
                       &PRINTER_INFO_1W::pName);
}

}  // namespace EbbrithUnit
