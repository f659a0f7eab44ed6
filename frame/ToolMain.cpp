#include "frame/ToolMain.h"

#include "platform/winspool/cups/CupsSpooler.h"

#include <QAccessible>
#include <QApplication>

namespace frame {

int runTool(int argc, char** argv, const std::function<void(vcl::TApplication&)>& createMainForm) {
  const std::unique_ptr<QApplication> platform = vcl::StartPlatform(argc > 0 ? argv[0] : nullptr);
  if (platform == nullptr) return 1;
  // Qt's accessibility bridge connects to the session bus from a thread of its own, which it
  // would otherwise start while the window is built: a thread started or a library loaded while
  // libcups is opened waits for the open to end (the dynamic loader's lock).
  QAccessible::isActive();
  winspool::installSystemSpooler();
  // While the window is built and first painted, so that the first click finds libcups open.
  winspool::openSpoolerLibrary();
  vcl::TApplication application;
  // The program's file name is its desktop entry's name: compositors match windows to entries by
  // it.
  QGuiApplication::setDesktopFileName(application.Title());
  application.Initialize();
  application.MainFormOnTaskBar = true;
  createMainForm(application);
  application.Run();
  return 0;
}

}  // namespace frame
