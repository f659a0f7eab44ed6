// Every tool's window through Qt's accessibility interfaces, the way assistive technology sees
// it: each control with its role and text, the keyboard's tab order, buttons pressed with the
// space key, and the two message boxes.
#include "counter/ZantolyUnit.h"
#include "detail_viewers/QuendralUnit.h"
#include "detail_viewers/TaviskUnit.h"
#include "frame/MessageBoxes.h"
#include "list_tools/EbbrithUnit.h"
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "pause_control/HalveskUnit.h"
#include "tests/support/Fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

namespace {

using winspool::printerNamed;

// One test parameter. It holds a factory instead of a form because kTools is built before main()
// runs, while a widget needs a QApplication to exist; each test then gets a fresh form from
// create.
struct Tool {
  const char* name;
  std::function<std::unique_ptr<vcl::TForm>()> create;
  QStringList tabOrder;  // the focusable controls, as the tab key walks them from the first
};

// An instantiation such as make<QuendralUnit::TForm1> is a plain function that converts to the
// std::function in Tool, so the seven unrelated TForm1 classes fit one table. The result is owned,
// and later deleted, through the base class pointer.
template <class Form>
std::unique_ptr<vcl::TForm> make() {
  return std::make_unique<Form>();
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

// The names become test name suffixes, so they must be unique and made of letters, digits or
// underscores. Each tabOrder must start with the Name of an existing control, since the tab test
// puts the focus there first.
const Tool kTools[] = {
    {"Quendral", make<QuendralUnit::TForm1>, {"Button1", "ListBox1", "ValueListEditor1"}},
    {"Tavisk", make<TaviskUnit::TForm1>, {"Button1", "ListBox1", "ValueListEditor1"}},
    {"Morvane", make<MorvaneUnit::TForm1>, {"Button1", "Memo1"}},
    {"Sildrec", make<SildrecUnit::TForm1>, {"Button1", "Memo1"}},
    {"Ebbrith", make<EbbrithUnit::TForm1>, {"Button1", "Button2", "Memo1", "Memo2"}},
    {"Halvesk", make<HalveskUnit::TForm1>, {"ListBox1", "Button1", "Button2", "Button3"}},
    {"Zantoly", make<ZantolyUnit::TForm1>, {"Button1", "Button2", "Button3"}},
};

// Depth first, each container directly before its own children; `parent` itself is left out. The
// pointers are borrowed from the form and die with it.
std::vector<vcl::TControl*> controlsOf(const vcl::TWinControl& parent) {
  std::vector<vcl::TControl*> all;
  for (vcl::TControl* child : parent.Controls()) {
    all.push_back(child);
    if (auto* container = dynamic_cast<vcl::TWinControl*>(child)) {
      const std::vector<vcl::TControl*> inner = controlsOf(*container);
      all.insert(all.end(), inner.begin(), inner.end());
    }
  }
  return all;
}

// The objects of every interface reachable from `root` through its children.
void collect(QAccessibleInterface* root, std::set<QObject*>& reached) {
  // Covers both a failed query for the window and a null child. Interfaces without a QObject of
  // their own add a null entry to the set, which doesn't matter because lookups go by widget.
  if (root == nullptr) return;
  reached.insert(root->object());
  for (int i = 0; i < root->childCount(); ++i) collect(root->child(i), reached);
}

// What a screen reader would announce for the element, as opposed to its value or description.
QString name(QAccessibleInterface* iface) { return iface->text(QAccessible::Name); }

// The first interface below `root` with this role and name.
QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role,
                           const QString& text) {
  // Each child is tested before its descendants, and siblings after both; `root` itself is never a
  // candidate. Null means no match anywhere below.
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (child->role() == role && name(child) == text) return child;
    if (QAccessibleInterface* below = find(child, role, text)) return below;
  }
  return nullptr;
}

// A window with two printers and a provider, every button pressed once and the first list
// entry selected, so that lists, grids and memos hold what the spooler gave them.
class AccessibilityTest : public testsupport::SpoolerTest,
                          public ::testing::WithParamInterface<Tool> {
 protected:
  // The printer lists are filled before any button is clicked, since the clicks are what bring
  // them into the controls. The second printer's name is beyond ASCII, so the text comparisons
  // cover that too.
  void SetUp() override {
    SpoolerTest::SetUp();
    spooler->printers = {printerNamed(u"alpha"), printerNamed(u"ベータ")};
    spooler->providers = {printerNamed(u"Windows NT Local Print Providor")};
    form = GetParam().create();
    form->Show();
    for (vcl::TControl* control : controlsOf(*form)) {
      if (auto* button = dynamic_cast<vcl::TButton*>(control)) button->Click();
    }
    // A second pass, after all the clicks: a list box may come before the button that fills it,
    // and item(0) needs an entry to point at.
    for (vcl::TControl* control : controlsOf(*form)) {
      if (auto* list = dynamic_cast<vcl::TListBox*>(control)) {
        QListWidget* widget = list->list();
        // Item views take mouse events on their viewport, and visualItemRect() answers in viewport
        // coordinates, so the click has to go there and not to the list widget.
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                          widget->visualItemRect(widget->item(0)).center());
      }
    }
  }
  // The form goes before the base fixture is torn down. Left to the member's own destructor, it
  // would outlive SpoolerTest::TearDown().
  void TearDown() override {
    form.reset();
    SpoolerTest::TearDown();
  }

  std::unique_ptr<vcl::TForm> form;
};

// Checks the tree from two sides: the objects collected downwards from the window, and the
// interface asked for from each control's widget. A widget can have a working interface and still
// be missing from the window's tree, hence the separate reachability check.
TEST_P(AccessibilityTest, EveryControlIsReachableWithItsRoleAndText) {
  std::set<QObject*> reached;
  collect(QAccessible::queryAccessibleInterface(form->widget()), reached);
  for (vcl::TControl* control : controlsOf(*form)) {
    SCOPED_TRACE(control->Name.toStdString());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control->widget());
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(reached.count(control->widget())) << "not reachable from the window";

    if (auto* button = dynamic_cast<vcl::TButton*>(control)) {
      EXPECT_EQ(iface->role(), QAccessible::Button);
      EXPECT_EQ(name(iface), button->Caption());
      ASSERT_NE(iface->actionInterface(), nullptr);
      EXPECT_TRUE(iface->actionInterface()->actionNames().contains(
          QAccessibleActionInterface::pressAction()));
    } else if (auto* list = dynamic_cast<vcl::TListBox*>(control)) {
      EXPECT_EQ(iface->role(), QAccessible::List);
      EXPECT_FALSE(name(iface).isEmpty());
      // With an empty list the count comparison and the loop below would pass without testing an
      // entry.
      ASSERT_GT(list->Items->Count(), 0);
      ASSERT_EQ(iface->childCount(), list->Items->Count());
      for (int i = 0; i < list->Items->Count(); ++i) {
        EXPECT_EQ(iface->child(i)->role(), QAccessible::ListItem);
        EXPECT_EQ(name(iface->child(i)), list->Items->Strings(i));
      }
    } else if (auto* grid = dynamic_cast<vcl::TValueListEditor*>(control)) {
      EXPECT_EQ(iface->role(), QAccessible::Table);
      EXPECT_FALSE(name(iface).isEmpty());
      QAccessibleTableInterface* table = iface->tableInterface();
      ASSERT_NE(table, nullptr);
      // The accessible table counts data rows alone, while Cells is indexed column first and keeps
      // the titles in row 0. Accessible row 0, column 1 is therefore compared with Cells[1][1],
      // and the titles with Cells[col][0].
      ASSERT_EQ(table->rowCount(), grid->Strings().size());
      ASSERT_EQ(table->columnCount(), 2);
      for (int row = 0; row < table->rowCount(); ++row) {
        for (int col = 0; col < 2; ++col) {
          QAccessibleInterface* cell = table->cellAt(row, col);
          ASSERT_NE(cell, nullptr);
          EXPECT_EQ(name(cell), QString(grid->Cells[col][row + 1]));
          EXPECT_EQ(cell->tableCellInterface()->columnIndex(), col);
        }
      }
      for (int col = 0; col < 2; ++col)
        EXPECT_EQ(table->columnDescription(col), QString(grid->Cells[col][0])) << "column title";
      // Cells[1][2] is the value in the second data row. It has text only if the list entry
      // clicked in SetUp() was carried over into the grid.
      EXPECT_FALSE(QString(grid->Cells[1][2]).isEmpty()) << "the selection filled the grid";
    } else if (auto* memo = dynamic_cast<vcl::TMemo*>(control)) {
      EXPECT_EQ(iface->role(), QAccessible::EditableText);
      EXPECT_FALSE(name(iface).isEmpty());
      QAccessibleTextInterface* text = iface->textInterface();
      ASSERT_NE(text, nullptr);
      // Reads the whole text by its own character count, so a truncated or padded answer shows up
      // as a difference.
      EXPECT_EQ(text->text(0, text->characterCount()), memo->memo()->toPlainText());
      // Some tools list printers in a memo and others list providers, so either text from SetUp()
      // proves that the click filled it.
      EXPECT_TRUE(memo->memo()->toPlainText().contains(u"alpha") ||
                  memo->memo()->toPlainText().contains(u"Providor"));
    }
  }
}

// Two parts on one form: first the Tab key's path is recorded and compared with the parameter's
// order, then each button is pressed by keyboard with its handler replaced by a counter.
TEST_P(AccessibilityTest, TabWalksTheLayoutOrderAndSpaceOrEnterPressesEveryButton) {
  QWidget* window = form->widget();
  window->activateWindow();
  // Without an active window focusWidget() may be null, and the key clicks below are sent to
  // whatever it returns.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  std::map<QWidget*, QString> names;
  for (vcl::TControl* control : controlsOf(*form)) names[control->widget()] = control->Name;
  const QStringList& order = GetParam().tabOrder;

  // The result is dereferenced unchecked, so the first entry of tabOrder must name a control of
  // this form.
  std::find_if(names.begin(), names.end(), [&](const auto& entry) {
    return entry.second == order.first();
  })->first->setFocus(Qt::TabFocusReason);
  QStringList walked;
  // One step more than there are controls, to see the wrap. For {"Button1", "Memo1"} three names
  // are recorded: Button1, Memo1, Button1. A widget that isn't one of the controls would appear as
  // an empty name, and a memo that kept the Tab as text would appear twice.
  for (int step = 0; step <= order.size(); ++step) {
    walked << names[QApplication::focusWidget()];
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(walked, order + QStringList{order.first()}) << "the walk wraps to the first control";

  for (vcl::TControl* control : controlsOf(*form)) {
    auto* button = dynamic_cast<vcl::TButton*>(control);
    if (button == nullptr) continue;
    int presses = 0;
    // Replaces the tool's own handler, so the presses below are counted without running its
    // spooler calls again.
    button->OnClick = [&](vcl::TObject*) { ++presses; };
    button->widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button->widget(), Qt::Key_Space);
    // The count runs on through the whole sequence: Space makes 1, Return and the keypad's Enter
    // bring it to 3, and Ctrl+Return must leave it at 3.
    EXPECT_EQ(presses, 1) << button->Name.toStdString();
    QTest::keyClick(button->widget(), Qt::Key_Return);
    QTest::keyClick(button->widget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(presses, 3) << button->Name.toStdString() << ": Enter presses it too";
    QTest::keyClick(button->widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(presses, 3) << button->Name.toStdString() << ": not with Ctrl";
  }
}

// The first form of a process shows whether the forms' factory came before Qt made the window's
// interface (Qt 6.8 makes it when the title is set); ctest runs each case in a process of its own.
TEST_P(AccessibilityTest, MainWindowIsAFrameNamedByItsCaption) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form->widget());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(name(window), QStringLiteral("Form1"));
}

// Puts the tool's name in place of the index, as in
// Tools/AccessibilityTest.MainWindowIsAFrameNamedByItsCaption/Quendral.
INSTANTIATE_TEST_SUITE_P(Tools, AccessibilityTest, ::testing::ValuesIn(kTools),
                         [](const auto& test) { return std::string(test.param.name); });

// The real message boxes, read and dismissed through their accessibility interfaces.
TEST(MessageBoxAccessibility, CaptionTextAndOkButton) {
  struct Case {
    std::function<void()> show;
    QString caption;
    QString text;
  };
  // The error text is fetched from frame::errorText(5) instead of being spelled out, so this case
  // checks what the box exposes and not the wording. An empty caption is expected for the error
  // box.
  const Case cases[] = {
      {[] { frame::ShowInformation(nullptr, QStringLiteral("3")); }, QStringLiteral("情報"),
       QStringLiteral("3")},
      {[] { frame::ShowError(nullptr, 5); }, QString(),
       QString::fromStdU16String(frame::errorText(5))},
  };
  for (const Case& c : cases) {
    // `pressed` records that the OK button was found and its press action sent; `forced` records
    // that the fallback timer had to close the box.
    bool pressed = false;
    bool forced = false;
    // Reads the box once it is up, then presses its OK button as assistive technology does.
    QTimer reader;
    // Runs inside the box's own event loop, while show() below is still blocked. It returns
    // without stopping the timer until a visible modal box exists, then stops it so that the box
    // is read once.
    QObject::connect(&reader, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || !box->isVisible()) return;
      reader.stop();
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
      EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
      // Trimmed, so that a title made of blanks alone counts as the empty caption of the second
      // case.
      EXPECT_EQ(name(iface).trimmed(), c.caption);
      EXPECT_EQ(iface->text(QAccessible::Description), c.text);
      // The checks here are EXPECTs, since leaving early would skip the press and the fallback and
      // keep show() blocked.
      QAccessibleInterface* text = find(iface, QAccessible::StaticText, c.text);
      EXPECT_NE(text, nullptr) << "the text is shown as a label";
      QAccessibleInterface* ok = find(iface, QAccessible::Button, QStringLiteral("OK"));
      EXPECT_NE(ok, nullptr);
      if (ok != nullptr) {
        // The press animates the click and closes the box a moment later.
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        pressed = true;
      }
      // Never left open should the press not close it.
      QTimer::singleShot(10000, box, [&forced, box] {
        // The box is the timer's context object, so once it is destroyed this can no longer run
        // and touch the local flag.
        forced = true;
        box->close();
      });
    });
    // Must come before show(), which doesn't return until the box is closed. The interval of 0
    // makes the timer fire on each pass of the event loop.
    reader.start(0);
    c.show();
    EXPECT_TRUE(pressed && !forced) << c.caption.toStdString();
  }
}

// The key/value grid: only value cells take the focus and the selection. Keys title their
// rows, so a click on one selects its row's value, as a click on a property's name does in a
// property list.
class GridAccessibility : public testsupport::SpoolerTest {};

// Follows one form through keyboard moves, clicks and an edit, so each step starts from the cell
// the previous one left. Positions are pairs of accessible row and column, with column 0 for keys
// and column 1 for values.
TEST_F(GridAccessibility, OnlyValueCellsTakeTheFocusAndTheSelection) {
  QuendralUnit::TForm1 form;
  form.Show();
  QWidget* window = form.widget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTableWidget* table = form.ValueListEditor1->table();
  QAccessibleTableInterface* grid = QAccessible::queryAccessibleInterface(table)->tableInterface();
  ASSERT_NE(grid, nullptr);
  // Scans the whole table instead of asking for the current cell, so a second focused cell or a
  // focused key would show in the result.
  const auto focusedCells = [&] {
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < grid->rowCount(); ++row)
      for (int col = 0; col < 2; ++col)
        if (grid->cellAt(row, col)->state().focused) cells.emplace_back(row, col);
    return cells;
  };
  // Lists every selected cell; a selection covering the whole row would give two pairs and fail
  // the comparisons.
  const auto selectedCells = [&] {
    std::vector<std::pair<int, int>> cells;
    for (QAccessibleInterface* cell : grid->selectedCells())
      cells.emplace_back(cell->tableCellInterface()->rowIndex(),
                         cell->tableCellInterface()->columnIndex());
    return cells;
  };
  using Cells = std::vector<std::pair<int, int>>;

  // Tab from the list lands on the first value.
  form.ListBox1->widget()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.ListBox1->widget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), table);
  EXPECT_EQ(focusedCells(), (Cells{{0, 1}}));
  EXPECT_EQ(selectedCells(), (Cells{{0, 1}}));

  // Left and Home stay in the value column.
  QTest::keyClick(table, Qt::Key_Down);
  // Down has moved the cell from {0, 1} to {1, 1}. In an ordinary table Left or Home would now go
  // to {1, 0}, the key.
  QTest::keyClick(table, Qt::Key_Left);
  QTest::keyClick(table, Qt::Key_Home);
  EXPECT_EQ(focusedCells(), (Cells{{1, 1}}));
  EXPECT_EQ(selectedCells(), (Cells{{1, 1}}));

  // A click or a double click on a key selects its row's value; the key stays as it was.
  const QString key = table->item(3, 0)->text();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualRect(table->model()->index(3, 0)).center());
  EXPECT_EQ(focusedCells(), (Cells{{3, 1}}));
  EXPECT_EQ(selectedCells(), (Cells{{3, 1}}));
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                     table->visualRect(table->model()->index(4, 0)).center());
  // The focus isn't compared here, since an editor opened by the double click may hold it. Escape
  // then goes to whichever widget has the focus, to leave such an editor before the typing below.
  EXPECT_EQ(selectedCells(), (Cells{{4, 1}}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  // Typing edits the focused value in the grid alone, never a key.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualRect(table->model()->index(3, 0)).center());
  // The focus widget is looked up anew for each character because the first one can open an editor
  // that takes the focus from the table.
  for (const char c : std::string("typed")) QTest::keyClick(QApplication::focusWidget(), c);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The editor commits once the loop runs.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !QString(form.ValueListEditor1->Cells[1][4]).isEmpty(); }));
  // Table row 3 is Cells row 4, because Cells counts the title row. The key is checked in both the
  // widget and Cells, so an edit that reached either one would be noticed.
  EXPECT_EQ(table->item(3, 0)->text(), key);
  EXPECT_EQ(QString(form.ValueListEditor1->Cells[0][4]), key);
  EXPECT_EQ(QString(form.ValueListEditor1->Cells[1][4]), QStringLiteral("typed"));
}

}  // namespace
