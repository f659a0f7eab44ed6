// libcups, opened when the first request needs it: a tool that has not asked the spooler
// anything yet has neither loaded nor relocated the library and the dozen libraries it needs.
#pragma once

#include <cups/cups.h>

#include <optional>

namespace winspool::cups {

// The functions of libcups that the backend calls.
// clang-format off
#define WINSPOOL_CUPS_FUNCTIONS(X)                                                       \
  X(cupsDoAuthentication) X(cupsEncryption) X(cupsServer) X(cupsSetEncryption)           \
  X(cupsSetPasswordCB2) X(cupsSetServer) X(cupsSetUser) X(cupsUser)                                     \
  X(httpAssembleURIf) X(httpClearFields) X(httpClose) X(httpConnect2) X(httpEncryption)  \
  X(httpGetAddress) X(httpGetAuthString) X(httpGetFd) X(httpGetField) X(httpGetLength2) X(httpIsEncrypted) X(httpPost) X(httpRead2) X(httpReconnect2)           \
  X(httpSetField) X(httpSetLength) X(httpSetTimeout) X(httpUpdate) X(httpWait) X(httpWrite2) \
  X(ippPort)
// clang-format on

// How the library's own calls are bound to the functions they call.
enum class Binding {
  Lazy,  // each as it is first made: the quickest open, for one that a request waits for
  // All at the open: for the open at start on a thread of its own (openSpoolerLibrary), before
  // any request, so that the requests then bind nothing.
  Now,
};

struct Library {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a declaration
#define WINSPOOL_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  WINSPOOL_CUPS_FUNCTIONS(WINSPOOL_CUPS_POINTER)
#undef WINSPOOL_CUPS_POINTER

  // Opens the shared library `file` and looks up every function; nullopt if one is missing.
  static std::optional<Library> open(const char* file, Binding binding = Binding::Lazy);
};

// The system's libcups, opened by the first call with its binding; null if it cannot be opened.
const Library* library(Binding binding = Binding::Lazy);

// The system's libcups if the process has loaded it already, else null.
const Library* loadedLibrary();

}  // namespace winspool::cups
