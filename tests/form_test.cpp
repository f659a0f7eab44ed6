// Window properties every form shares.
#include "platform/vcl/Forms.h"

#include <QFontInfo>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Each coordinate is the desktop's origin plus half the space left over, and never less than that
// origin. In the second case x is 100 + (800 - 340) / 2 = 330 and y is 30 + (600 - 480) / 2 = 90.
// In the fourth, y would be 24 + (700 - 900) / 2 = -76, so it stops at 24. The last case shows
// that the limit is the desktop's own corner, here x = -1280, and not zero.
TEST(Placement, CentredOnTheDesktopAndNeverAboveOrLeftOfIt) {
  struct Case {
    QSize window;
    QRect desktop;
    QPoint expected;
  };
  const Case cases[] = {
      {{340, 480}, {0, 0, 1920, 1080}, {790, 300}},
      {{340, 480}, {100, 30, 800, 600}, {330, 90}},
      {{2000, 480}, {0, 0, 1024, 768}, {0, 144}},
      {{340, 900}, {0, 24, 1024, 700}, {342, 24}},
      {{5000, 5000}, {-1280, 0, 1280, 1024}, {-1280, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(vcl::centredPosition(c.window, c.desktop), c.expected);
}

// Sets nothing itself, so what the tests read from it comes from the base form.
class Blank : public vcl::TForm {};

TEST(Form, SharedWindowProperties) {
  Blank form;
  QWidget* window = form.widget();
  EXPECT_EQ(form.Caption(), QStringLiteral("Form1"));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // A window of fixed size would have equal minimum and maximum sizes.
  EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the frame stays sizeable";
  EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
  EXPECT_EQ(window->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  EXPECT_EQ(window->font().pixelSize(), 12);
  // The face stands in under its English name, or its Japanese one under a Japanese locale.
  const QString face = QFontInfo(window->font()).family();
  EXPECT_TRUE(face == QStringLiteral("IPAPGothic") || face == QStringLiteral("IPA Pゴシック"))
      << face.toStdString();
  // The handle is the widget's own address, so code given the handle can cast it back to the
  // widget.
  EXPECT_EQ(form.Handle(), reinterpret_cast<HWND>(window));
}

TEST(Form, ShowRunsOnShowOnce) {
  Blank form;
  int shows = 0;
  form.OnShow = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, &form);
    ++shows;
  };
  // Set before Show, so the checks below also prove that showing the form keeps the requested
  // client size.
  form.SetClientSize(200, 100);
  form.Show();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(form.ClientWidth(), 200);
  EXPECT_EQ(form.ClientHeight(), 100);
  EXPECT_GE(form.widget()->frameGeometry().left(), 0);
  EXPECT_GE(form.widget()->frameGeometry().top(), 0);
}

class WithList : public vcl::TForm {
 public:
  // The build stores the created list box through the member pointer, so List is null until then.
  // The list fills the whole client area, and its rows are 12 high, which leaves most of it empty
  // for the clicks and pixel samples in the tests.
  WithList() {
    vcl::build(*this, vcl::TFormLayout<WithList>{.clientWidth = 200,
                                                 .clientHeight = 200,
                                                 .controls = {{.member = &WithList::List,
                                                               .name = "List",
                                                               .bounds = {0, 0, 200, 200},
                                                               .settings = {.itemHeight = 12}}}});
  }
  vcl::TListBox* List = nullptr;
};

TEST(ListBox, TheUserMovesTheSelectionButNeverEmptiesIt) {
  WithList form;
  form.Show();
  int clicks = 0;
  form.List->OnClick = [&](vcl::TObject*) { ++clicks; };
  form.List->Items->Add(QStringLiteral("a"));
  form.List->Items->Add(QStringLiteral("b"));
  form.List->SetItemIndex(0);
  EXPECT_EQ(clicks, 0) << "the program's changes raise no event";

  QListWidget* list = form.List->list();
  // Finds the row's centre at the time of the call, in viewport coordinates, which is why the
  // clicks go to the viewport and not to the list. The row must exist.
  auto at = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(1));
  EXPECT_EQ(form.List->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);

  // Two rows of 12 end near y = 24, so y = 180 is well below the last entry.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(100, 180));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(1));
  EXPECT_EQ(form.List->ItemIndex(), 1) << "a click beside the entries or with Ctrl keeps it";
  EXPECT_EQ(clicks, 1);

  // A selection moved by key raises OnClick just as a mouse click does, so the count goes from 1
  // to 2.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(form.List->ItemIndex(), 0);
  EXPECT_EQ(clicks, 2);
}

// A name longer than the list is wide is clipped at the list's edge, with no ellipsis: its
// text reaches the last columns of the row, where an elided text leaves the item's margin.
TEST(ListBox, ALongEntryIsClippedAtTheEdge) {
  WithList form;
  form.Show();
  form.List->Items->Add(QStringLiteral("a"));  // the current entry, which the focus frames
  // Even at one pixel each, 300 glyphs would overrun the 200 wide list. Solid squares leave ink up
  // to the edge.
  form.List->Items->Add(QString(300, u'\u25A0'));
  QListWidget* list = form.List->list();
  // Lays the rows out now, so that the grabbed image and the row rectangle agree.
  list->doItemsLayout();
  const QImage shown = list->viewport()->grab().toImage();
  const QRect row = list->visualItemRect(list->item(1));
  ASSERT_GT(row.height(), 0);
  // The bottom right corner lies below both rows, so it gives the plain background colour.
  const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
  const auto inked = [&](int x) {
    for (int y = row.top(); y <= row.bottom(); ++y)
      if (shown.pixel(x, y) != background) return true;
    return false;
  };
  // Shows first that the row has ink at all, so that a failure at the edge can only concern
  // clipping.
  ASSERT_TRUE(inked(row.left() + 10)) << "the entry is drawn";
  EXPECT_TRUE(inked(row.right())) << "the last column";
  EXPECT_TRUE(inked(row.right() - 1));
}

TEST(ListBox, EntriesAddedInAnUpdateAreCountedAtOnceAndShownWhenItEnds) {
  WithList form;
  form.Show();
  int clicks = 0;
  form.List->OnClick = [&](vcl::TObject*) { ++clicks; };
  vcl::TStrings& items = *form.List->Items;
  QListWidget* list = form.List->list();
  items.Add(QStringLiteral("old"));
  vcl::Updating(items, [&] {
    items.Clear();
    EXPECT_EQ(list->count(), 0) << "clearing is not held back";
    EXPECT_EQ(items.Add(QStringLiteral("a")), 0);
    // Updates nest: the end of the inner one shows nothing, and the index returned, 1, counts the
    // pending "a".
    vcl::Updating(items, [&] { EXPECT_EQ(items.Add(QStringLiteral("b")), 1); });
    EXPECT_EQ(list->count(), 0) << "shown before the outer update ended";
    // An empty text is an entry like the others and takes index 2.
    EXPECT_EQ(items.Add(QString()), 2);
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Strings(1), QStringLiteral("b")) << "reading shows what is pending";
    EXPECT_THROW(items.Strings(3), std::out_of_range);
  });
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("a"));
  EXPECT_EQ(list->item(2)->text(), QString());
  // Starts with three entries shown and "c" pending. If Clear removed only the shown ones, "c"
  // would appear when the update ends and the count would be 1.
  vcl::Updating(items, [&] {
    items.Add(QStringLiteral("c"));
    items.Clear();
  });
  EXPECT_EQ(items.Count(), 0) << "a clear drops what is pending";
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(clicks, 0) << "the program's changes raise no event";
}

}  // namespace
