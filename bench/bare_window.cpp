// A bare Qt Widgets window of a tool's size that ends once it is painted: what a tool's start
// and memory are measured against.
#include "bench/FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Form1"));
  window.resize(334, 449);
  new bench::QuitAfterFirstPaint(&window);
  window.show();
  return QApplication::exec();
}
