#pragma once
// Text between Qt and the system's own strings (file, folder and device
// paths, printer names, the system's error texts): the local 8-bit encoding,
// as the system gives them and takes them. Report text, settings values,
// names and definitions are Latin-1 instead (latin1_text.h).

#include <QString>
#include <string>

namespace quorlen {

inline std::string Local8(const QString& s) {
  return s.toLocal8Bit().toStdString();
}

inline QString FromLocal8(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace quorlen
