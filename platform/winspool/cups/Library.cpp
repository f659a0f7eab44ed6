/*
 * Opens libcups at run time and fills a table of function pointers from the
 * WINSPOOL_CUPS_FUNCTIONS list. library() does this once and shares the result, while
 * loadedLibrary() goes on to it only when the process already holds the library.
 */
#include "platform/winspool/cups/Library.h"

#include <dlfcn.h>

namespace winspool::cups {
namespace {

constexpr const char* kSystemLibrary = "libcups.so.2";

}  // namespace

std::optional<Library> Library::open(const char* file, Binding binding) {
  // Never closed: the functions stay in use until the process ends.
  void* handle = dlopen(file, (binding == Binding::Now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  Library functions;
  // One missing function rejects the whole table, so callers need not test single pointers.
  bool complete = true;
#define WINSPOOL_CUPS_LOOK_UP(name)                                           \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && functions.name != nullptr;
  WINSPOOL_CUPS_FUNCTIONS(WINSPOOL_CUPS_LOOK_UP)
#undef WINSPOOL_CUPS_LOOK_UP
  if (!complete) return std::nullopt;
  return functions;
}

const Library* library(Binding binding) {
  // A failed open is kept as well: later calls answer null without trying again.
  static const std::optional<Library> system = Library::open(kSystemLibrary, binding);
  return system ? &*system : nullptr;
}

const Library* loadedLibrary() {
  void* loaded = dlopen(kSystemLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (loaded == nullptr) return nullptr;
  dlclose(loaded);  // drops the reference that the query took
  return library();
}

}  // namespace winspool::cups
