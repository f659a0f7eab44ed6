// Sildrec: lists the local printers and connections at level 4, leaving out the hidden ones.
#pragma once

#include "platform/vcl/Forms.h"

namespace SildrecUnit {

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

}  // namespace SildrecUnit
