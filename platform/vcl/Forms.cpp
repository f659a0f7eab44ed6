#include "platform/vcl/Forms.h"

#include "platform/qt/WaylandConnection.h"
#include "platform/qt/Withdraw.h"
#include "platform/vcl/AppIcon.h"
#include "platform/vcl/DesktopFont.h"
#include "platform/vcl/PasswordDialog.h"
#include "platform/vcl/ResizeNotifying.h"
#include "platform/winapi/winuser.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMoveEvent>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <new>
#include <utility>

namespace vcl {

TApplication* Application = nullptr;

// The form's top-level window.
class FormWindow final : public qtcompat::Withdrawing<DockSurface> {
 public:
  explicit FormWindow(TForm* form) : Withdrawing(nullptr), form_(form) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Form1"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(formFace());
  }

 protected:
  void showEvent(QShowEvent* event) override {
    DockSurface::showEvent(event);
    if (event->spontaneous()) return;
    // Sent before the window reaches the screen: within Show(), OnShow waits until it has.
    if (form_->showing_) {
      form_->shownLater_ = true;
    } else {
      form_->shown();
    }
  }
  void closeEvent(QCloseEvent* event) override {
    if (Application != nullptr && Application->closeDuringWait(*form_)) {
      event->ignore();
      return;
    }
    DockSurface::closeEvent(event);
  }
  // The window manager moves the window when it frames it; by then the frame is known.
  void moveEvent(QMoveEvent* event) override {
    DockSurface::moveEvent(event);
    form_->framed();
  }

 private:
  TForm* form_;
};

// ---- TForm

namespace {

// The form's window on the accessibility bus: a frame named by its caption, as a main window.
QAccessibleInterface* formAccessible(const QString&, QObject* object) {
  auto* window = dynamic_cast<FormWindow*>(object);
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

// A form's window, made once the forms' accessibility factory is in place: Qt may create and keep
// a widget's accessible interface whenever it likes, from the widget's constructor on (Qt 6.8
// does when the title is set), and an interface made before the factory stays the window's.
FormWindow* newFormWindow(TForm* form) {
  static const bool accessible = (QAccessible::installFactory(formAccessible), true);
  (void)accessible;
  return new FormWindow(form);
}

}  // namespace

TForm::TForm() : TWinControl(nullptr, newFormWindow(this)) {
  static_cast<DockSurface*>(widget())->onResize = [this] { Realign(); };
}

TForm::~TForm() {
  for (const auto& control : components_) control->widget()->blockSignals(true);
  widget()->hide();  // a window deleted while shown would go without its own hide
  delete widget();
}

String TForm::Caption() const { return widget()->windowTitle(); }
int TForm::ClientWidth() const { return widget()->width(); }
int TForm::ClientHeight() const { return widget()->height(); }
void TForm::SetClientSize(int width, int height) { widget()->resize(width, height); }
HWND TForm::Handle() const { return reinterpret_cast<HWND>(widget()); }
void TForm::Close() { widget()->close(); }

void TForm::Show() {
  if (!placed_) {
    // Placed once, before the first show; later moves and resizes are the user's. A frame
    // that the window manager has not told yet is placed again once it is known.
    placed_ = true;
    centre();
    unframed_ = widget()->frameGeometry().size() == widget()->size();
  }
  showing_ = true;
  widget()->show();
  showing_ = false;
  if (std::exchange(shownLater_, false)) shown();
}

void TForm::centre() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QSize frame = widget()->frameGeometry().size();
  widget()->move(centredPosition(frame, screen->availableGeometry()));
}

void TForm::framed() {
  if (!unframed_ || widget()->frameGeometry().size() == widget()->size()) return;
  unframed_ = false;
  centre();
}

void TForm::shown() { fire(OnShow); }

QPoint centredPosition(QSize windowSize, QRect desktop) {
  const int left = desktop.left() + (desktop.width() - windowSize.width()) / 2;
  const int top = desktop.top() + (desktop.height() - windowSize.height()) / 2;
  return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

// ---- Layout settings

void configure(TPanel&, const TSettings&) {}

void configure(TButton& button, const TSettings& settings) { button.SetCaption(settings.caption); }

void configure(TListBox& list, const TSettings& settings) {
  if (settings.itemHeight > 0) list.SetItemHeight(settings.itemHeight);
}

void configure(TValueListEditor& grid, const TSettings& settings) {
  grid.SetOptions(settings.options);
  grid.SetTitleCaptions(settings.titleCaptions);
  grid.SetStrings(settings.lines);
  grid.SetColWidths(settings.colWidths);
}

void configure(TMemo& memo, const TSettings& settings) {
  memo.SetScrollBars(settings.scrollBars);
  memo.Lines->Clear();
  for (const String& line : settings.lines) memo.Lines->Add(line);
}

void applyTabOrder(TWinControl& root) {
  std::vector<TControl*> order = root.Controls();
  std::stable_sort(order.begin(), order.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  for (std::size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
  for (TControl* child : order)
    if (auto* container = dynamic_cast<TWinControl*>(child)) applyTabOrder(*container);
}

// ---- TApplication

TApplication::TApplication() : previous_(std::exchange(Application, this)) {
  previousWaiter_ = winspool::setWaiter([this](winspool::PendingCall& call) { wait(call); });
  // A server's question for a password, asked on the thread of the windows only.
  previousAsker_ = winspool::setPasswordAsker([this](const winspool::PasswordQuestion& question)
                                                  -> std::optional<winspool::PasswordAnswer> {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return std::nullopt;
    QWidget* owner =
        mainForm_ != nullptr && mainForm_->widget()->isVisible() ? mainForm_->widget() : nullptr;
    return askPassword(owner, question);
  });
}

TApplication::~TApplication() {
  winspool::setPasswordAsker(std::move(previousAsker_));
  winspool::setWaiter(std::move(previousWaiter_));
  forms_.clear();
  if (Application == this) Application = previous_;
}

void TApplication::Initialize() {
  auto qtTexts = std::make_unique<QTranslator>();
  if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtTexts.get());
  qtTexts_ = std::move(qtTexts);  // a translator replaced or destroyed is removed
  // A right-to-left language's translation would mirror the forms; their layout is fixed.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  installFontStandIn();
  // A control that lays out text before it joins its form (the memo's document does) uses the
  // application's font; being the forms' face, it costs no font of its own.
  QApplication::setFont(formFace());
  QApplication::setWindowIcon(mainIcon());
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->Show();
  if (terminated_) return;
  looping_ = true;
  QApplication::exec();
  looping_ = false;
  qtcompat::settleWaylandConnection();
}

String TApplication::Title() const {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  if (dispatching_ || terminated_) return;
  dispatching_ = true;
  const auto done = qScopeGuard([this] { dispatching_ = false; });
  try {
    handler();
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
  if (terminated_ && looping_) QCoreApplication::quit();
  deliverHeldInput();
}

void TApplication::ShowException(const std::exception& error) {
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
  const QString text =
      outOfMemory ? QStringLiteral("Out of memory") : QString::fromUtf8(error.what());
  const QString title = Title();
  HWND owner = mainForm_ != nullptr ? mainForm_->Handle() : nullptr;
  MessageBoxW(owner, reinterpret_cast<LPCWSTR>(text.utf16()),
              reinterpret_cast<LPCWSTR>(title.utf16()), MB_OK | MB_ICONERROR);
}

}  // namespace vcl
