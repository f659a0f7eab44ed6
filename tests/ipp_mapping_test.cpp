// The CUPS mapping on its own: text conversion, names, status bits, error codes and the
// description of printer attributes, for the cases a private daemon cannot show.
#include "platform/winapi/winerror.h"
#include "platform/winspool/Selection.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/Utf.h"

#include <cups/cups.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace winspool::cups {
namespace {

// The number of U+FFFD follows how far a sequence could still have been valid. `E6 97` is a good
// start of a three-byte sequence, so cutting it gives one replacement. `E0` must be followed by
// `A0` to `BF`, so in `E0 80 AF` it fails on its own, and the two bytes after it, which cannot
// start a sequence, give one each: three in all.
TEST(Utf8ToUtf16, EachIllFormedSubsequenceBecomesOneReplacement) {
  struct Case {
    const char* what;
    std::string_view utf8;
    std::u16string_view utf16;
  };
  // Some literals are split in two because a hex escape takes every hex digit after it: `"a\x80b"`
  // would be one escape `\x80b`, too large for a char. Joining the pieces would change the input
  // or stop the build.
  const Case cases[] = {
      {"nothing", "", u""},
      {"ASCII", "abc", u"abc"},
      {"ASCII, then more", "abc\xC3\xA9", u"abc\u00E9"},
      {"ASCII longer than a word", "file:///dev/null", u"file:///dev/null"},
      {"more in the second word", "Room 101 \xC3\xA9", u"Room 101 \u00E9"},
      {"more in the first word", "\xC3\xA9 Room 101", u"\u00E9 Room 101"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"lone continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"sequence cut at the end", "a\xE6\x97", u"a\uFFFD"},
      {"sequence cut by ASCII",
       "\xE6\x97"
       "a",
       u"\uFFFDa"},
      {"sequence cut by a lead byte", "\xE6\xE6\x97\xA5", u"\uFFFD\u65E5"},
      {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes that never start a sequence", "\xF5\xFF", u"\uFFFD\uFFFD"},
  };
  winspool::TextStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUtf16(c.utf8), c.utf16);
    // Both conversions run on the same input, so `textOf` cannot drift from `toUtf16` in where it
    // puts a replacement.
    EXPECT_EQ(winspool::cups::textOf(c.utf8, store), winspool::CompactText(c.utf16));
  }
}

// ASCII widens in words: at every length around a word's, each byte lands in its place, and a
// byte beyond ASCII is found wherever it lies, in the last word too.
TEST(Utf8ToUtf16, ByteBeyondAsciiFoundAtEveryPlace) {
  winspool::TextStore store;
  // Sizes 0 to 26 take in the empty string and, for eight-byte words, one byte less and one more
  // than one, two and three whole words.
  for (std::size_t size = 0; size <= 26; ++size) {
    std::string ascii;
    std::u16string wide;
    for (std::size_t i = 0; i < size; ++i) {
      // The result stays within `!` to `~`, codes 33 to 126. As 7 and 94 share no factor, no
      // character repeats within 26 places, so a byte that lands in the wrong place shows: index 1
      // gives 33 + 7 = `(`, and index 14 gives 33 + 98 % 94 = 37, `%`.
      ascii.push_back(static_cast<char>('!' + (i * 7) % 94));
      wide.push_back(static_cast<char16_t>(ascii.back()));
    }
    SCOPED_TRACE(ascii);
    EXPECT_EQ(textOf(ascii, store), CompactText(wide));
    for (std::size_t at = 0; at < size; ++at) {
      SCOPED_TRACE(at);
      std::string utf8 = ascii;
      // `E9` opens a three-byte sequence, but here an ASCII byte or the end follows it. It
      // therefore becomes exactly one U+FFFD and the characters after it keep their places, which
      // is why `expected` differs from `wide` in a single unit.
      utf8[at] = '\xE9';
      std::u16string expected = wide;
      expected[at] = u'\uFFFD';
      EXPECT_EQ(textOf(utf8, store), CompactText(expected));
    }
  }
}

// This direction does not replace what it cannot encode: a lone high surrogate, a lone low one, or
// a pair in reverse order makes the whole result `nullopt`. A caller has to handle that case, as
// no partial text comes back.
TEST(Utf16ToUtf8, EncodesPairsAndRefusesUnpairedSurrogates) {
  EXPECT_EQ(toUtf8(u"p\u00E9\u65E5\U0001F600"), "p\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
  for (const std::u16string_view unpaired : {u"a\xD800",
                                             u"\xD800"
                                             u"a",
                                             u"a\xDC00", u"\xDC00\xD800"}) {
    EXPECT_EQ(toUtf8(unpaired), std::nullopt);
  }
}

// The rule works on bytes and does not ask for valid UTF-8: `80 FF` is accepted. A percent sign is
// an ordinary character too, so `p%41` stays as it is and is not taken as an escape.
TEST(QueueName, RefusesWhatCupsCannotName) {
  const std::string longest(127, 'x');
  for (const std::string_view name :
       {std::string_view("a"), std::string_view("a=b"), std::string_view("p%41"),
        std::string_view("\xE3\x83\x97"), std::string_view("a@b"), std::string_view(longest),
        std::string_view("a!b"), std::string_view("a~b"), std::string_view("\x80\xFF")}) {
    EXPECT_TRUE(isQueueName(name)) << name;
  }
  // One byte more than `longest`, so the two lists together fix the limit at 127 bytes.
  const std::string tooLong(128, 'x');
  // The last entry needs its explicit length of 3. Built from the pointer alone, the view would
  // end at the NUL and hold just `a`, which is a valid name.
  for (const std::string_view name :
       {std::string_view(""), std::string_view(tooLong), std::string_view("a/b"),
        std::string_view("a?b"), std::string_view("a#b"), std::string_view("a b"),
        std::string_view("a\tb"), std::string_view("a\x01"), std::string_view("a\x7F"),
        std::string_view("a\\b"), std::string_view("a'b"), std::string_view("a\"b"),
        std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(isQueueName(name)) << name;
  }
  // 42 three-byte characters and one more byte: the limit counts bytes, not characters.
  EXPECT_TRUE(queueName(std::u16string(42, u'\u9577') + u"x"));
  // 43 characters of three bytes make 129 bytes, over the limit of 127, though 43 units would be
  // well within it. The name above has 42 * 3 + 1 = 127 bytes and just fits.
  EXPECT_FALSE(queueName(std::u16string(43, u'\u9577')));
  // An unpaired surrogate has no UTF-8 form, so there is no name to check and the result is empty.
  EXPECT_FALSE(queueName(u"a\xD800"));
}

// The state and the reasons add up to one set of bits. A stopped printer is in error unless
// `paused` is among its reasons, and `paused` sets its bit in the idle state as well.
// `moving-to-paused` does not count as paused.
TEST(StatusOf, PausedOnlyByThePausedReasonAndDeviceReasonsWithAnySeverity) {
  struct Case {
    ipp_pstate_t state;
    std::vector<std::string> reasons;
    DWORD status;
  };
  // A device reason matches as a whole keyword, with or without `-error`, `-warning` or `-report`
  // at its end. So `media-empty-error` on a stopped printer gives the error bit and the paper-out
  // bit, while `media-empty-soon`, a bare `-error` and `toner-lowest` set nothing, although each
  // resembles a known reason.
  const Case cases[] = {
      {IPP_PSTATE_IDLE, {"none"}, 0},
      {IPP_PSTATE_STOPPED, {"paused"}, PRINTER_STATUS_PAUSED},
      {IPP_PSTATE_STOPPED, {"none"}, PRINTER_STATUS_ERROR},
      {IPP_PSTATE_STOPPED, {"media-empty-error"}, PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_OUT},
      {IPP_PSTATE_IDLE, {"paused"}, PRINTER_STATUS_PAUSED},
      {IPP_PSTATE_PROCESSING, {"moving-to-paused"}, PRINTER_STATUS_PRINTING},
      {IPP_PSTATE_PROCESSING,
       {"media-jam-warning"},
       PRINTER_STATUS_PRINTING | PRINTER_STATUS_PAPER_JAM},
      {IPP_PSTATE_IDLE, {"media-empty"}, PRINTER_STATUS_PAPER_OUT},
      {IPP_PSTATE_IDLE, {"offline-report"}, PRINTER_STATUS_OFFLINE},
      {IPP_PSTATE_IDLE, {"door-open-warning"}, PRINTER_STATUS_DOOR_OPEN},
      {IPP_PSTATE_IDLE, {"cover-open-error"}, PRINTER_STATUS_DOOR_OPEN},
      {IPP_PSTATE_IDLE, {"toner-low-report"}, PRINTER_STATUS_TONER_LOW},
      {IPP_PSTATE_IDLE, {"toner-empty-error"}, PRINTER_STATUS_NO_TONER},
      {IPP_PSTATE_IDLE, {"output-area-full-warning"}, PRINTER_STATUS_OUTPUT_BIN_FULL},
      {IPP_PSTATE_IDLE, {"media-empty-soon", "-error", "toner-lowest"}, 0},
      {IPP_PSTATE_STOPPED,
       {"paused", "offline-report", "toner-low-warning"},
       PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_TONER_LOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reasons));
    EXPECT_EQ(statusOf(c.state, c.reasons), c.status);
  }
}

TEST(ErrorFor, ServerAnswersToErrorCodes) {
  struct Case {
    ipp_status_t status;
    DWORD error;
  };
  // Four different refusals, a cancelled authentication among them, fold into
  // `ERROR_ACCESS_DENIED`, so a caller cannot tell them apart by the code. Bad requests and
  // internal errors, which have no closer match, become `ERROR_GEN_FAILURE`.
  const Case cases[] = {
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
      {IPP_STATUS_ERROR_NOT_FOUND, ERROR_INVALID_PRINTER_NAME},
      {IPP_STATUS_ERROR_FORBIDDEN, ERROR_ACCESS_DENIED},
      {IPP_STATUS_ERROR_NOT_AUTHENTICATED, ERROR_ACCESS_DENIED},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, ERROR_ACCESS_DENIED},
      {IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, ERROR_ACCESS_DENIED},
      {IPP_STATUS_ERROR_BAD_REQUEST, ERROR_GEN_FAILURE},
      {IPP_STATUS_ERROR_INTERNAL, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ippErrorString(c.status));
    EXPECT_EQ(errorFor(c.status), c.error);
  }
}

// Lets a `unique_ptr` own a libcups message, so that it is freed also when a failed `ASSERT`
// leaves a test early.
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// Serialises the message into memory through libcups's own writer. The caller keeps ownership of
// `response`, and the returned bytes do not depend on it.
std::string encoded(ipp_t* response) {
  std::string bytes;
  // The lambda captures nothing, because only then does it convert to the plain function pointer
  // libcups takes. The target string travels through the context pointer instead. Returning the
  // full size reports that nothing is left to write.
  const auto append = [](void* to, ipp_uchar_t* data, size_t size) -> ssize_t {
    static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  };
  // `ippWriteIO` continues from the state stored in the message. Starting from idle makes it write
  // the header and all attributes, even for a message that has been written before.
  ippSetState(response, IPP_STATE_IDLE);
  // The call is in blocking mode, so one call writes everything and ends in the data state.
  // `EXPECT` is used because `ASSERT` returns void and does not compile in a function with a
  // result.
  EXPECT_EQ(ippWriteIO(&bytes, append, 1, nullptr, response), IPP_STATE_DATA);
  return bytes;
}

// IPP message bytes written field by field.
struct IppMessage {
  // The fixed header that comes before the first group. Its length is passed explicitly, as it
  // contains NUL bytes and a string built from the pointer alone would hold only one byte.
  std::string bytes = std::string("\x02\x00\x00\x00\x00\x00\x00\x01", 8);

  // Writes a bare delimiter byte with no name or length. The same call therefore also writes the
  // tag that ends the message.
  IppMessage& group(std::uint8_t tag) {
    bytes.push_back(static_cast<char>(tag));
    return *this;
  }
  // Lays out one value as its tag, then the name and the value, each after a two-byte length.
  // `printer-name` with value `a` takes 1 + 2 + 12 + 2 + 1 = 18 bytes. An empty name is valid and
  // adds a further value to the attribute before it.
  IppMessage& value(std::uint8_t tag, std::string_view name, std::string_view value) {
    bytes.push_back(static_cast<char>(tag));
    for (const std::string_view part : {name, value}) {
      // High byte first, as IPP orders its integers: a size of 300 is written as `01 2C`. Only
      // sizes up to 65535 fit, because higher bits are dropped.
      bytes.push_back(static_cast<char>(part.size() >> 8));
      bytes.push_back(static_cast<char>(part.size() & 0xFF));
      bytes.append(part);
    }
    return *this;
  }
};

// The message read by the layer's own reader in blocks of `block` bytes.
std::vector<PrinterDescription> read(const std::string& bytes, std::size_t block) {
  QueueListing listing;
  ipp::ResponseReader reader(listing,
                             {.bytes = 1 << 20, .values = 1000, .printers = 100, .depth = 4});
  // `substr` shortens the last block to what is left. With `npos` as the block the first feed
  // takes everything, and `at` then jumps past the end, so the loop runs once. A block of 0 would
  // never advance.
  for (std::size_t at = 0; at < bytes.size(); at += block)
    EXPECT_TRUE(reader.feed(std::string_view(bytes).substr(at, block)));
  EXPECT_TRUE(reader.complete());
  // `queues()` gives access to the listing's own vector, so the move takes its contents instead of
  // copying each description. That is fine here since the listing is not used again.
  return std::move(listing.queues());
}

// The message as libcups encodes it, read back whole.
std::vector<PrinterDescription> describeQueues(ipp_t* response) {
  return read(encoded(response), std::string::npos);
}

// A response with two printers: a remote fax queue that is printing, and a shared, temporary
// default queue whose texts are not valid UTF-8.
std::unique_ptr<ipp_t, IppDelete> twoPrinters() {
  std::unique_ptr<ipp_t, IppDelete> ipp(ippNew());
  ipp_t* r = ipp.get();
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
  ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "fax");
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type",
                CUPS_PRINTER_REMOTE | CUPS_PRINTER_FAX | CUPS_PRINTER_NOT_SHARED);
  ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-shared", 0);
  // Only the host is expected back, as the server name `\\print.example`; the scheme, port and
  // path do not appear in it.
  ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
               "ipp://print.example:8631/printers/fax");
  // The first sheet is the one that counts: `standard` becomes the separator file, while the
  // second printer's leading `none` means that there is no such file.
  const char* sheets[] = {"standard", "none"};
  ippAddStrings(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "job-sheets-default", 2, nullptr, sheets);
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "pages-per-minute", 12);
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "queued-job-count", 3);
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "job-priority-default", 80);
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_PROCESSING);
  // Ends the first printer's group. Without the separator, libcups would write the attributes that
  // follow into the same group, and the reader would see one printer with repeated names instead
  // of two.
  ippAddSeparator(r);
  ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "temp");
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_DEFAULT);
  ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-shared", 1);
  ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-temporary", 1);
  // The lone `E9` at the end is a cut sequence, so the comment is still delivered, with one U+FFFD
  // in its place. Bad text does not make the reader drop the printer.
  ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "caf\xE9");
  const char* none[] = {"none", "none"};
  ippAddStrings(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "job-sheets-default", 2, nullptr, none);
  return ipp;
}

TEST(DescribeQueues, EveryPrinterGroupInOrder) {
  const auto response = twoPrinters();
  const std::vector<PrinterDescription> queues = describeQueues(response.get());
  ASSERT_EQ(queues.size(), 2u);

  const PrinterDescription& fax = queues[0];
  EXPECT_EQ(fax.printerName, u"fax");
  EXPECT_EQ(fax.serverName, u"\\\\print.example");
  EXPECT_EQ(fax.shareName, std::nullopt);
  EXPECT_EQ(fax.sepFile, u"standard");
  EXPECT_EQ(fax.attributes, PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_FAX);
  EXPECT_EQ(fax.averagePPM, 12u);
  EXPECT_EQ(fax.cJobs, 3u);
  EXPECT_EQ(fax.priority, 80u);
  // `job-priority-default` is the single source of both priorities, hence 80 twice.
  EXPECT_EQ(fax.defaultPriority, 80u);
  EXPECT_EQ(fax.status, PRINTER_STATUS_PRINTING);
  // The commas stay even when the parts between them are missing; this printer was sent with no
  // model, info or location.
  EXPECT_EQ(fax.description, u"fax,,");

  const PrinterDescription& temp = queues[1];
  EXPECT_EQ(temp.printerName, u"temp");
  EXPECT_EQ(temp.serverName, std::nullopt);
  EXPECT_EQ(temp.shareName, u"temp");
  EXPECT_EQ(temp.sepFile, std::nullopt);
  EXPECT_EQ(temp.comment, u"caf\uFFFD");
  // Being local is derived from the absence of the remote flag, and being hidden from
  // `printer-is-temporary`.
  EXPECT_EQ(temp.attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED |
                                 PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_HIDDEN);
  // This printer was sent without a page rate or a state. Missing numbers read as 0 and a missing
  // state sets no status bit, whereas missing texts are `nullopt`.
  EXPECT_EQ(temp.averagePPM, 0u);
  EXPECT_EQ(temp.status, 0u);
}

TEST(DescribeQueues, BlocksOfAnySizeReadAlike) {
  // The temporary message lives until the end of this statement, which is long enough because
  // `encoded` copies what it writes.
  const std::string bytes = encoded(twoPrinters().get());
  const std::vector<PrinterDescription> whole = read(bytes, bytes.size());
  ASSERT_EQ(whole.size(), 2u);
  // With blocks of one byte, every length, name and value longer than a byte is split between
  // calls, so the reader has to carry its position from one `feed` to the next.
  for (const std::size_t block : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(read(bytes, block), whole);
  }
}

// Each limit counts what its name says: a response at a limit is read, one past it refused as
// beyond the limits, not as broken.
TEST(ResponseReader, EachLimitCountsWhatItsNameSays) {
  // Eleven values: two of the operation group, three of the first printer, and six of the
  // second, whose collection holds another (its members and their ends are values too).
  IppMessage message;
  message.group(0x01).value(0x47, "attributes-charset", "utf-8");
  message.value(0x48, "attributes-natural-language", "en");
  message.group(0x04).value(0x42, "printer-name", "a").value(0x41, "printer-info", "i");
  // The empty name makes this a second value of `printer-info`. It counts against the value limit
  // just like a named one.
  message.value(0x41, "", "further");
  message.group(0x04).value(0x42, "printer-name", "b").value(0x34, "media-col", "");
  // `4A` names a member of the open collection, `34` starts the collection that is its value, and
  // the two `37` close the inner and then the outer one. That gives a depth of 2 and, with
  // `printer-name` and the opening `media-col`, the six values of this printer.
  message.value(0x4A, "", "inner").value(0x34, "", "").value(0x37, "", "").value(0x37, "", "");
  message.group(0x03);
  const std::string bytes = message.bytes;
  // Each refused case below lowers exactly one of these four numbers by one, so a refusal can come
  // only from the limit the case names.
  const ipp::Limits exact{.bytes = bytes.size(), .values = 11, .printers = 2, .depth = 2};
  const struct {
    const char* what;
    ipp::Limits limits;
    bool read;
  } cases[] = {
      {"at every limit", exact, true},
      {"a byte past", {.bytes = bytes.size() - 1, .values = 11, .printers = 2, .depth = 2}, false},
      {"a value past", {.bytes = bytes.size(), .values = 10, .printers = 2, .depth = 2}, false},
      {"a printer past", {.bytes = bytes.size(), .values = 11, .printers = 1, .depth = 2}, false},
      {"a collection past",
       {.bytes = bytes.size(), .values = 11, .printers = 2, .depth = 1},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A limit can be crossed in the middle of a large block or between two small ones; both have
    // to give the same verdict.
    for (const std::size_t block : {std::size_t{1}, bytes.size()}) {
      QueueListing listing;
      ipp::ResponseReader reader(listing, c.limits);
      // Feeding goes on after a refusal, with the result of `feed` left aside. The checks below
      // thus also show that later bytes do not turn a refused response into a complete one or
      // change the reason.
      for (std::size_t at = 0; at < bytes.size(); at += block)
        reader.feed(std::string_view(bytes).substr(at, block));
      EXPECT_EQ(reader.complete(), c.read);
      EXPECT_EQ(reader.beyondLimits(), !c.read);
      if (c.read) {
        EXPECT_EQ(listing.queues().size(), 2u);
      }
    }
  }
  // Broken is not beyond: a value outside any group.
  QueueListing listing;
  ipp::ResponseReader reader(listing, exact);
  // A valid header, then one value with no group tag before it. The 7 counts the tag, two lengths
  // of two bytes, and the one-byte name and value; it has to be given because of the NULs. One
  // value in 15 bytes is well within `exact`, so the failure can only be due to the structure.
  EXPECT_FALSE(reader.feed(bytes.substr(0, 8) + std::string("\x41\x00\x01x\x00\x01y", 7)));
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.beyondLimits());
}

// Each printer read alike whatever order its attributes come in, among names the layer does not
// read: as the same printers read one per response, their attributes in one order.
TEST(DescribeQueues, PrintersReadAlikeInAnyOrderOfTheirAttributes) {
  using Attribute = std::pair<const char*, const char*>;
  // The order changes between neighbours, so what the reader learned from one printer is wrong for
  // the next. `printer-uuid` and `printex-name` are as long as `printer-name`, which means a match
  // by length alone, or by part of the name, would put the wrong value into the printer's name.
  const std::vector<std::vector<Attribute>> printers = {
      {{"printer-name", "a"}, {"printer-info", "info a"}, {"printer-location", "room a"}},
      {{"printer-location", "room b"},
       {"printer-uuid", "x"},
       {"printer-name", "b"},
       {"printer-info", "info b"}},
      {{"printer-name", "c"}, {"printer-info", "info c"}, {"printer-location", "room c"}},
      {{"printer-info", "info d"},
       {"printex-name", "z"},
       {"printer-name", "d"},
       {"printer-more-info", "y"}},
      {{"printer-name", "e"}, {"printer-location", "room e"}, {"printer-info", "info e"}},
  };
  const auto response = [](const std::vector<std::vector<Attribute>>& groups) {
    std::unique_ptr<ipp_t, IppDelete> ipp(ippNew());
    ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    for (const auto& group : groups) {
      // Compares addresses to find the first group, which works only because the loop binds
      // references to the elements and not copies.
      if (&group != &groups.front()) ippAddSeparator(ipp.get());
      for (const auto& [name, value] : group) {
        const bool info = std::string_view(name) == "printer-info" ||
                          std::string_view(name) == "printer-location";
        ippAddString(ipp.get(), IPP_TAG_PRINTER, info ? IPP_TAG_TEXT : IPP_TAG_NAME, name, nullptr,
                     value);
      }
    }
    return ipp;
  };
  const std::vector<PrinterDescription> together = describeQueues(response(printers).get());
  ASSERT_EQ(together.size(), printers.size());
  for (std::size_t i = 0; i < printers.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<Attribute> ordered = printers[i];
    // Dropping the unread names before the comparison turns it into a proof that they had no
    // effect on the printer.
    std::erase_if(ordered, [](const Attribute& a) {
      return std::string_view(a.first) == "printer-uuid" ||
             std::string_view(a.first) == "printex-name" ||
             std::string_view(a.first) == "printer-more-info";
    });
    // The names are wrapped in `string_view` because comparing the `const char*` values would
    // order them by address.
    std::sort(ordered.begin(), ordered.end(), [](const Attribute& a, const Attribute& b) {
      return std::string_view(a.first) < std::string_view(b.first);
    });
    const std::vector<PrinterDescription> alone = describeQueues(response({ordered}).get());
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(together[i], alone[0]);
    // Guards against both readings being wrong in the same way: for index 3 the comment must be
    // `info d`.
    EXPECT_EQ(*together[i].comment, u"info " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  }
}

// The attributes are guessed from the order the printer before came in: a name that differs from
// the guess anywhere, or in its length, is not read, as if the attribute were absent.
TEST(DescribeQueues, ANameThatDiffersFromTheGuessIsNotRead) {
  using Add = void (*)(ipp_t*, const char*);
  // The order must be that of `everyAttribute()`, which the loop below checks entry by entry. Each
  // value must also differ from what a missing attribute gives, or leaving it out would not show.
  const std::vector<std::pair<std::string, Add>> attributes = {
      {"printer-name",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, n, nullptr, "q");
       }},
      {"printer-type",
       [](ipp_t* r, const char* n) {
         ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, n, CUPS_PRINTER_REMOTE | CUPS_PRINTER_FAX);
       }},
      {"printer-is-shared",
       [](ipp_t* r, const char* n) { ippAddBoolean(r, IPP_TAG_PRINTER, n, 1); }},
      {"printer-is-temporary",
       [](ipp_t* r, const char* n) { ippAddBoolean(r, IPP_TAG_PRINTER, n, 1); }},
      {"device-uri",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, n, nullptr, "ipp://host/printers/q");
       }},
      {"printer-make-and-model",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, n, nullptr, "m");
       }},
      {"printer-info",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, n, nullptr, "i");
       }},
      {"printer-location",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, n, nullptr, "l");
       }},
      {"job-sheets-default",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, n, nullptr, "standard");
       }},
      {"job-priority-default",
       [](ipp_t* r, const char* n) { ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, n, 80); }},
      {"queued-job-count",
       [](ipp_t* r, const char* n) {
         // Four different bytes, so that a mistake in the byte order or a lost byte changes the
         // number.
         ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, n, 0x01020304);
       }},
      {"pages-per-minute",
       [](ipp_t* r, const char* n) { ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, n, 12); }},
      {"printer-state",
       [](ipp_t* r, const char* n) {
         ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, n, IPP_PSTATE_PROCESSING);
       }},
      {"printer-state-reasons",
       [](ipp_t* r, const char* n) {
         ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, n, nullptr, "paused");
       }},
  };
  const std::vector<const char*> every = everyAttribute();
  // Makes `every[i]` valid in the loop below, and fails when the layer starts to read an attribute
  // that has no entry here.
  ASSERT_EQ(every.size(), attributes.size());
  // A printer with every attribute, then one whose attribute `changed` is named `name`.
  const auto listing = [&](std::size_t changed, const std::string& name) {
    std::unique_ptr<ipp_t, IppDelete> ipp(ippNew());
    ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    for (const int printer : {0, 1}) {
      if (printer == 1) ippAddSeparator(ipp.get());
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        const auto& [known, add] = attributes[i];
        if (printer == 0 || i != changed) {
          add(ipp.get(), known.c_str());
        } else if (!name.empty()) {
          add(ipp.get(), name.c_str());
        }
      }
    }
    return describeQueues(ipp.get());
  };
  // Renaming an attribute to its own name changes nothing, so this is the listing with two equal
  // printers.
  const std::vector<PrinterDescription> whole = listing(0, "printer-name");
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1], whole[0]);
  EXPECT_EQ(whole[0].cJobs, 0x01020304u);
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const std::string& known = attributes[i].first;
    SCOPED_TRACE(known);
    EXPECT_EQ(every[i], known);
    const std::vector<PrinterDescription> absent = listing(i, "");
    ASSERT_FALSE(absent.empty());
    EXPECT_NE(absent, whole);  // the attribute shows
    // One name that has the right start but is too long, and one that ends too early. The loop
    // adds a name for each position, so `printer-name` is tried in 2 + 12 = 14 forms.
    std::vector<std::string> others = {known + "s", known.substr(0, known.size() - 1)};
    for (std::size_t at = 0; at < known.size(); ++at) {
      others.push_back(known);
      // Flipping the lowest bit always gives another character while the length stays the same:
      // `p` becomes `q`, and `-` becomes a comma.
      others.back()[at] ^= 1;
    }
    for (const std::string& other : others) {
      SCOPED_TRACE(other);
      EXPECT_EQ(listing(i, other), absent);
    }
  }
}

// The attributes a level asks for: what its record shows is made of them, and the selection of
// an enumeration reads printer-type and printer-is-shared.
TEST(AttributesFor, EachLevelAsksForWhatItShows) {
  const std::vector<std::string> level4 = {"printer-name", "printer-type", "printer-is-shared",
                                           "printer-is-temporary", "device-uri"};
  // The names are compared in order, not as a set. An empty list belongs to a level for which no
  // attribute is requested.
  const struct {
    DWORD level;
    std::vector<std::string> names;
  } cases[] = {
      {1,
       {"printer-name", "printer-type", "printer-is-shared", "printer-make-and-model",
        "printer-info", "printer-location"}},
      {2,
       {"printer-name", "printer-type", "printer-is-shared", "printer-is-temporary", "device-uri",
        "printer-make-and-model", "printer-info", "printer-location", "job-sheets-default",
        "job-priority-default", "queued-job-count", "pages-per-minute", "printer-state",
        "printer-state-reasons"}},
      {3, {}},
      {4, level4},
      {5, level4},
      {6, {"printer-name", "printer-state", "printer-state-reasons"}},
      {7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::vector<const char*> asked = attributesFor(c.level);
    // Converted to strings first, since vectors of `const char*` would be compared by address.
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.end()), c.names);
  }
  const std::vector<const char*> every = everyAttribute();
  const std::vector<const char*> level2 = attributesFor(2);
  EXPECT_EQ(std::vector<std::string>(every.begin(), every.end()),
            std::vector<std::string>(level2.begin(), level2.end()));
}

// A listing for one level keeps the texts that the level's record shows, and every number.
TEST(DescribeQueues, AListingForALevelKeepsTheTextsItShows) {
  const std::string bytes = encoded(twoPrinters().get());
  const std::vector<PrinterDescription> whole = read(bytes, bytes.size());
  using D = PrinterDescription;
  // Every text of a description that a level may leave out has to be listed here; one that is
  // missing would stay in `expected` and fail the comparison.
  const std::vector<CompactText D::*> texts = {&D::serverName, &D::printerName, &D::shareName,
                                               &D::portName,   &D::driverName,  &D::comment,
                                               &D::location,   &D::sepFile,     &D::printProcessor,
                                               &D::datatype,   &D::parameters,  &D::description};
  const struct {
    DWORD level;
    std::vector<CompactText D::*> kept;
  } cases[] = {
      {1, {&D::printerName, &D::comment, &D::description}},
      {2,
       {&D::serverName, &D::printerName, &D::shareName, &D::portName, &D::driverName, &D::comment,
        &D::location, &D::sepFile, &D::printProcessor, &D::datatype, &D::parameters}},
      {4, {&D::printerName, &D::serverName}},
      {5, {&D::printerName, &D::portName}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    QueueListing listing(c.level);
    ipp::ResponseReader reader(listing,
                               {.bytes = 1 << 20, .values = 1000, .printers = 100, .depth = 4});
    ASSERT_TRUE(reader.feed(bytes));
    const std::vector<PrinterDescription>& queues = listing.queues();
    ASSERT_EQ(queues.size(), whole.size());
    for (std::size_t i = 0; i < queues.size(); ++i) {
      // Starts from the full description and clears only the texts this level does not keep. The
      // numbers stay, so the comparison demands them at every level.
      PrinterDescription expected = whole[i];
      for (CompactText D::*text : texts) {
        if (std::find(c.kept.begin(), c.kept.end(), text) == c.kept.end()) (expected.*text).reset();
      }
      // Level 1 alone makes the description.
      if (c.level != 1) {
        EXPECT_EQ(queues[i].description, std::nullopt);
      }
      EXPECT_EQ(queues[i], expected);
    }
  }
}

// A listing given a selection keeps the printers it selects, as the front would, and the others
// cost nothing past their group.
TEST(DescribeQueues, AListingWithASelectionKeepsTheSelectedPrinters) {
  const std::string bytes = encoded(twoPrinters().get());
  const std::vector<PrinterDescription> whole = read(bytes, bytes.size());
  ASSERT_EQ(whole.size(), 2u);
  const struct {
    DWORD flags;
    std::vector<std::u16string> names;
  } cases[] = {
      {PRINTER_ENUM_LOCAL, {u"temp"}},
      {PRINTER_ENUM_CONNECTIONS, {u"fax"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, {u"fax", u"temp"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, {u"temp"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT, {u"temp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const Answer<Selection> selection = selectionFor(c.flags, {}, 2, providerRules());
    ASSERT_TRUE(selection.ok());
    QueueListing listing(2, selection.value());
    ipp::ResponseReader reader(listing,
                               {.bytes = 1 << 20, .values = 1000, .printers = 100, .depth = 4});
    ASSERT_TRUE(reader.feed(bytes));
    std::vector<std::u16string> names;
    for (const PrinterDescription& p : listing.queues()) {
      names.emplace_back(*p.printerName);
      // Ties the listing's own filter to `selects`, so the two cannot come to different decisions
      // about a printer that is kept.
      EXPECT_TRUE(selects(selection.value(), p));
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST(Selection, SharedMeansLocalAndShared) {
  PrinterDescription remoteShared;
  remoteShared.attributes = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED;
  PrinterDescription localShared;
  localShared.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
  PrinterDescription local;
  local.attributes = PRINTER_ATTRIBUTE_LOCAL;
  // Both flags have to hold at once. A shared printer on the network and a local one that is not
  // shared each meet only half of the condition and are left out.
  const Answer<Selection> shared =
      selectionFor(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, {}, 4, providerRules());
  ASSERT_TRUE(shared.ok());
  EXPECT_TRUE(selects(shared.value(), localShared));
  EXPECT_FALSE(selects(shared.value(), remoteShared));
  EXPECT_FALSE(selects(shared.value(), local));
}

}  // namespace
}  // namespace winspool::cups
