// Halvesk: pauses and resumes the selected printer and tells whether it is paused.
#pragma once

#include "platform/vcl/Forms.h"

namespace HalveskUnit {

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TPanel* Panel2 = nullptr;
  vcl::TListBox* ListBox1 = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TButton* Button1 = nullptr;
  vcl::TButton* Button2 = nullptr;
  vcl::TButton* Button3 = nullptr;

  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);
  void Button3Click(vcl::TObject* Sender);
};

inline TForm1* Form1 = nullptr;

}  // namespace HalveskUnit
