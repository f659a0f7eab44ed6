/*
 * Shows key=value lines in a two-column grid and takes edits back into them. lines_ holds the
 * data: showLines rebuilds every cell from it, and the itemChanged handler carries typed values
 * the other way, with updating_ set while the code itself writes cells. Cursor moves, focus and
 * clicks on the key column are redirected to the value column. Whenever the grid or a header
 * section changes size, the value column is refitted to the room beside the keys.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/ResizeNotifying.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QTableWidget>

#include <memory>

namespace vcl {

namespace {
// The grid's lines are drawn inside the cells; the value column leaves this much room.
constexpr int kLineAllowance = 2;

// Only the first '=' separates: "a=b=c" has the key "a" and the value "b=c". A line without one is
// all key, with an empty value.
String keyOf(const String& line) { return line.section(u'=', 0, 0); }
String valueOf(const String& line) {
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? String() : line.mid(eq + 1);
}

// The grid's cells: only the value column takes the focus and the selection. Keys are row
// titles; the keyboard never lands on one, and a click on one selects its row's value.
class GridWidget final : public ResizeNotifying<QTableWidget> {
 public:
  using ResizeNotifying::ResizeNotifying;

 protected:
  // Qt works out the move first; a target in column 0 then becomes column 1 of the same row, so
  // the Left key on a value stays there.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    return valueOf(ResizeNotifying::moveCursor(action, modifiers));
  }
  // A current cell need not be selected when the focus arrives, so the current row's value is
  // selected here. An empty grid has no valid current index and is left alone.
  void focusInEvent(QFocusEvent* event) override {
    ResizeNotifying::focusInEvent(event);
    const QModelIndex current = valueOf(currentIndex());
    if (current.isValid() && !selectionModel()->isSelected(current))
      selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
  }
  void mousePressEvent(QMouseEvent* event) override {
    ResizeNotifying::mousePressEvent(onValue(event).get());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    ResizeNotifying::mouseDoubleClickEvent(onValue(event).get());
  }

 private:
  // Inside this class the name hides the free valueOf that splits lines. An invalid index comes
  // back unchanged.
  QModelIndex valueOf(const QModelIndex& index) const {
    return index.isValid() && index.column() == 0 ? index.siblingAtColumn(1) : index;
  }
  // The event as if it were on the value cell of the row it is on.
  std::unique_ptr<QMouseEvent> onValue(const QMouseEvent* event) const {
    // The unchanged clone serves presses on a value cell or outside the rows.
    std::unique_ptr<QMouseEvent> moved(event->clone());
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.column() == 0) {
      const QPoint value = visualRect(at.siblingAtColumn(1)).center();
      // Only x moves, and the local, scene and global positions take the same shift so that they
      // still agree. With the value cell centred at x 150, a press at x 30 is shifted by (120, 0).
      const QPointF shift = QPointF(value.x(), event->position().y()) - event->position();
      moved = std::make_unique<QMouseEvent>(
          event->type(), event->position() + shift, event->scenePosition() + shift,
          event->globalPosition() + shift, event->button(), event->buttons(), event->modifiers(),
          event->pointingDevice());
    }
    return moved;
  }
};

// The grid's title row. Qt sizes header sections in a bold face that this header never draws;
// sized in its own face, the window needs no second font.
class GridHeader final : public QHeaderView {
 public:
  explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override {
    // Polishing can change the font, so it comes before the metrics are read.
    ensurePolished();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.fontMetrics = fontMetrics();
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
  }
};
}  // namespace

TValueListEditor::TValueListEditor(TWinControl* parent)
    : TControl(parent, new GridWidget(parent->widget())) {
  QTableWidget* grid = table();
  // The header is replaced first, because the settings below apply to whichever header the grid
  // holds at that moment.
  grid->setHorizontalHeader(new GridHeader(grid));
  grid->setColumnCount(2);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // fitValueColumn sets the last column's width instead.
  grid->horizontalHeader()->setStretchLastSection(false);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setSectionsClickable(false);
  grid->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  grid->setLineWidth(2);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setWordWrap(false);
  grid->setTextElideMode(Qt::ElideNone);
  grid->setTabKeyNavigation(false);  // the tab key moves on to the next control
  // The cast holds because the constructor handed a GridWidget to TControl.
  static_cast<GridWidget*>(grid)->onResize = [this] { fitValueColumn(); };
  QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, grid,
                   [this](int, int, int) { fitValueColumn(); });
  QObject::connect(grid, &QTableWidget::itemChanged, grid, [this](QTableWidgetItem* item) {
    // A value typed by the user goes into the key=value lines.
    if (updating_ || item->column() != 1) return;
    const int line = item->row();
    // The key is kept from the old line. Typing "a=b" for "Path=x" stores "Path=a=b", which reads
    // back as the value "a=b".
    if (line >= 0 && line < lines_.size()) lines_[line] = keyOf(lines_[line]) + u'=' + item->text();
  });
  // Going through SetOptions sets options_ and the widget together.
  SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing |
             goThumbTracking);
}

TValueListEditor::~TValueListEditor() = default;

QTableWidget* TValueListEditor::table() const { return static_cast<QTableWidget*>(widget()); }

void TValueListEditor::SetStrings(const QStringList& lines) {
  lines_ = lines;
  showLines();
}

void TValueListEditor::SetTitleCaptions(const QStringList& captions) {
  titles_ = captions;
  table()->setHorizontalHeaderLabels(captions);
}

// Widths beyond the second are ignored, and one given for column 1 gives way to the width that
// fitValueColumn computes.
void TValueListEditor::SetColWidths(const std::vector<int>& widths) {
  for (std::size_t col = 0; col < widths.size() && col < 2; ++col)
    table()->setColumnWidth(static_cast<int>(col), widths[col]);
  fitValueColumn();
}

int TValueListEditor::ColWidth(int col) const { return table()->columnWidth(col); }

void TValueListEditor::SetOptions(TGridOptions options) {
  options_ = options;
  QTableWidget* grid = table();
  // Qt has a single switch for both directions, so either flag shows all the lines.
  grid->setShowGrid((options & (goVertLine | goHorzLine)) != 0);
  grid->horizontalHeader()->setSectionResizeMode(
      (options & goColSizing) != 0 ? QHeaderView::Interactive : QHeaderView::Fixed);
  grid->setEditTriggers((options & goEditing) != 0
                            ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::DoubleClicked
                            : QAbstractItemView::NoEditTriggers);
  grid->verticalScrollBar()->setTracking((options & goThumbTracking) != 0);
  // Whether a value can be edited is also stored in its item's flags, so the cells are built
  // again.
  showLines();
}

// Grid row n shows lines_[n]; the title row is the header and takes no grid row.
void TValueListEditor::showLines() {
  QTableWidget* grid = table();
  // Without this the itemChanged handler would take the filling for typing.
  updating_ = true;
  const bool editable = (options_ & goEditing) != 0;
  grid->setRowCount(static_cast<int>(lines_.size()));
  for (int row = 0; row < lines_.size(); ++row) {
    // The table owns its items, and setItem deletes the one it replaces.
    auto* key = new QTableWidgetItem(keyOf(lines_[row]));
    key->setFlags(Qt::ItemIsEnabled);
    key->setBackground(grid->palette().button());  // the key column is a fixed column
    grid->setItem(row, 0, key);
    auto* value = new QTableWidgetItem(valueOf(lines_[row]));
    value->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                             : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, 1, value);
  }
  updating_ = false;
}

void TValueListEditor::fitValueColumn() {
  QTableWidget* grid = table();
  // With a viewport of 300 and a key column of 120, the value column gets 300 - 120 - 2 = 178.
  // When the keys leave no room, the width stops at 0.
  const int width = grid->viewport()->width() - grid->columnWidth(0) - kLineAllowance;
  // Keeps the width set below from coming back here through sectionResized.
  const QSignalBlocker quiet(grid->horizontalHeader());
  grid->setColumnWidth(1, std::max(0, width));
}

// Row 0 is the title row, where an unknown column gives an empty string. Lines start at row 1, so
// row 3 reads lines_[2], and a row outside them throws.
String TValueListEditor::cell(int col, int row) const {
  if (row == 0) return col >= 0 && col < titles_.size() ? titles_[col] : String();
  if (row < 1 || row > lines_.size()) throw std::out_of_range("grid index out of bounds");
  return col == 0 ? keyOf(lines_[row - 1]) : valueOf(lines_[row - 1]);
}

// Rows count as in cell, but the title row cannot be written and throws.
void TValueListEditor::setCell(int col, int row, const String& text) {
  if (row < 1 || row > lines_.size() || col < 0 || col > 1)
    throw std::out_of_range("grid index out of bounds");
  String& line = lines_[row - 1];
  // The other half is read from the old line before the assignment replaces it. Setting the value
  // "red" on the bare line "Color" gives "Color=red".
  line = col == 0 ? text + u'=' + valueOf(line) : keyOf(line) + u'=' + text;
  // The line is already up to date, so the handler must not process this change too.
  updating_ = true;
  table()->item(row - 1, col)->setText(col == 0 ? keyOf(line) : valueOf(line));
  updating_ = false;
}

}  // namespace vcl
