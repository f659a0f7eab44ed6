#include "platform/vcl/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace vcl {

namespace {

// The program's icon: its images, one per size, each named after its size ("16.png"), are
// read the first time the icon is drawn, which a window on some platforms never asks for.
// They are given as they are at every scale factor: the window's icon goes to the window system
// at its own sizes (X11's property lists them in device pixels), and a screen's factor would
// only stand a scaled copy in for each.
class MainIconEngine final : public QIconEngine {
 public:
  MainIconEngine() {
    for (const QFileInfo& image : QDir(kFolder).entryInfoList(QDir::Files)) {
      const int side = image.completeBaseName().toInt();
      sizes_.append(QSize(side, side));
    }
  }

  QIconEngine* clone() const override { return new MainIconEngine(*this); }
  QString key() const override { return QStringLiteral("MainIconEngine"); }
  bool isNull() override { return sizes_.isEmpty(); }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return mode == QIcon::Normal && state == QIcon::Off ? sizes_
                                                        : icon().availableSizes(mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Asked for in device pixels.
    return pixmap(scale > 0 ? (QSizeF(size) / scale).toSize() : size, mode, state);
#else
    (void)scale;
    return pixmap(size, mode, state);
#endif
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

 private:
  static constexpr QLatin1StringView kFolder{":/MAINICON"};

  // The icon with its images read, as Qt's own engine holds them. Read as the PNG images they
  // are: a reader left to find the format loads every image format plugin first to ask it. Kept
  // with straight alpha, as read: X11's window property takes them so, and pixmaps converted to
  // premultiplied alpha were converted back for it, twice per window.
  const QIcon& icon() {
    if (read_.isNull()) {
      for (const QFileInfo& image : QDir(kFolder).entryInfoList(QDir::Files)) {
        QImageReader reader(image.filePath(), "png");
        reader.setAutoDetectImageFormat(false);
        read_.addPixmap(QPixmap::fromImage(reader.read(), Qt::NoFormatConversion));
      }
    }
    return read_;
  }

  QList<QSize> sizes_;
  QIcon read_;
};

}  // namespace

QIcon mainIcon() { return QIcon(new MainIconEngine); }

}  // namespace vcl
