// In-process figures: the packing core against a plain copy of the bytes it writes, and the
// memo and list box filled with many lines the way the tools fill them.
#include "bench/Printers.h"
#include "platform/vcl/Forms.h"
#include "platform/winspool/Packing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstring>

namespace {

constexpr int kPrinters = 10000;

const std::vector<winspool::PrinterDescription>& printers() {
  static const auto all = bench::samplePrinters(kPrinters);
  return all;
}

void packLevel2(benchmark::State& state) {
  const DWORD size = static_cast<DWORD>(winspool::packedSize(2, printers()));
  std::vector<BYTE> buffer(size);
  DWORD needed = 0, returned = 0;
  for (auto _ : state) {
    winspool::deliver(2, printers(), buffer.data(), size, &needed, &returned);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(packLevel2);

void copyLevel2Bytes(benchmark::State& state) {
  const std::size_t size = winspool::packedSize(2, printers());
  std::vector<BYTE> source(size), target(size);
  winspool::pack(2, printers(), source.data());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(copyLevel2Bytes);

class Window : public vcl::TForm {
 public:
  Window() {
    vcl::build(*this,
               vcl::TFormLayout<Window>{.clientWidth = 284,
                                        .clientHeight = 136,
                                        .controls = {{.member = &Window::Memo1,
                                                      .name = "Memo1",
                                                      .bounds = {0, 0, 142, 136},
                                                      .settings = {.scrollBars = vcl::ssVertical}},
                                                     {.member = &Window::ListBox1,
                                                      .name = "ListBox1",
                                                      .bounds = {142, 0, 142, 136}}}});
    Show();
  }
  vcl::TMemo* Memo1 = nullptr;
  vcl::TListBox* ListBox1 = nullptr;
};

Window& window() {
  static Window form;
  return form;
}

// Empties the strings, adds the names one by one in one update as the tools do, and paints
// the control.
void fill(benchmark::State& state, vcl::TStrings& strings, QWidget* viewport) {
  QStringList names;
  for (const auto& p : printers())
    names << QString::fromUtf16(p.printerName->data(),
                                static_cast<qsizetype>(p.printerName->size()));
  for (auto _ : state) {
    strings.Clear();
    vcl::Updating(strings, [&] {
      for (const QString& name : names) strings.Add(name);
    });
    viewport->repaint();
  }
}

void fillMemo(benchmark::State& state) {
  fill(state, *window().Memo1->Lines, window().Memo1->memo()->viewport());
}
BENCHMARK(fillMemo)->Unit(benchmark::kMillisecond);

void fillListBox(benchmark::State& state) {
  fill(state, *window().ListBox1->Items, window().ListBox1->list()->viewport());
}
BENCHMARK(fillListBox)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication platform(argc, argv);
  vcl::TApplication application;
  application.Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
