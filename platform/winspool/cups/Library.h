// libcups, opened when the first request needs it: a tool that has not asked the spooler
// anything yet has neither loaded nor relocated the library and the dozen libraries it needs.
#pragma once

#include <cups/cups.h>

#include <optional>

namespace winspool::cups {

// The functions of libcups that the backend calls.
#define WINSPOOL_CUPS_FUNCTIONS(X)                                                                \
  X(cupsDoRequest) X(cupsEncryption) X(cupsLastError) X(cupsSendRequest) X(cupsServer)            \
  X(cupsSetPasswordCB2) X(cupsSetServer) X(cupsUser)                                              \
  X(httpAssembleURIf) X(httpClose) X(httpConnect2) X(httpError) X(httpFlush) X(httpGetReady)     \
  X(httpPeek) X(httpRead2) X(httpSeparateURI) X(httpSetTimeout) X(httpUpdate)                     \
  X(ippAddString) X(ippAddStrings) X(ippDelete) X(ippFirstAttribute) X(ippGetBoolean)             \
  X(ippGetCount) X(ippGetGroupTag) X(ippGetInteger) X(ippGetName) X(ippGetStatusCode)            \
  X(ippGetString) X(ippLength) X(ippNew) X(ippNewRequest) X(ippNextAttribute) X(ippPort)         \
  X(ippReadIO)

struct Library {
#define WINSPOOL_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  WINSPOOL_CUPS_FUNCTIONS(WINSPOOL_CUPS_POINTER)
#undef WINSPOOL_CUPS_POINTER

  // Opens the shared library `file` and looks up every function; nullopt if one is missing.
  static std::optional<Library> open(const char* file);
};

// The system's libcups, opened by the first call; null if it cannot be opened.
const Library* library();

// The system's libcups if the process has loaded it already, else null.
const Library* loadedLibrary();

// The opened libcups, for code that holds a value that only libcups can have made.
const Library& lib();

}  // namespace winspool::cups
