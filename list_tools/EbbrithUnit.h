// Ebbrith: lists the print providers, and the printers of the local print provider.
#pragma once

#include "platform/vcl/Forms.h"

namespace EbbrithUnit {

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TButton* Button1 = nullptr;
  vcl::TButton* Button2 = nullptr;
  vcl::TMemo* Memo1 = nullptr;
  vcl::TMemo* Memo2 = nullptr;

  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);
};

inline TForm1* Form1 = nullptr;

}  // namespace EbbrithUnit
