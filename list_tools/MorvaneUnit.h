// Morvane: lists the names of the local printers and connections at level 5.
#pragma once

#include "platform/vcl/Forms.h"

namespace MorvaneUnit {

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TPanel* Panel1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  vcl::TPanel* Panel2 = nullptr;
  vcl::TMemo* Memo1 = nullptr;

  void Button1Click(vcl::TObject* Sender);
};

inline TForm1* Form1 = nullptr;

}  // namespace MorvaneUnit
