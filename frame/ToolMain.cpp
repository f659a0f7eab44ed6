#include "frame/ToolMain.h"

#include "platform/winspool/cups/CupsSpooler.h"

#include <QApplication>

namespace frame {

int runTool(int argc, char** argv, const std::function<void(vcl::TApplication&)>& createMainForm) {
  QApplication platform(argc, argv);
  winspool::installSystemSpooler();
  vcl::TApplication application;
  application.Initialize();
  application.MainFormOnTaskBar = true;
  createMainForm(application);
  application.Run();
  return 0;
}

}  // namespace frame
