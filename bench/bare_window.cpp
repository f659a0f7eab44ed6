// A bare Qt Widgets window, the floor that bench/compare holds a tool against: plain Qt widgets
// and only the work that the tool's figure needs, without the class library or the spooler API.
// Like a tool it runs until it is closed; bench/compare drives and ends it with the same preloaded
// probe as the tools. A request opens libcups as the tools do (on first use) and posts the same
// request as the tools for the level's attributes; its answer is read in blocks by the project's
// reader, which hands over only the attributes asked for.
//
//   bare_window [--label] [--list LEVEL [--details LEVEL ROWS] | --memo LEVEL] [--ask LEVEL]
//   [--box]
//
//   --label    one Japanese caption; the application's font is the tools' face
//   --list     a push button whose click asks for the queues, makes the level's records of them
//              as the spooler API returns them (the project's mapping and packing) and refills a
//              list box with the records' names in one call
//   --memo     the same into a memo, its text replaced in one call
//   --details  a grid of ROWS key/value rows below the list box; selecting a queue there asks
//              for that queue's attributes and writes them into the value column, its name and
//              texts first
//   --ask      one request for the queues before the window is shown; its names fill the list
//              box, if there is one
//   --box      a push button whose click shows one information box in the desktop's font
#include "platform/winspool/Packing.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "platform/winspool/winspool.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

namespace cups = winspool::cups;
namespace ipp = winspool::cups::ipp;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bare_window: %s\n", what);
  std::exit(1);
}

// The printers' attributes as they are read: the names, and the bytes of every other value
// copied one after the other.
class Extract final : public ipp::Sink {
 public:
  struct Field {
    std::uint8_t tag;
    std::size_t end;  // in bytes
  };

  void value(const ipp::Value& value) override {
    if (value.group != ipp::kPrinterGroup) return;
    if (value.name == "printer-name") {
      names.append(
          QString::fromUtf8(value.bytes.data(), static_cast<qsizetype>(value.bytes.size())));
      return;
    }
    bytes.append(value.bytes);
    fields.push_back({value.tag, bytes.size()});
  }
  void groupEnd(std::uint8_t) override {}
  void expect(std::size_t size) override {
    // About one name in 130 bytes at level 4, as the tools' reader reckons it too.
    names.reserve(static_cast<qsizetype>(size / 130));
    bytes.reserve(size);
    fields.reserve(size / 16);
  }

  // The Nth value other than a name as a grid shows it: integers in decimal, text as it is.
  QString shown(std::size_t n) const {
    const std::size_t begin = n == 0 ? 0 : fields[n - 1].end;
    const std::string_view value = std::string_view(bytes).substr(begin, fields[n].end - begin);
    if ((fields[n].tag == ipp::kInteger || fields[n].tag == ipp::kEnum) && value.size() == 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(value.data());
      return QString::number(static_cast<std::int32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]));
    }
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  }

  // What a grid of a queue shows, row by row: its name, its other texts, then the rest of its
  // values, in the answer's order; as a tool's grid, it leads with the values that tell queues
  // apart.
  QStringList gridValues() const {
    QStringList values = names;
    const auto isText = [](std::uint8_t tag) {
      return tag == ipp::kText || tag == ipp::kName || tag == ipp::kTextWithLanguage ||
             tag == ipp::kNameWithLanguage || tag == ipp::kUri;
    };
    for (const bool texts : {true, false}) {
      for (std::size_t n = 0; n < fields.size(); ++n) {
        if (isText(fields[n].tag) == texts) values.append(shown(n));
      }
    }
    return values;
  }

  QStringList names;
  std::string bytes;
  std::vector<Field> fields;
};

// One request of the level's attributes, CUPS-Get-Printers or, for a queue, Get-Printer-Attributes,
// its answer read into `found`.
void ask(ipp::Sink& found, DWORD level, const QString& queue = {}) {
  const cups::Library* lib = cups::library();
  if (lib == nullptr) fail("cannot open libcups");
  http_t* http = lib->httpConnect2(lib->cupsServer(), lib->ippPort(), nullptr, AF_UNSPEC,
                                   HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
  if (http == nullptr) fail("cannot connect");

  std::string resource = "/";
  char uri[HTTP_MAX_URI] = "";
  std::vector<ipp::RequestAttribute> attributes;
  if (!queue.isEmpty()) {
    const QByteArray name = queue.toUtf8();
    resource = "/printers/" + name.toStdString();
    lib->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          lib->ippPort(), "/printers/%s", name.constData());
    attributes.push_back({ipp::kUri, "printer-uri", {uri}});
  }
  attributes.push_back({ipp::kName, "requesting-user-name", {lib->cupsUser()}});
  const std::vector<const char*> wanted = cups::attributesFor(level);
  attributes.push_back({ipp::kKeyword, "requested-attributes", {wanted.begin(), wanted.end()}});
  const std::string message = ipp::encodeRequest(
      queue.isEmpty() ? ipp::kCupsGetPrinters : ipp::kGetPrinterAttributes, 1, attributes);

  lib->httpClearFields(http);
  lib->httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  lib->httpSetLength(http, message.size());
  if (lib->httpPost(http, resource.c_str()) != 0 ||
      lib->httpWrite2(http, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
    fail("cannot send the request");
  http_status_t status;
  while ((status = lib->httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) fail("the server answered with an HTTP error");

  if (const off_t length = lib->httpGetLength2(http); length > 0)
    found.expect(static_cast<std::size_t>(length));
  ipp::ResponseReader reader(found, cups::kResponseLimits);
  constexpr std::size_t kBlock = std::size_t{256} * 1024;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  while (!reader.complete()) {
    const ssize_t got = lib->httpRead2(http, block.get(), kBlock);
    if (got <= 0 || !reader.feed({block.get(), static_cast<std::size_t>(got)}))
      fail("the answer broke off or is malformed");
  }
  lib->httpClose(http);
  if (reader.status() > ipp::kLastSuccess) fail("the server answered with an IPP error");
}

Extract ask(DWORD level, const QString& queue = {}) {
  Extract found;
  ask(found, level, queue);
  return found;
}

// The names of the queues as a lister reads them: the level's records of the local and remote
// queues, made as the spooler API makes the ones it returns, the project's mapping into
// descriptions and its packing of them into one buffer, and the names read from the records.
QStringList listed(DWORD level) {
  cups::QueueListing listing(level, winspool::Selection{.local = true, .remote = true});
  ask(listing, level);
  const std::vector<winspool::PrinterDescription>& queues = listing.queues();
  std::vector<BYTE> buffer(winspool::packedSize(level, queues));
  winspool::pack(level, queues, buffer.data());
  QStringList names;
  names.reserve(static_cast<qsizetype>(queues.size()));
  const auto read = [&]<class Record>(const Record*) {
    const auto* records = reinterpret_cast<const Record*>(buffer.data());
    for (std::size_t i = 0; i < queues.size(); ++i)
      names.append(QString::fromUtf16(records[i].pPrinterName));
  };
  switch (level) {
    case 2:
      read(static_cast<const PRINTER_INFO_2W*>(nullptr));
      break;
    case 4:
      read(static_cast<const PRINTER_INFO_4W*>(nullptr));
      break;
    case 5:
      read(static_cast<const PRINTER_INFO_5W*>(nullptr));
      break;
    default:
      fail("a list is of level 2, 4 or 5");
  }
  return names;
}

struct Options {
  bool label = false, memo = false, box = false;
  DWORD listLevel = 0, detailLevel = 0, askLevel = 0;
  int detailRows = 0;
};

Options parse(int argc, char** argv) {
  Options options;
  const auto number = [&](int& i) {
    if (++i >= argc) fail("an option lacks its value");
    return static_cast<DWORD>(std::atoi(argv[i]));
  };
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--label") {
      options.label = true;
    } else if (word == "--list" || word == "--memo") {
      options.memo = word == "--memo";
      options.listLevel = number(i);
    } else if (word == "--details") {
      options.detailLevel = number(i);
      options.detailRows = static_cast<int>(number(i));
    } else if (word == "--ask") {
      options.askLevel = number(i);
    } else if (word == "--box") {
      options.box = true;
    } else {
      fail("unknown option");
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const Options options = parse(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Form1"));
  // The size of the tool window that the figure measures.
  window.resize(options.memo ? QSize(284, 136) : QSize(334, 449));
  if (options.label) {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic")});
    QFont face(QStringLiteral("ＭＳ Ｐゴシック"));
    face.setPixelSize(12);
    QApplication::setFont(face);
    new QLabel(QStringLiteral("プリンタのリスト"), &window);
  }

  QListWidget* list = nullptr;
  if (options.listLevel != 0 || options.memo) {
    auto* button = new QPushButton(QStringLiteral("プリンタのリスト"), &window);
    button->setGeometry(20, 7, 100, 25);
    const DWORD level = options.listLevel;
    if (options.memo) {
      auto* memo = new QPlainTextEdit(&window);
      memo->setGeometry(0, 36, 284, 100);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      QObject::connect(button, &QPushButton::clicked, memo,
                       [memo, level] { memo->setPlainText(listed(level).join(u'\n')); });
    } else {
      list = new QListWidget(&window);
      list->setGeometry(0, 37, 334, 101);
      list->setUniformItemSizes(true);
      QObject::connect(button, &QPushButton::clicked, list, [list, level] {
        const QStringList names = listed(level);
        list->clear();
        list->addItems(names);
      });
    }
  }
  if (list != nullptr && options.detailRows > 0) {
    auto* grid = new QTableWidget(options.detailRows, 2, &window);
    grid->setGeometry(0, 138, 334, 311);
    grid->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    grid->verticalHeader()->hide();
    for (int row = 0; row < options.detailRows; ++row) {
      grid->setItem(row, 0, new QTableWidgetItem(QStringLiteral("key%1").arg(row)));
      grid->setItem(row, 1, new QTableWidgetItem);
    }
    const DWORD level = options.detailLevel;
    QObject::connect(list, &QListWidget::currentRowChanged, grid, [list, grid, level](int row) {
      if (row < 0) return;
      // Rows beyond the answer's values stay empty, as a tool's rows of absent values do.
      const QStringList values = ask(level, list->item(row)->text()).gridValues();
      for (int r = 0; r < grid->rowCount() && r < values.size(); ++r)
        grid->item(r, 1)->setText(values[r]);
    });
  }
  if (options.box) {
    auto* button = new QPushButton(QStringLiteral("プリンタの数"), &window);
    button->setGeometry(20, 40, 100, 25);
    QObject::connect(button, &QPushButton::clicked, &window, [&window] {
      QMessageBox box(QMessageBox::Information, QStringLiteral("情報"),
                      QStringLiteral("プリンタの数は10000です"), QMessageBox::Ok, &window);
      box.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
      box.exec();
    });
  }
  if (options.askLevel != 0) {
    const Extract found = ask(options.askLevel);
    if (list != nullptr) list->addItems(found.names);
  }
  window.show();
  return QApplication::exec();
}
