// The window that Morvane and Sildrec share: Button1 on Panel1 docked to the top, and Memo1
// filling Panel2 below it.
#pragma once

#include "platform/vcl/Forms.h"

namespace list_tools {

// Client area 284 x 136; Panel1 keeps its height of 36, Panel2 and with it Memo1 take the rest.
template <class Form>
vcl::TFormLayout<Form> nameListLayout() {
  using namespace vcl;
  return TFormLayout<Form>{
      .clientWidth = 284,
      .clientHeight = 136,
      .controls = {
          {.member = &Form::Panel1,
           .name = "Panel1",
           .bounds = {0, 0, 284, 36},
           .align = alTop,
           .tabOrder = 0},
          {.member = &Form::Button1,
           .name = "Button1",
           .parent = &Form::Panel1,
           .bounds = {22, 7, 75, 25},
           .tabOrder = 0,
           .settings = {.caption = "Button1"},
           .onClick = &Form::Button1Click},
          {.member = &Form::Panel2,
           .name = "Panel2",
           .bounds = {0, 36, 284, 100},
           .align = alClient,
           .tabOrder = 1},
          {.member = &Form::Memo1,
           .name = "Memo1",
           .parent = &Form::Panel2,
           .bounds = {0, 0, 284, 100},
           .align = alClient,
           .tabOrder = 0,
           .settings = {.lines = {"Memo1"},
                        .scrollBars = ssVertical,
                        .accessibleName = QStringLiteral("プリンタ名のリスト")}},
      }};
}

}  // namespace list_tools
