// In-process figures: the mapping of a CUPS-Get-Printers answer to printer descriptions, the
// packing core against a plain copy of the bytes it writes, and the memo and list box filled
// with many lines the way the tools fill them.
#include "bench/Printers.h"
#include "platform/vcl/Forms.h"
#include "platform/winspool/Packing.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/IppWire.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "platform/winspool/winspool.h"
#include "platform/winapi/winerror.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

// The packing pair and the two fills all draw on one set of this many descriptions, built on first
// use, so packing compares with copying over equal byte counts, and memo with list box.
constexpr int kPrinters = 10000;

const std::vector<winspool::PrinterDescription>& printers() {
  static const auto all = bench::samplePrinters(kPrinters);
  return all;
}

void packLevel2(benchmark::State& state) {
  // Sized and allocated before the loop, so that the iterations time the delivery alone.
  const DWORD size = static_cast<DWORD>(winspool::packedSize(2, printers()));
  std::vector<BYTE> buffer(size);
  DWORD needed = 0, returned = 0;
  for (auto _ : state) {
    winspool::deliver(2, printers(), buffer.data(), size, &needed, &returned);
    // Makes the compiler treat the buffer as read, so that it cannot drop the writes being
    // measured.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(packLevel2);

void copyLevel2Bytes(benchmark::State& state) {
  const std::size_t size = winspool::packedSize(2, printers());
  std::vector<BYTE> source(size), target(size);
  // Packed once, untimed: the copy then moves the same bytes that packLevel2 writes.
  winspool::pack(2, printers(), source.data());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(copyLevel2Bytes);

namespace ipp = winspool::cups::ipp;

// A CUPS-Get-Printers answer as cupsd writes it for the attributes the backend asks for at a
// level: the daemon's order of them, its values for a raw queue. Most queues are like the
// generated ones of bench/compare's daemons; every 8th is shared, every 100th remote (an ipp:
// device URI), every 50th has a Japanese location, so that every path of the mapping is taken.
class Answer {
 public:
  // `infoBytes`: the length of every printer-info, when not the usual short one.
  Answer(int level, int printers, std::size_t infoBytes = 0) : infoBytes_(infoBytes) {
    bytes_.assign("\x02\x00\x00\x00\x00\x00\x00\x01", 8);  // IPP/2.0, successful-ok, request 1
    group(ipp::kOperationGroup);
    value(ipp::kCharset, "attributes-charset", "utf-8");
    value(ipp::kNaturalLanguage, "attributes-natural-language", "en");
    for (int i = 1; i <= printers; ++i) printer(level, i);
    group(ipp::kEndOfAttributes);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void group(ipp::Tag tag) { bytes_.push_back(static_cast<char>(tag)); }
  void value(ipp::Tag tag, std::string_view name, std::string_view value) {
    bytes_.push_back(static_cast<char>(tag));
    for (const std::string_view part : {name, value}) {
      bytes_.push_back(static_cast<char>(part.size() >> 8));
      bytes_.push_back(static_cast<char>(part.size() & 0xFF));
      bytes_.append(part);
    }
  }
  void number(ipp::Tag tag, std::string_view name, std::uint32_t n) {
    const char bytes[] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 8), static_cast<char>(n)};
    value(tag, name, std::string_view(bytes, sizeof bytes));
  }
  void flag(std::string_view name, bool on) {
    value(ipp::kBoolean, name, on ? std::string_view("\x01", 1) : std::string_view("\x00", 1));
  }

  void printer(int level, int i) {
    const std::string digits = std::to_string(i);
    const std::string name =
        "bench" + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
    const bool shared = i % 8 == 0, remote = i % 100 == 0;
    // cupsd's printer-type of a raw queue: not shared (0x200000) unless it is, black (0x4).
    const std::uint32_t type = (shared ? 0 : 0x200000) | (remote ? 0x2 : 0) | 0x4;
    const std::string location =
        i % 50 == 0 ? "\xE4\xBA\x8C\xE9\x9A\x8E " + std::to_string(i) : "Room " + std::to_string(i);
    const std::string uri =
        remote ? "ipp://far" + std::to_string(i) + ".example/printers/" + name : "file:///dev/null";
    group(ipp::kPrinterGroup);
    flag("printer-is-shared", shared);
    switch (level) {
      case 1:
        number(ipp::kEnum, "printer-type", type);
        value(ipp::kName, "printer-name", name);
        value(ipp::kText, "printer-location", location);
        value(ipp::kText, "printer-info", info(i));
        value(ipp::kText, "printer-make-and-model", "Local Raw Printer");
        break;
      case 2:
        flag("printer-is-temporary", false);
        number(ipp::kEnum, "printer-state", 3);
        value(ipp::kKeyword, "printer-state-reasons", "none");
        number(ipp::kEnum, "printer-type", type);
        number(ipp::kInteger, "queued-job-count", 0);
        value(ipp::kName, "printer-name", name);
        value(ipp::kText, "printer-location", location);
        value(ipp::kText, "printer-info", info(i));
        value(ipp::kUri, "device-uri", uri);
        number(ipp::kInteger, "job-priority-default", 50);
        value(ipp::kText, "printer-make-and-model", "Local Raw Printer");
        break;
      default:  // 4 and 5 ask for the same attributes
        flag("printer-is-temporary", false);
        number(ipp::kEnum, "printer-type", type);
        value(ipp::kName, "printer-name", name);
        value(ipp::kUri, "device-uri", uri);
        break;
    }
  }

  std::string info(int i) const {
    std::string text = "Bench queue " + std::to_string(i);
    if (infoBytes_ > text.size()) text.append(infoBytes_ - text.size(), '.');
    return text;
  }

  std::size_t infoBytes_;
  std::string bytes_;
};

// The exchange's block; the answers are read within the limits of a real listing.
constexpr std::size_t kBlock = std::size_t{256} << 10;
constexpr const ipp::Limits& kLimits = winspool::cups::kResponseLimits;

const std::string& answer(int level, int printers, std::size_t infoBytes = 0) {
  static std::map<std::tuple<int, int, std::size_t>, Answer> made;
  return made.try_emplace({level, printers, infoBytes}, level, printers, infoBytes)
      .first->second.bytes();
}

// The answer read as the exchange reads it, in blocks of its size into a listing of the level
// for the local and remote queues, and the descriptions let go: what one listing costs past the
// network.
void mapping(benchmark::State& state) {
  const auto level = static_cast<DWORD>(state.range(0));
  const int printers = static_cast<int>(state.range(1));
  const std::string& bytes = answer(static_cast<int>(level), printers);
  for (auto _ : state) {
    winspool::cups::QueueListing listing(level, winspool::Selection{.local = true, .remote = true});
    ipp::ResponseReader reader(listing, kLimits);
    listing.expect(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      if (!reader.feed(std::string_view(bytes).substr(at, kBlock))) state.SkipWithError("refused");
    }
    if (!reader.complete() || listing.queues().size() != static_cast<std::size_t>(printers))
      state.SkipWithError("not every printer read");
    benchmark::DoNotOptimize(listing.queues().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["printers"] = printers;
}
BENCHMARK(mapping)
    ->ArgNames({"level", "printers"})
    ->ArgsProduct({{1, 2, 4, 5}, {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond);

// The kilobytes of a "Vm...:" line of /proc/self/status.
long statusKiB(std::string_view field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (kib < 0 && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::string_view(line).starts_with(field)) kib = std::atol(line + field.size());
  }
  std::fclose(status);
  return kib;
}

// Starts the peak resident size (VmHWM) again from the current size.
bool resetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool reset = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && reset;
}

// A backend whose answers cost requests, as the CUPS backend's do, so that the front keeps a
// sized query's first answer; its listing is the mapping of a generated answer.
class MappedSpooler final : public winspool::Backend {
 public:
  explicit MappedSpooler(std::string answer) : bytes_(std::move(answer)) {}

  DWORD enumerate(const winspool::EnumRequest& request, const winspool::Listing& listed) override {
    winspool::cups::QueueListing listing(request.level, request.selection);
    ipp::ResponseReader reader(listing, kLimits);
    listing.expect(bytes_.size());
    for (std::size_t at = 0; at < bytes_.size(); at += kBlock)
      reader.feed(std::string_view(bytes_).substr(at, kBlock));
    listed(listing.queues());
    return ERROR_SUCCESS;
  }
  std::vector<winspool::ProviderRule> providerRules() const override {
    return winspool::cups::providerRules();
  }
  bool keepsAnswers() const override { return true; }
  winspool::Opening open(const winspool::OpenPrinter&) override {
    return {ERROR_INVALID_PRINTER_NAME};
  }
  winspool::Answer<winspool::PrinterDescription> describe(const winspool::OpenPrinter&,
                                                          const winspool::GetRequest&) override {
    return winspool::Answer<winspool::PrinterDescription>::failure(ERROR_INVALID_HANDLE);
  }
  DWORD control(const winspool::OpenPrinter&, DWORD) override { return ERROR_INVALID_HANDLE; }

 private:
  std::string bytes_;
};

// The second call of a sized level-2 query for 100,000 printers: the kept answer packed into the
// caller's buffer, as Quendral's click ends; with the usual short printer-info, or one of
// info_bytes, with which the texts outweigh the records and the descriptions. peak_MiB: the
// most that the process held above what it held before the first call, over the two calls, on
// average.
void packKept(benchmark::State& state) {
  const auto previous = winspool::installBackend(std::make_shared<MappedSpooler>(
      answer(2, 100'000, static_cast<std::size_t>(state.range(0)))));
  constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  long peakKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass starts from a heap handed back to the system, as a process's first listing does.
    malloc_trim(0);
    if (!resetPeak()) {
      state.SkipWithError("cannot reset the peak resident size");
      break;
    }
    const long before = statusKiB("VmRSS:");
    DWORD needed = 0, returned = 0;
    EnumPrintersW(kFlags, nullptr, 2, nullptr, 0, &needed, &returned);
    const std::unique_ptr<BYTE[]> buffer(new BYTE[needed]);
    state.ResumeTiming();
    if (!EnumPrintersW(kFlags, nullptr, 2, buffer.get(), needed, &needed, &returned) ||
        returned != 100'000) {
      state.SkipWithError("the kept answer was not delivered");
      break;
    }
    state.PauseTiming();
    peakKiB += statusKiB("VmHWM:") - before;
    state.ResumeTiming();
  }
  winspool::installBackend(previous);
  state.counters["peak_MiB"] =
      benchmark::Counter(static_cast<double>(peakKiB) / 1024, benchmark::Counter::kAvgIterations);
}
BENCHMARK(packKept)->ArgName("info_bytes")->Arg(0)->Arg(400)->Unit(benchmark::kMillisecond);

class Window : public vcl::TForm {
 public:
  Window() {
    // The controls sit side by side, the memo from x 0 to 142 and the list box from 142 to 284, so
    // both fills paint equal areas.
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

// Built on the first call, which comes from a running benchmark and so after main has created the
// application objects; a namespace-scope form would be constructed before them.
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
  // Must precede QApplication, whose constructor picks the platform plugin; a value already set
  // wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication platform(argc, argv);
  vcl::TApplication application;
  application.Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
