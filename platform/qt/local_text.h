#pragma once
// Text between Qt and the system's own strings (file and printer names, the
// system's error texts): the local 8-bit encoding, as the system gives them.

#include <QString>
#include <string>

namespace quorlen {

inline std::string Local8(const QString& s) {
  return s.toLocal8Bit().toStdString();
}

}  // namespace quorlen
