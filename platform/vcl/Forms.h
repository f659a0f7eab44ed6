// Forms, their declarative layouts, and the application object.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/winapi/windef.h"
#include "platform/winspool/Password.h"
#include "platform/winspool/Waiting.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

class QApplication;
class QEventLoop;
class QTranslator;

namespace vcl {

class TForm;
class HeldInput;  // Waiting.cpp
struct HeldInputDeleter {
  void operator()(HeldInput* held) const;
};

// The form's window. The layer sets every property the tools share: title "Form1", window menu
// and close button only, sizeable frame, button-face background, the Japanese Gothic font at
// 12 pixels, no scroll bars, no rescaling, centred on the primary screen when first shown.
class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  String Caption() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int width, int height);
  HWND Handle() const;
  // Shows the window; a first show then runs OnShow, with the window already on the screen.
  void Show();
  void Close();
  TNotifyEvent OnShow;

  // Takes ownership of a control created on this form.
  template <class Control>
  Control* adopt(Control* control) {
    components_.emplace_back(control);
    return control;
  }

 private:
  friend class FormWindow;
  void shown();
  void centre();
  void framed();
  std::vector<std::unique_ptr<TControl>> components_;
  bool placed_ = false;
  bool unframed_ = false;    // placed before its frame was known
  bool showing_ = false;     // within Show()
  bool shownLater_ = false;  // OnShow is due when Show() has shown the window
};

// Where a window of the given outer size is first placed: centred in the available desktop area,
// its left and top edges never outside it.
QPoint centredPosition(QSize windowSize, QRect desktop);

// ---- Declarative layouts

struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
};

// Settings of one control; each kind of control reads the ones it has.
struct TSettings {
  String caption;                    // TButton
  QStringList lines;                 // TValueListEditor key=value lines
  int itemHeight = 0;                // TListBox
  QStringList titleCaptions;         // TValueListEditor
  std::vector<int> colWidths;        // TValueListEditor
  TGridOptions options = 0;          // TValueListEditor
  TScrollStyle scrollBars = ssNone;  // TMemo, whose initial text is `lines`
  String accessibleName;             // what a list, grid or memo holds, for assistive technology
};

template <class Form>
using TControlSlot = std::variant<TPanel * Form::*, TButton * Form::*, TListBox * Form::*,
                                  TValueListEditor * Form::*, TMemo * Form::*>;

template <class Form>
using THandler = void (Form::*)(TObject* Sender);

// One control of a layout: the member of the form that receives it (its type is the control's
// class), its name, the panel it lies on (null: the form), placement and settings.
template <class Form>
struct TControlLayout {
  TControlSlot<Form> member;
  String name;
  TPanel* Form::*parent = nullptr;
  TBounds bounds;
  TAlign align = alNone;
  int tabOrder = 0;
  TSettings settings;
  THandler<Form> onClick = nullptr;
};

template <class Form>
struct TFormLayout {
  int clientWidth = 0;
  int clientHeight = 0;
  std::vector<TControlLayout<Form>> controls;  // in creation order
  THandler<Form> onShow = nullptr;
};

void configure(TPanel& panel, const TSettings& settings);
void configure(TButton& button, const TSettings& settings);
void configure(TListBox& list, const TSettings& settings);
void configure(TValueListEditor& grid, const TSettings& settings);
void configure(TMemo& memo, const TSettings& settings);
// Chains the keyboard focus through each parent's children in their tab order.
void applyTabOrder(TWinControl& root);

// Builds a form's controls from its layout and binds its handlers.
template <class Form>
void build(Form& form, const TFormLayout<Form>& layout) {
  for (const TControlLayout<Form>& entry : layout.controls) {
    TWinControl* parent = &form;
    if (entry.parent != nullptr) {
      parent = form.*entry.parent;
      if (parent == nullptr) throw std::logic_error("a panel comes after a control on it");
    }
    std::visit(
        [&](auto member) {
          using Control = std::remove_pointer_t<std::remove_reference_t<decltype(form.*member)>>;
          Control* control = form.adopt(new Control(parent));
          form.*member = control;
          control->Name = entry.name;
          control->Align = entry.align;
          control->TabOrder = entry.tabOrder;
          control->SetBounds(entry.bounds.left, entry.bounds.top, entry.bounds.width,
                             entry.bounds.height);
          configure(*control, entry.settings);
          if (!entry.settings.accessibleName.isEmpty())
            control->SetAccessibleName(entry.settings.accessibleName);
          if constexpr (requires { control->OnClick; }) {
            if (entry.onClick != nullptr)
              control->OnClick = [&form, handler = entry.onClick](TObject* sender) {
                (form.*handler)(sender);
              };
          }
        },
        entry.member);
  }
  if (layout.onShow != nullptr)
    form.OnShow = [&form, handler = layout.onShow](TObject* sender) { (form.*handler)(sender); };
  form.SetClientSize(layout.clientWidth, layout.clientHeight);
  applyTabOrder(form);
}

// ---- The platform

// Starts Qt for the forms without the program's arguments: the programs take none, so Qt's own
// options (-reverse, -style, ...) change nothing, and QT_QPA_PLATFORM alone picks the platform.
// Where Qt would find no display, writes one line in the user's language to standard error and
// answers null instead.
std::unique_ptr<QApplication> StartPlatform(const char* program);

// ---- The application object

// The silent exception: the dispatch point ends the handler that it unwinds and shows nothing.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Installs the font substitution, the program's MAINICON as every window's icon, and Qt's own
  // texts (context menus, standard buttons) in the user's language.
  void Initialize();
  bool MainFormOnTaskBar = false;

  // Creates a form; the first one created becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    if (mainForm_ == nullptr) mainForm_ = form.get();
    forms_.push_back(std::move(form));
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until it is closed.
  void Run();

  // The title of the default error display: the program file's name.
  String Title() const;

  // The one dispatch point of every event handler: what escapes the handler is shown by the
  // default error display (EAbort silently), and the message loop goes on. A handler that
  // arrives while another runs (an accessibility action during a wait or a box) is refused:
  // it does not run, now or later. User input given during a wait is held instead (wait()).
  void Dispatch(const std::function<void()>& handler);
  void ShowException(const std::exception& error);

  // Whether the program is ending: its main form was closed while a spooler call waited.
  bool Terminated() const { return terminated_; }

 private:
  friend class FormWindow;
  friend class HeldInput;
  // The spooler's waiter (platform/winspool/Waiting.h): a local event loop that paints and
  // answers the accessibility bus and the window manager, with the busy cursor after a moment.
  // User input is held meanwhile and delivered in its order once the handler has ended, each
  // event to its end before the next; a handler never runs inside another. After a close request
  // it abandons the call (a question ends at once, a command that has been sent within
  // kCommandGrace) and unwinds the handler with EAbort; the input held is then dropped.
  void wait(winspool::PendingCall& call);
  // Goes on delivering the input held during a wait, once no handler runs.
  void deliverHeldInput();
  // A close request for the main form: during a wait it hides the window and ends the program
  // when the wait ends (true: the request is taken care of).
  bool closeDuringWait(TForm& form);

  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  std::unique_ptr<QTranslator> qtTexts_;
  TApplication* const previous_;  // the application object before this one, for tests
  winspool::Waiter previousWaiter_;
  winspool::PasswordAsker previousAsker_;
  bool looping_ = false;  // within the message loop of Run()
  bool dispatching_ = false;
  bool terminated_ = false;
  QEventLoop* waiting_ = nullptr;  // the loop of the wait in progress
  std::unique_ptr<HeldInput, HeldInputDeleter> heldInput_;
};

extern TApplication* Application;

}  // namespace vcl
