// The resources a tool program carries: its application manifest and its MAINICON icon, which
// becomes the icon of its windows. TOOL_NAME names the program whose resources are linked in.
#include "platform/vcl/Forms.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>

namespace {

using Attributes = std::map<QString, QString>;

// The attributes of every element of the manifest by the element's path, e.g.
// "assembly/dependency/dependentAssembly/assemblyIdentity"; fails the test when the XML is
// not well-formed or an element path occurs twice.
std::map<QString, Attributes> readManifest() {
  QFile file(QStringLiteral(":/manifest.xml"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no manifest resource";
  QXmlStreamReader xml(&file);
  std::map<QString, Attributes> elements;
  QStringList path;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        path.append(xml.name().toString());
        Attributes attributes;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
          attributes[attribute.name().toString()] = attribute.value().toString();
        EXPECT_TRUE(elements.emplace(path.join(u'/'), attributes).second)
            << path.join(u'/').toStdString();
        break;
      }
      case QXmlStreamReader::EndElement:
        path.removeLast();
        break;
      default:
        break;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return elements;
}

TEST(Manifest, OwnIdentityCommonControlsSixAndNoElevation) {
  const std::map<QString, Attributes> manifest = readManifest();
  const auto attributes = [&](const char* path) {
    const auto found = manifest.find(QString::fromLatin1(path));
    return found != manifest.end() ? found->second : Attributes{};
  };
  ASSERT_EQ(attributes("assembly")["manifestVersion"], "1.0");

  Attributes own = attributes("assembly/assemblyIdentity");
  EXPECT_EQ(own["type"], "win32");
  EXPECT_TRUE(own["name"].contains(QStringLiteral(TOOL_NAME))) << own["name"].toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                  .match(own["version"])
                  .hasMatch())
      << own["version"].toStdString();

  const Attributes controls = attributes("assembly/dependency/dependentAssembly/assemblyIdentity");
  const Attributes expected = {{"type", "win32"},
                               {"name", "Microsoft.Windows.Common-Controls"},
                               {"version", "6.0.0.0"},
                               {"processorArchitecture", "*"},
                               {"publicKeyToken", "6595b64144ccf1df"},
                               {"language", "*"}};
  EXPECT_EQ(controls, expected);

  const Attributes level =
      attributes("assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel");
  EXPECT_EQ(level, (Attributes{{"level", "asInvoker"}, {"uiAccess", "false"}}));
}

TEST(MainIcon, SquareImagesOfTheirNamedSizesAndTheWindowsIcon) {
  const QFileInfoList images = QDir(QStringLiteral(":/MAINICON")).entryInfoList(QDir::Files);
  ASSERT_FALSE(images.isEmpty()) << "no MAINICON resource";
  QList<QSize> sizes;
  for (const QFileInfo& file : images) {
    const QImage image(file.filePath());
    ASSERT_FALSE(image.isNull()) << file.filePath().toStdString();
    const int size = file.baseName().toInt();
    EXPECT_EQ(image.size(), QSize(size, size)) << file.filePath().toStdString();
    EXPECT_TRUE(image.hasAlphaChannel()) << file.filePath().toStdString();
    sizes.append(image.size());
  }
  // The test main initialised the application object, as every program's start-up does.
  class Blank : public vcl::TForm {
  } form;
  QList<QSize> windowSizes = form.widget()->windowIcon().availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  std::sort(windowSizes.begin(), windowSizes.end(),
            [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(windowSizes, sizes);
  // Each size draws its own image, as the window manager gets it: X11's window property takes
  // straight alpha, and the image's half-transparent pixels reach it unrounded.
  for (const QFileInfo& file : images) {
    const QImage image = QImage(file.filePath()).convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = form.widget()
                             ->windowIcon()
                             .pixmap(image.size())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn, image) << file.filePath().toStdString();
  }
}

}  // namespace
