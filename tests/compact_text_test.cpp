// Texts made in a store read like texts of their own, outlive the store, and are let go in any
// order; the sanitizer build sees a chunk freed too early or never.
#include "platform/winspool/CompactText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using winspool::CompactText;
using winspool::TextStore;

CompactText made(TextStore& store, std::u16string_view text) {
  char16_t* units = nullptr;
  CompactText made = store.make(text.size(), units);
  text.copy(units, text.size());
  return made;
}

TEST(TextStore, TextsReadAsTheirOwnCopiesDo) {
  const std::u16string longest(4096, u'x'), longer(4097, u'y');
  const struct {
    const char* what;
    std::u16string text;
    bool stored;
  } cases[] = {
      {"empty", u"", true},
      {"a name", u"bench000001", true},
      {"beyond ASCII", u"caf\u00E9 \u65E5\U0001F600", true},
      {"the longest in a chunk", longest, true},
      {"longer: an allocation of its own", longer, false},
  };
  TextStore store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CompactText text = made(store, c.text);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.stored(), c.stored);
    EXPECT_EQ(*text, c.text);
    EXPECT_EQ(text, CompactText(c.text));
    EXPECT_EQ((*text).data()[c.text.size()], u'\0') << "no terminator";
  }
}

TEST(TextStore, TextsOutliveTheStoreAndGoInAnyOrder) {
  std::vector<CompactText> texts;
  std::vector<std::u16string> expected;
  {
    TextStore store;
    // Far more than one chunk holds.
    for (int i = 0; i < 20000; ++i) {
      expected.push_back(u"queue " + std::u16string(static_cast<std::size_t>(i % 37), u'q'));
      texts.push_back(made(store, expected.back()));
    }
  }
  // Every other one goes, then the rest read on, copied, moved and reset.
  for (std::size_t i = 0; i < texts.size(); i += 2) texts[i].reset();
  for (std::size_t i = 1; i < texts.size(); i += 2) ASSERT_EQ(*texts[i], expected[i]);
  const CompactText copy = texts[1];
  EXPECT_FALSE(copy.stored()) << "a copy is its own";
  CompactText moved = std::move(texts[3]);
  EXPECT_TRUE(moved.stored());
  EXPECT_FALSE(texts[3]);
  texts.clear();
  EXPECT_EQ(*copy, expected[1]);
  EXPECT_EQ(*moved, expected[3]);
}

TEST(TextStore, AFinishedStoreStartsAnotherChunk) {
  TextStore store;
  CompactText first = made(store, u"first");
  store.finish();
  first.reset();  // the last text of its chunk, which goes with it
  const CompactText second = made(store, u"second");
  store.finish();
  EXPECT_EQ(*second, u"second");
}

}  // namespace
