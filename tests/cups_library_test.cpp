// libcups is opened with every function the backend calls, or not at all.
#include "platform/winspool/cups/Library.h"

#include <gtest/gtest.h>

namespace {

using winspool::cups::Library;

TEST(LibraryTest, SystemLibraryGivesTheFunctionsThatTheProgramLinks) {
  const std::optional<Library> cups = Library::open("libcups.so.2");
  ASSERT_TRUE(cups.has_value());
  EXPECT_EQ(cups->httpPost, &::httpPost);
  EXPECT_EQ(cups->httpConnect2, &::httpConnect2);
  EXPECT_EQ(winspool::cups::library()->httpRead2, &::httpRead2);
}

TEST(LibraryTest, MissingLibraryOrFunctionsOpenNothing) {
  EXPECT_FALSE(Library::open("libcups-absent.so.2").has_value());
  EXPECT_FALSE(Library::open("libm.so.6").has_value());  // opens, but has none of them
}

}  // namespace
