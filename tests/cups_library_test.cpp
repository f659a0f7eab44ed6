// libcups is opened with every function the backend calls, or not at all.
#include "platform/winspool/cups/Library.h"

#include <gtest/gtest.h>

namespace {

using winspool::cups::Library;

using winspool::cups::Binding;

TEST(LibraryTest, SystemLibraryGivesTheFunctionsThatTheProgramLinks) {
  for (const Binding binding : {Binding::Lazy, Binding::Now}) {
    const std::optional<Library> cups = Library::open("libcups.so.2", binding);
    ASSERT_TRUE(cups.has_value());
    EXPECT_EQ(cups->httpPost, &::httpPost);
    EXPECT_EQ(cups->httpConnect2, &::httpConnect2);
    EXPECT_STREQ(cups->cupsUser(), ::cupsUser());
  }
  EXPECT_EQ(winspool::cups::library()->httpRead2, &::httpRead2);
}

TEST(LibraryTest, MissingLibraryOrFunctionsOpenNothing) {
  for (const Binding binding : {Binding::Lazy, Binding::Now}) {
    EXPECT_FALSE(Library::open("libcups-absent.so.2", binding).has_value());
    // Opens, but has none of them.
    EXPECT_FALSE(Library::open("libm.so.6", binding).has_value());
  }
}

}  // namespace
