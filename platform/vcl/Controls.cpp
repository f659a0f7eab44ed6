/*
 * Forwards the controls' members to their Qt widgets, docks children and routes clicks to
 * handlers. Constructing a control enters it in its parent's list, and a panel's resize runs
 * Realign over that list. A button's click passes through fire to Application, which must exist by
 * the time a handler is due.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/ResizeNotifying.h"
#include "platform/vcl/Forms.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vcl {

void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (--updateCount_ == 0) SetUpdateState(false);  // counted down first: it may throw
}

int TStringList::Add(const String& text) {
  items_.append(text);
  return static_cast<int>(items_.size()) - 1;
}

// ---- TControl, TWinControl

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

void TControl::SetAccessibleName(const String& name) { widget_->setAccessibleName(name); }

void TControl::fire(const TNotifyEvent& handler) {
  // Capturing by reference is sound because Dispatch runs the handler before it returns, or
  // refuses it.
  if (handler) Application->Dispatch([&] { handler(this); });
}

void TWinControl::Realign() {
  QRect rest = surface()->rect();
  for (TControl* child : children_) {
    if (child->Align != alTop) continue;
    child->SetBounds(rest.left(), rest.top(), rest.width(), child->Height());
    // Moving the top keeps the bottom edge, so the height shrinks too: in a 200-high surface,
    // alTop children of 30 and 20 leave 150 from y = 50.
    rest.setTop(rest.top() + child->Height());
  }
  // A second pass, so that an alClient child created before an alTop one still gets only what
  // remains. Its height stops at 0 when the stacked children are taller than the surface.
  for (TControl* child : children_) {
    if (child->Align == alClient)
      child->SetBounds(rest.left(), rest.top(), rest.width(), std::max(0, rest.height()));
  }
}

// ---- TPanel

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new DockSurface(parent->widget())) {
  static_cast<DockSurface*>(widget())->onResize = [this] { Realign(); };
}

// ---- TButton

namespace {

// A push button that Enter presses as Space does, while it has the focus.
class PushButton final : public QPushButton {
 public:
  explicit PushButton(QWidget* parent) : QPushButton(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt the
    // key goes to Qt's own handling.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

TButton::TButton(TWinControl* parent) : TControl(parent, new PushButton(parent->widget())) {
  // OnClick is read at each click, so it can be assigned after construction, as build does.
  QObject::connect(button(), &QPushButton::clicked, button(), [this] { fire(OnClick); });
}

QPushButton* TButton::button() const { return static_cast<QPushButton*>(widget()); }
String TButton::Caption() const { return button()->text(); }
void TButton::SetCaption(const String& caption) { button()->setText(caption); }
void TButton::Click() { button()->click(); }

}  // namespace vcl
