# add_tool_test(NAME SOURCES... [PREFIX prefix] [LIBS libs...] [LABELS labels...]): a GoogleTest
# program with the shared test main (Qt on the offscreen platform, the application object),
# registered with CTest, its test names starting with the prefix.
include(GoogleTest)

function(add_tool_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBS})
  # A prefix only when one is given: CMake 3.31 warns of an empty one (policy CMP0174).
  set(prefix)
  if(ARG_PREFIX)
    set(prefix TEST_PREFIX "${ARG_PREFIX}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${prefix}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()
