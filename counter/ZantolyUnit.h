// Zantoly: shows three printer counts, each in an information box.
#pragma once

#include "platform/vcl/Forms.h"

namespace ZantolyUnit {

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TButton* Button1 = nullptr;
  vcl::TButton* Button2 = nullptr;
  vcl::TButton* Button3 = nullptr;

  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);
  void Button3Click(vcl::TObject* Sender);
};

inline TForm1* Form1 = nullptr;

}  // namespace ZantolyUnit
