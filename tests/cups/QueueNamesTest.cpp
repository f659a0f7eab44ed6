// Queue names with every printable ASCII punctuation character that lpadmin accepts, a
// Japanese name with angle brackets, and names that start with U+FEFF or U+FFFE (which a
// careless conversion takes for a byte-order mark), through the tools' widgets on a private
// daemon: each is
// listed, opened and queried, paused and resumed, with one request per look, its path
// percent-encoded once.
#include "detail_viewers/QuendralUnit.h"
#include "detail_viewers/TaviskUnit.h"
#include "pause_control/HalveskUnit.h"
#include "tests/cups/ToolOnCups.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cupstest {
namespace {

// The path as the daemon's log shows it: the name's bytes that a path carries as they are;
// "%" and non-ASCII bytes encoded; the other bytes that a path cannot carry escaped, so that
// their "%" is encoded too (libcups encodes every "%" of a path, and cupsd refuses a path that
// decodes to "<").
std::string loggedPath(const std::string& name) {
  const std::string marks = "-._~!$&'()*+,;=:@";
  std::string path = "/printers/";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    char escape[8];
    if ((std::isalnum(byte) != 0 && byte < 0x80) || marks.find(c) != std::string::npos) {
      path += c;
    } else if (c == '%' || byte >= 0x80) {
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      path += escape;
    } else {
      std::snprintf(escape, sizeof escape, "%%25%02X", byte);
      path += escape;
    }
  }
  return path;
}

// The name as a widget shows it, every character kept.
QString shownName(const std::string& name) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return utf8(name);
}

class QueueNamesOnCups : public ToolOnCups {
 protected:
  static void SetUpTestSuite() {
    ToolOnCups::SetUpTestSuite();
    names_.clear();
    for (char c = '!'; c <= '~'; ++c) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) continue;
      const std::string name = std::string("q") + c + "x";
      if (daemon().tool("lpadmin -p " + quoted(name) + " -E -v file:///dev/null").status == 0)
        names_.push_back(name);
    }
    for (const std::string name : {"名前<テスト>", "\uFEFFbom", "\uFFFEnc"}) {
      if (daemon().tool("lpadmin -p " + quoted(name) + " -E -v file:///dev/null").status == 0)
        names_.push_back(name);
    }
  }

  void SetUp() override {
    ToolOnCups::SetUp();
    const auto accepted = [](const std::string& name) {
      return std::find(names_.begin(), names_.end(), name) != names_.end();
    };
    for (const char* name :
         {"q<x", "q>x", "q%x", "q[x", "q|x", "名前<テスト>", "\uFEFFbom", "\uFFFEnc"})
      ASSERT_TRUE(accepted(name)) << "lpadmin refused " << name;
  }

  // Expects `requests` to be on `name`'s path, and `operation` among them answered once.
  static void expectOn(const std::string& name, const std::vector<std::string>& requests,
                       const std::string& operation) {
    const std::string posted = "\"POST " + loggedPath(name) + " HTTP/1.1\"";
    const auto countOf = [&](const std::string& what) {
      return std::count_if(requests.begin(), requests.end(), [&](const std::string& line) {
        return line.find(what) != std::string::npos;
      });
    };
    EXPECT_EQ(countOf(posted), static_cast<long>(requests.size()))
        << testing::PrintToString(requests);
    // An authentication round's 401 is logged with the operation too.
    EXPECT_EQ(countOf(posted + " 200 "), 1 + countOf(posted + " 401 "))
        << testing::PrintToString(requests);
    EXPECT_EQ(countOf(" " + operation + " successful-ok"), 1 + countOf(posted + " 401 "))
        << testing::PrintToString(requests);
  }

  // A detail viewer lists every name, and a click on each costs one request and shows it.
  template <class Form>
  void expectEachShown(const std::string& nameKey) {
    Form form;
    form.Show();
    press(*form.Button1);
    const QStringList listed = entries(*form.ListBox1);
    for (const std::string& name : names_) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(listed.contains(shownName(name)));
      const auto requests =
          daemon().requestsOf([&] { ASSERT_TRUE(select(*form.ListBox1, shownName(name))); });
      ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(requests);
      expectOn(name, requests, "Get-Printer-Attributes");
      EXPECT_EQ(values(*form.ValueListEditor1).at(nameKey), name);
    }
    EXPECT_TRUE(boxes.empty());
  }

  static inline std::vector<std::string> names_;
};

TEST_F(QueueNamesOnCups, QuendralListsOpensAndQueriesEachName) {
  expectEachShown<QuendralUnit::TForm1>("pPrinterName");
}

TEST_F(QueueNamesOnCups, TaviskListsOpensAndQueriesEachName) {
  expectEachShown<TaviskUnit::TForm1>("pName");
}

TEST_F(QueueNamesOnCups, HalveskPausesAndResumesEachName) {
  HalveskUnit::TForm1 form;
  form.Show();
  const QStringList listed = entries(*form.ListBox1);
  struct Step {
    vcl::TButton* button;
    const char* operation;
    QString shown;
    bool paused;  // what the daemon reports afterwards
  };
  const Step steps[] = {
      {form.Button1, "Pause-Printer", QStringLiteral("一時停止しました"), true},
      {form.Button3, "Get-Printer-Attributes", QStringLiteral("一時停止中です"), true},
      {form.Button2, "Resume-Printer", QStringLiteral("一時停止を解除しました"), false},
      {form.Button3, "Get-Printer-Attributes", QStringLiteral("一時停止中ではありません"), false},
  };
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(listed.contains(shownName(name)));
    ASSERT_TRUE(select(*form.ListBox1, shownName(name)));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.operation);
      const auto requests = daemon().requestsOf([&] { press(*step.button); });
      // The open's lookup, and a control request with at most one authentication round.
      EXPECT_GE(requests.size(), 1u);
      EXPECT_LE(requests.size(), std::string(step.operation) == "Get-Printer-Attributes" ? 1u : 3u);
      expectOn(name, requests, step.operation);
      EXPECT_EQ(shown(), QStringList{step.shown});
      // lpstat would take the comma of "q,x" for a list of names.
      EXPECT_EQ((DaemonQueue{name, daemon().attributes(name)}.paused()), step.paused);
    }
  }
}

}  // namespace
}  // namespace cupstest
