#include "frame/ToolMain.h"

#include "platform/winspool/cups/CupsSpooler.h"

#include <QAccessible>
#include <QApplication>

#include <cstdio>
#include <cstdlib>

// A sanitizer build checks for leaks before the process ends (LeakSanitizer's own check runs
// at exit, which the process skips).
#if defined(__SANITIZE_ADDRESS__)
#define PRINTER_TOOLS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRINTER_TOOLS_LEAK_CHECK 1
#endif
#endif
#ifdef PRINTER_TOOLS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace frame {

int runTool(int argc, char** argv, const std::function<void(vcl::TApplication&)>& createMainForm) {
  {
    const std::unique_ptr<QApplication> platform = vcl::StartPlatform(argc > 0 ? argv[0] : nullptr);
    if (platform == nullptr) return 1;
    // Qt's accessibility bridge connects to the session bus from a thread of its own, which it
    // would otherwise start while the window is built: a thread started or a library loaded
    // while libcups is opened waits for the open to end (the dynamic loader's lock).
    QAccessible::isActive();
    winspool::installSystemSpooler();
    // While the window is built and first painted, so that the first click finds libcups open.
    winspool::openSpoolerLibrary();
    vcl::TApplication application;
    // The program's file name is its desktop entry's name: compositors match windows to entries
    // by it.
    QGuiApplication::setDesktopFileName(application.Title());
    application.Initialize();
    application.MainFormOnTaskBar = true;
    createMainForm(application);
    application.Run();
  }
  // The forms, the application object and Qt are finalised. What is left are the libraries' own
  // finalisers (libcups and the thirty libraries it loads, Qt's static data), which only free
  // what the end of the process frees, and which would tear down libcups's and its TLS library's
  // state under a worker that a close left behind (in a name lookup, or in a command's grace):
  // the process ends without them.
#ifdef PRINTER_TOOLS_LEAK_CHECK
  __lsan_do_leak_check();
#endif
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace frame
