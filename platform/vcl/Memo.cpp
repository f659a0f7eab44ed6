#include "platform/vcl/Controls.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

namespace vcl {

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
  // Inserts the pending lines, after ending a last line that the user left open. An allocation
  // that fails within the insertion goes on to the caller; the lines that the memo took by then
  // are no longer pending.
  void show() const {
    if (pendingLines_ == 0) return;
    const ProgramEdit edit(memo_->document());
    QTextCursor end(memo_->document());
    end.movePosition(QTextCursor::End);
    if (memo_->document()->lastBlock().length() > 1) end.insertText(QStringLiteral("\n"));
    const int before = shownLines();
    try {
      end.insertText(pending_);
    } catch (...) {
      const int taken = std::clamp(shownLines() - before, 0, pendingLines_);
      qsizetype cut = 0;
      for (int line = 0; line < taken; ++line) cut = pending_.indexOf(u'\n', cut) + 1;
      pending_.remove(0, cut);
      pendingLines_ -= taken;
      throw;
    }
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

}  // namespace vcl
