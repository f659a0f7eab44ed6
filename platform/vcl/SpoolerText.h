// Conversions between the spooler's values and the text the tools show.
#pragma once

#include "platform/winapi/windef.h"

#include <QString>

#include <string>

namespace vcl {

// A null-terminated UTF-16 string from the spooler, unit for unit (QString::fromUtf16 would take
// a leading U+FEFF or U+FFFE of a queue's name for a byte-order mark); a null pointer gives the
// empty string.
inline QString fromSpooler(LPCWSTR text) {
  return text != nullptr ? QString(reinterpret_cast<const QChar*>(text)) : QString();
}

// A name as the spooler takes it: null-terminated UTF-16.
inline std::u16string toSpooler(const QString& text) { return text.toStdU16String(); }

// An unsigned 32-bit value in plain decimal digits: widened to 64 bits, so never a sign.
inline QString unsignedDecimal(DWORD value) {
  return QString::number(static_cast<qint64>(static_cast<quint64>(value)));
}

// A signed 32-bit count in decimal.
inline QString signedDecimal(int value) { return QString::number(value); }

}  // namespace vcl
