// Controls of the class-library layer: thin classes that own a Qt widget and expose the members
// the tools use. Docking (alTop, alClient) is done by the parent on every resize.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace vcl {

using String = QString;

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TAlign { alNone, alTop, alClient };

enum TScrollStyle { ssNone, ssVertical };

// A list of strings; the list box's entries and the printer list are TStrings.
class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual String Strings(int index) const = 0;
  virtual void Clear() = 0;
  virtual int Add(const String& text) = 0;
  String operator[](int index) const { return Strings(index); }

  // Between BeginUpdate and the matching EndUpdate, a control may hold back showing the changes.
  // The last EndUpdate shows them, and throws what showing them throws (std::bad_alloc); the
  // update has ended all the same.
  void BeginUpdate();
  void EndUpdate();

 protected:
  // Called when the first BeginUpdate starts an update and when the last EndUpdate ends it.
  virtual void SetUpdateState(bool /*updating*/) {}
  bool Updating() const { return updateCount_ > 0; }

 private:
  int updateCount_ = 0;
};

// Runs `fill` within an update of `strings`. The end of the update shows what was held back, and
// that may fail (an allocation) as `fill` may: either throws to the caller, the update ended.
// Not a scope guard: a destructor cannot report what its work throws.
template <class Fill>
void Updating(TStrings& strings, Fill&& fill) {
  strings.BeginUpdate();
  try {
    fill();
  } catch (...) {
    strings.EndUpdate();  // what this throws takes the place of the first
    throw;
  }
  strings.EndUpdate();
}

class TStringList final : public TStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  String Strings(int index) const override { return items_.at(index); }
  void Clear() override { items_.clear(); }
  int Add(const String& text) override;

 private:
  QStringList items_;
};

class TWinControl;

class TControl : public TObject {
 public:
  String Name;
  TAlign Align = alNone;
  int TabOrder = 0;

  QWidget* widget() const { return widget_; }
  TWinControl* Parent() const { return parent_; }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  // The name assistive technology gives a control that has no caption of its own.
  void SetAccessibleName(const String& name);

 protected:
  TControl(TWinControl* parent, QWidget* widget);
  // Runs an event handler through the application's one dispatch point.
  void fire(const TNotifyEvent& handler);

 private:
  TWinControl* parent_;
  QWidget* widget_;  // owned by the Qt parent chain, deleted with the form's window
};

// A control that carries other controls and docks them.
class TWinControl : public TControl {
 public:
  const std::vector<TControl*>& Controls() const { return children_; }
  // Places the docked children: alTop ones stacked at the top in creation order, the alClient
  // one in the rest; unaligned children keep their place.
  void Realign();

 protected:
  TWinControl(TWinControl* parent, QWidget* widget) : TControl(parent, widget) {}
  QWidget* surface() const { return widget(); }

 private:
  friend class TControl;
  std::vector<TControl*> children_;
};

class TPanel final : public TWinControl {
 public:
  explicit TPanel(TWinControl* parent);
};

// Push button: a click, or Space or Enter while it has the focus, presses it.
class TButton final : public TControl {
 public:
  explicit TButton(TWinControl* parent);
  String Caption() const;
  void SetCaption(const String& caption);
  void Click();  // as a press by the user
  TNotifyEvent OnClick;
  QPushButton* button() const;
};

// Single-selection, unsorted list. OnClick runs on every change of the selection by the user,
// with the mouse or the keyboard; changes made by the program raise no event. With nothing
// selected, Down or Up selects the first entry. Entries added during an update of Items are
// shown together when it ends.
class TListBox final : public TControl {
 public:
  explicit TListBox(TWinControl* parent);
  ~TListBox() override;
  TStrings* const Items;
  int ItemIndex() const;
  void SetItemIndex(int index);
  void SetItemHeight(int height);
  int ItemHeight() const;
  TNotifyEvent OnClick;
  QListWidget* list() const;
};

// Multi-line text box, editable and word-wrapping; the tab key leaves it. Lines has one entry
// per line of its text; Add ends the line it appends with a line break, so an empty line is a
// line of its own. Lines added during an update are shown together when it ends.
class TMemo final : public TControl {
 public:
  explicit TMemo(TWinControl* parent);
  ~TMemo() override;
  TStrings* const Lines;
  void SetScrollBars(TScrollStyle style);
  QPlainTextEdit* memo() const;
};

enum TGridOption {
  goFixedVertLine = 1 << 0,
  goFixedHorzLine = 1 << 1,
  goVertLine = 1 << 2,
  goHorzLine = 1 << 3,
  goColSizing = 1 << 4,
  goEditing = 1 << 5,
  goThumbTracking = 1 << 6,
};
using TGridOptions = int;

// Key/value grid: a title row and one row per key/value line. Keys are fixed, rows are neither
// added nor deleted by the user, value cells are edited in place once the user starts typing (the
// editor is never shown on its own); the tab key moves on to the next control. The key column
// keeps its width; the value column is refitted to the rest after every resize and every column
// change, its own included.
class TValueListEditor final : public TControl {
 public:
  explicit TValueListEditor(TWinControl* parent);
  ~TValueListEditor() override;

  // Cells[col][row]: row 0 is the title row, column 0 the keys, column 1 the values.
  class CellRef {
   public:
    CellRef(TValueListEditor& grid, int col, int row) : grid_(grid), col_(col), row_(row) {}
    operator String() const { return grid_.cell(col_, row_); }
    CellRef& operator=(const String& text) {
      grid_.setCell(col_, row_, text);
      return *this;
    }

   private:
    TValueListEditor& grid_;
    int col_, row_;
  };
  class Column {
   public:
    Column(TValueListEditor& grid, int col) : grid_(grid), col_(col) {}
    CellRef operator[](int row) const { return CellRef(grid_, col_, row); }

   private:
    TValueListEditor& grid_;
    int col_;
  };
  class CellsAccess {
   public:
    explicit CellsAccess(TValueListEditor& grid) : grid_(grid) {}
    Column operator[](int col) const { return Column(grid_, col); }

   private:
    TValueListEditor& grid_;
  };
  const CellsAccess Cells{*this};

  // The content as "key=value" lines, line n - 1 belonging to row n.
  const QStringList& Strings() const { return lines_; }
  void SetStrings(const QStringList& lines);
  void SetTitleCaptions(const QStringList& captions);
  void SetColWidths(const std::vector<int>& widths);
  int ColWidth(int col) const;
  void SetOptions(TGridOptions options);
  TGridOptions Options() const { return options_; }
  QTableWidget* table() const;

 private:
  String cell(int col, int row) const;
  void setCell(int col, int row, const String& text);
  void fitValueColumn();
  void showLines();

  QStringList lines_;
  QStringList titles_;
  TGridOptions options_ = 0;
  bool updating_ = false;
};

}  // namespace vcl
