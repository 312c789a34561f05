#pragma once
// Text between the dialogs' boxes and the program's single-byte settings and
// tables: Latin-1 both ways; report text as it is shown.

#include <QString>
#include <optional>
#include <string>

#include "platform/shown_chars.h"

namespace quorlen {

inline QString FromLatin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Report text as the viewer and the printer show it: control characters as
// the symbols of ShownChar.
inline QString ShownText(const std::string& s) {
  QString out(static_cast<qsizetype>(s.size()), Qt::Uninitialized);
  for (std::size_t i = 0; i < s.size(); ++i) {
    out[static_cast<qsizetype>(i)] = QChar(ShownChar(static_cast<unsigned char>(s[i])));
  }
  return out;
}

// The text as Latin-1 bytes, a character with no Latin-1 byte as "?" (for
// boxes whose text goes on as typed, without a refusal).
inline std::string Latin1Bytes(const QString& s) {
  const QByteArray bytes = s.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The text as Latin-1 bytes; nothing when a character has no Latin-1 byte.
inline std::optional<std::string> ToLatin1(const QString& s) {
  for (QChar c : s) {
    if (c.unicode() > 0xFF) return std::nullopt;
  }
  const QByteArray bytes = s.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace quorlen
