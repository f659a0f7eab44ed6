// A bare Qt Widgets window of a tool's size, the peer of a tool's start and memory. With --label
// it also draws one Japanese caption in the tools' font, which costs the font database and a CJK
// face that a window without text never loads. Like a tool it runs until it is closed; bench/
// compare ends it after its first paint with the same preloaded probe as the tools.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Form1"));
  window.resize(334, 449);
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic")});
    QFont face(QStringLiteral("ＭＳ Ｐゴシック"));
    face.setPixelSize(12);
    window.setFont(face);
    new QLabel(QStringLiteral("プリンタのリスト"), &window);
  }
  window.show();
  return QApplication::exec();
}
