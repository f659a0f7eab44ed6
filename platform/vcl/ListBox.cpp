#include "platform/vcl/Controls.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace vcl {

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

// The entries of a list box; the program's changes raise no selection event. Entries added
// during an update wait in a list and join the list box in one insertion when it ends.
class ListBoxStrings final : public TStrings {
 public:
  explicit ListBoxStrings(QListWidget* list) : list_(list) {}
  int Count() const override { return list_->count() + static_cast<int>(pending_.size()); }
  String Strings(int index) const override {
    const int shown = list_->count();
    if (index >= shown && index < Count()) return pending_[index - shown];
    const QListWidgetItem* item = list_->item(index);
    if (item == nullptr) throw std::out_of_range("list index out of bounds");
    return item->text();
  }
  void Clear() override {
    pending_.clear();
    const QSignalBlocker quiet(list_);
    list_->clear();
  }
  int Add(const String& text) override {
    pending_.append(text);
    if (!Updating()) show();
    return Count() - 1;
  }

 protected:
  void SetUpdateState(bool updating) override {
    if (!updating) show();
  }

 private:
  // An allocation that fails within the insertion goes on to the caller; the entries that the
  // list took by then are no longer pending.
  void show() {
    if (pending_.isEmpty()) return;
    const QSignalBlocker quiet(list_);
    const int before = list_->count();
    try {
      list_->addItems(pending_);
    } catch (...) {
      pending_.remove(0, list_->count() - before);
      throw;
    }
    pending_.clear();
  }

  QListWidget* list_;
  QStringList pending_;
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
  list()->setTextElideMode(Qt::ElideNone);  // a long entry is clipped at the edge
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

}  // namespace vcl
