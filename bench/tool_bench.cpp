// A tool as its program starts it (frame::runTool), measured from the outside:
//
//   tool_bench start TOOL           ends once the main window is first painted
//   tool_bench click TOOL REPEATS   on the CUPS backend, clicks Button1 REPEATS times and prints
//                                   the median microseconds from click to painted, filled control
//   tool_bench memory TOOL COUNT    on the memory backend with COUNT printers, clicks Button1
//                                   once, waits for the filled control to be painted and prints
//                                   the bytes of the packed buffer that the click asked for, then
//                                   the heap bytes that the backend's printer set takes
//
// TOOL is quendral (level 2, list box), morvane (level 5, memo) or sildrec (level 4, memo).
#include "bench/FirstPaint.h"
#include "bench/Printers.h"
#include "bench/Timing.h"
#include "detail_viewers/QuendralUnit.h"
#include "frame/ToolMain.h"
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "platform/winspool/Packing.h"
#include "platform/winspool/memory/MemorySpooler.h"

#include <QEventLoop>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bytes of the heap in use, the large blocks that malloc maps on their own included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

QWidget* filledView(QuendralUnit::TForm1& form) { return form.ListBox1->list()->viewport(); }
QWidget* filledView(MorvaneUnit::TForm1& form) { return form.Memo1->memo()->viewport(); }
QWidget* filledView(SildrecUnit::TForm1& form) { return form.Memo1->memo()->viewport(); }

int lineCount(QuendralUnit::TForm1& form) { return form.ListBox1->Items->Count(); }
int lineCount(MorvaneUnit::TForm1& form) { return form.Memo1->Lines->Count(); }
int lineCount(SildrecUnit::TForm1& form) { return form.Memo1->Lines->Count(); }

// Runs the event loop until `widget` has been painted once more.
class PaintWaiter final : public QObject {
 public:
  explicit PaintWaiter(QWidget* widget) : widget_(widget) {}
  void wait() {
    widget_->installEventFilter(this);
    QTimer::singleShot(10000, &loop_, [this] { loop_.exit(1); });
    if (loop_.exec() != 0) std::fprintf(stderr, "tool_bench: the control was never painted\n");
    widget_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, &loop_, [this] { loop_.exit(0); });
    return false;
  }

 private:
  QWidget* widget_;
  QEventLoop loop_;
};

void click(vcl::TButton& button, QWidget* view) {
  PaintWaiter painted(view);
  QTest::mouseClick(button.button(), Qt::LeftButton);
  painted.wait();
}

struct Run {
  std::string mode;
  int count = 0;
  DWORD level = 0;
  int status = 0;
};

template <class Form>
void measure(Run& run, Form& form) {
  QWidget* view = filledView(form);
  if (run.mode == "click") {
    const double median = bench::medianMicroseconds(run.count, [&] { click(*form.Button1, view); });
    if (lineCount(form) == 0) {
      std::fprintf(stderr, "tool_bench: the click listed no printer\n");
      run.status = 1;
    }
    std::printf("%.0f\n", median);
  } else if (run.mode == "memory") {
    click(*form.Button1, view);
    if (lineCount(form) != run.count) run.status = 1;
  }
}

template <class Form>
int start(Run& run, Form*& mainForm) {
  char name[] = "tool_bench";
  char* argv[] = {name, nullptr};
  int argc = 1;
  return frame::runTool(argc, argv, [&](vcl::TApplication& app) {
    if (run.mode == "memory") {
      auto spooler = std::make_shared<winspool::MemorySpooler>();
      const std::size_t heapBefore = heapInUse();
      spooler->printers = bench::samplePrinters(run.count);
      const std::size_t setBytes = heapInUse() - heapBefore;
      std::printf("%zu\n%zu\n", winspool::packedSize(run.level, spooler->printers), setBytes);
      winspool::installBackend(std::move(spooler));
    }
    app.CreateForm(mainForm);
    auto* painted = new bench::QuitAfterFirstPaint(mainForm->widget());
    painted->then = [&run, form = mainForm] {
      measure(run, *form);
      QCoreApplication::quit();
    };
  }) | run.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tool_bench start|click|memory TOOL [COUNT]\n");
    return 2;
  }
  Run run{.mode = argv[1], .count = argc > 3 ? std::atoi(argv[3]) : 1};
  const std::string tool = argv[2];
  if (tool == "quendral") return run.level = 2, start(run, QuendralUnit::Form1);
  if (tool == "morvane") return run.level = 5, start(run, MorvaneUnit::Form1);
  if (tool == "sildrec") return run.level = 4, start(run, SildrecUnit::Form1);
  std::fprintf(stderr, "tool_bench: unknown tool %s\n", argv[2]);
  return 2;
}
