// What the list tools' tests share: reading, typing into and pressing the tools' controls.
#pragma once

#include "platform/vcl/Controls.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace list_tools_test {

inline QStringList lines(const vcl::TMemo& memo) {
  QStringList all;
  for (int i = 0; i < memo.Lines->Count(); ++i) all << memo.Lines->Strings(i);
  return all;
}

inline void press(vcl::TButton& button) { QTest::mouseClick(button.button(), Qt::LeftButton); }

// Types at the end of the memo's text, as the user would.
inline void typeInto(vcl::TMemo& memo, const QString& text) {
  memo.memo()->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo.memo(), text);
}

using testsupport::geometry;

}  // namespace list_tools_test
