#include "platform/vcl/Controls.h"

#include "platform/vcl/DockSurface.h"
#include "platform/vcl/Forms.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>

namespace vcl {

void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (--updateCount_ == 0) SetUpdateState(false);
}

int TStringList::Add(const String& text) {
  items_.append(text);
  return static_cast<int>(items_.size()) - 1;
}

// ---- TControl, TWinControl

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

void TControl::SetAccessibleName(const String& name) { widget_->setAccessibleName(name); }

void TControl::fire(const TNotifyEvent& handler) {
  if (handler) Application->Dispatch([&] { handler(this); });
}

void TWinControl::Realign() {
  QRect rest = surface()->rect();
  for (TControl* child : children_) {
    if (child->Align != alTop) continue;
    child->SetBounds(rest.left(), rest.top(), rest.width(), child->Height());
    rest.setTop(rest.top() + child->Height());
  }
  for (TControl* child : children_) {
    if (child->Align == alClient)
      child->SetBounds(rest.left(), rest.top(), rest.width(), std::max(0, rest.height()));
  }
}

// ---- TPanel

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new DockSurface(parent->widget())) {
  static_cast<DockSurface*>(widget())->onResize = [this] { Realign(); };
}

// ---- TButton

namespace {

// A push button that Enter presses as Space does, while it has the focus.
class PushButton final : public QPushButton {
 public:
  explicit PushButton(QWidget* parent) : QPushButton(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

TButton::TButton(TWinControl* parent) : TControl(parent, new PushButton(parent->widget())) {
  QObject::connect(button(), &QPushButton::clicked, button(), [this] { fire(OnClick); });
}

QPushButton* TButton::button() const { return static_cast<QPushButton*>(widget()); }
String TButton::Caption() const { return button()->text(); }
void TButton::SetCaption(const String& caption) { button()->setText(caption); }
void TButton::Click() { button()->click(); }

// ---- TListBox

namespace {

class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  FixedHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
  }
  int height() const { return height_; }

 private:
  int height_;
};

// The entries of a list box; the program's changes raise no selection event.
class ListBoxStrings final : public TStrings {
 public:
  explicit ListBoxStrings(QListWidget* list) : list_(list) {}
  int Count() const override { return list_->count(); }
  String Strings(int index) const override {
    const QListWidgetItem* item = list_->item(index);
    if (item == nullptr) throw std::out_of_range("list index out of bounds");
    return item->text();
  }
  void Clear() override {
    const QSignalBlocker quiet(list_);
    list_->clear();
  }
  int Add(const String& text) override {
    const QSignalBlocker quiet(list_);
    list_->addItem(text);
    return list_->count() - 1;
  }

 private:
  QListWidget* list_;
};

// A single-selection list that the user can move the selection in but never empty: a click
// beside the entries, or with Ctrl on the selected one, keeps it. With nothing selected, the
// first Down or Up selects the first entry, wherever the focus left the current one.
class SingleSelectionList final : public QListWidget {
 public:
  explicit SingleSelectionList(QWidget* parent) : QListWidget(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool upOrDown = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (upOrDown && count() > 0 && !selectionModel()->hasSelection()) {
      setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }

  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override {
    if (!index.isValid() ||
        QListWidget::selectionCommand(index, event) == QItemSelectionModel::NoUpdate)
      return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect;
  }
};

}  // namespace

TListBox::TListBox(TWinControl* parent)
    : TControl(parent, new SingleSelectionList(parent->widget())),
      Items(new ListBoxStrings(list())) {
  list()->setSelectionMode(QAbstractItemView::SingleSelection);
  list()->setSortingEnabled(false);
  list()->setUniformItemSizes(true);
  SetItemHeight(13);
  QObject::connect(list(), &QListWidget::itemSelectionChanged, list(), [this] {
    if (ItemIndex() >= 0) fire(OnClick);
  });
}

TListBox::~TListBox() { delete Items; }

QListWidget* TListBox::list() const { return static_cast<QListWidget*>(widget()); }

int TListBox::ItemIndex() const {
  const QModelIndexList selected = list()->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
  const QSignalBlocker quiet(list());
  if (index < 0 || index >= list()->count()) {
    list()->clearSelection();
    return;
  }
  list()->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TListBox::SetItemHeight(int height) {
  QAbstractItemDelegate* previous = list()->itemDelegate();
  list()->setItemDelegate(new FixedHeightDelegate(list(), height));
  if (previous != nullptr && previous->parent() == list()) delete previous;
}

int TListBox::ItemHeight() const {
  const auto* delegate = dynamic_cast<const FixedHeightDelegate*>(list()->itemDelegate());
  return delegate != nullptr ? delegate->height() : 0;
}

// ---- TMemo

namespace {

// The lines of a memo are the blocks of its document; the empty block after a final line break
// starts no line. Lines added during an update wait in one text and are inserted at its end.
// The program's changes to a memo's text are not the user's to undo.
class ProgramEdit {
 public:
  explicit ProgramEdit(QTextDocument* text) : text_(text) { text_->setUndoRedoEnabled(false); }
  ~ProgramEdit() { text_->setUndoRedoEnabled(true); }
  ProgramEdit(const ProgramEdit&) = delete;
  ProgramEdit& operator=(const ProgramEdit&) = delete;

 private:
  QTextDocument* text_;
};

class MemoStrings final : public TStrings {
 public:
  explicit MemoStrings(QPlainTextEdit* memo) : memo_(memo) {}
  int Count() const override { return shownLines() + pendingLines_; }
  String Strings(int index) const override {
    show();
    if (index < 0 || index >= shownLines()) throw std::out_of_range("line index out of bounds");
    return memo_->document()->findBlockByNumber(index).text();
  }
  void Clear() override {
    pending_.clear();
    pendingLines_ = 0;
    memo_->clear();
  }
  int Add(const String& text) override {
    pending_ += text;
    pending_ += u'\n';
    ++pendingLines_;
    if (!Updating()) show();
    return Count() - 1;
  }

 protected:
  void SetUpdateState(bool updating) override {
    if (!updating) show();
  }

 private:
  int shownLines() const {
    const QTextDocument* text = memo_->document();
    return text->blockCount() - (text->lastBlock().length() <= 1 ? 1 : 0);
  }
  // Inserts the pending lines, after ending a last line that the user left open.
  void show() const {
    if (pendingLines_ == 0) return;
    const ProgramEdit edit(memo_->document());
    QTextCursor end(memo_->document());
    end.movePosition(QTextCursor::End);
    if (memo_->document()->lastBlock().length() > 1) end.insertText(QStringLiteral("\n"));
    end.insertText(pending_);
    pending_.clear();
    pendingLines_ = 0;
  }

  QPlainTextEdit* memo_;
  mutable QString pending_;
  mutable int pendingLines_ = 0;
};

}  // namespace

TMemo::TMemo(TWinControl* parent)
    : TControl(parent, new QPlainTextEdit(parent->widget())), Lines(new MemoStrings(memo())) {
  memo()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo()->setTabChangesFocus(true);  // the tab key moves on to the next control
  SetScrollBars(ssNone);
}

TMemo::~TMemo() { delete Lines; }

QPlainTextEdit* TMemo::memo() const { return static_cast<QPlainTextEdit*>(widget()); }

void TMemo::SetScrollBars(TScrollStyle style) {
  memo()->setVerticalScrollBarPolicy(style == ssVertical ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
}

// ---- TValueListEditor

namespace {
// The grid's lines are drawn inside the cells; the value column leaves this much room.
constexpr int kLineAllowance = 2;

String keyOf(const String& line) { return line.section(u'=', 0, 0); }
String valueOf(const String& line) {
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? String() : line.mid(eq + 1);
}

using GridWidget = ResizeNotifying<QTableWidget>;

// The grid's title row. Qt sizes header sections in a bold face that this header never draws;
// sized in its own face, the window needs no second font.
class GridHeader final : public QHeaderView {
 public:
  explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override {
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
  grid->setHorizontalHeader(new GridHeader(grid));
  grid->setColumnCount(2);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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
  static_cast<GridWidget*>(grid)->onResize = [this] { fitValueColumn(); };
  QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, grid,
                   [this](int, int, int) { fitValueColumn(); });
  QObject::connect(grid, &QTableWidget::itemChanged, grid, [this](QTableWidgetItem* item) {
    // A value typed by the user goes into the key=value lines.
    if (updating_ || item->column() != 1) return;
    const int line = item->row();
    if (line >= 0 && line < lines_.size()) lines_[line] = keyOf(lines_[line]) + u'=' + item->text();
  });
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

void TValueListEditor::SetColWidths(const std::vector<int>& widths) {
  for (std::size_t col = 0; col < widths.size() && col < 2; ++col)
    table()->setColumnWidth(static_cast<int>(col), widths[col]);
  fitValueColumn();
}

int TValueListEditor::ColWidth(int col) const { return table()->columnWidth(col); }

void TValueListEditor::SetOptions(TGridOptions options) {
  options_ = options;
  QTableWidget* grid = table();
  grid->setShowGrid((options & (goVertLine | goHorzLine)) != 0);
  grid->horizontalHeader()->setSectionResizeMode(
      (options & goColSizing) != 0 ? QHeaderView::Interactive : QHeaderView::Fixed);
  grid->setEditTriggers((options & goEditing) != 0
                            ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::DoubleClicked
                            : QAbstractItemView::NoEditTriggers);
  grid->verticalScrollBar()->setTracking((options & goThumbTracking) != 0);
  showLines();
}

void TValueListEditor::showLines() {
  QTableWidget* grid = table();
  updating_ = true;
  const bool editable = (options_ & goEditing) != 0;
  grid->setRowCount(static_cast<int>(lines_.size()));
  for (int row = 0; row < lines_.size(); ++row) {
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
  const int width = grid->viewport()->width() - grid->columnWidth(0) - kLineAllowance;
  const QSignalBlocker quiet(grid->horizontalHeader());
  grid->setColumnWidth(1, std::max(0, width));
}

String TValueListEditor::cell(int col, int row) const {
  if (row == 0) return col >= 0 && col < titles_.size() ? titles_[col] : String();
  if (row < 1 || row > lines_.size()) throw std::out_of_range("grid index out of bounds");
  return col == 0 ? keyOf(lines_[row - 1]) : valueOf(lines_[row - 1]);
}

void TValueListEditor::setCell(int col, int row, const String& text) {
  if (row < 1 || row > lines_.size() || col < 0 || col > 1)
    throw std::out_of_range("grid index out of bounds");
  String& line = lines_[row - 1];
  line = col == 0 ? text + u'=' + valueOf(line) : keyOf(line) + u'=' + text;
  updating_ = true;
  table()->item(row - 1, col)->setText(col == 0 ? keyOf(line) : valueOf(line));
  updating_ = false;
}

}  // namespace vcl
