// Tavisk: lists the printers of the platform printer list and shows three level-1 details of the
// selected one.
#pragma once

#include "platform/vcl/Forms.h"

namespace TaviskUnit {

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TPanel* Panel1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  vcl::TPanel* Panel2 = nullptr;
  vcl::TListBox* ListBox1 = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TValueListEditor* ValueListEditor1 = nullptr;

  void Button1Click(vcl::TObject* Sender);
  void ListBox1Click(vcl::TObject* Sender);
};

inline TForm1* Form1 = nullptr;

}  // namespace TaviskUnit
