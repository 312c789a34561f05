#pragma once
// A line edit for a telephone number takes only the characters a modem can
// dial (the rule of callout/dial_string.h), so a CR or a ";" cannot be typed
// into a number that goes to the modem's command line.

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "callout/dial_string.h"

namespace quorlen {

inline QValidator* NewDialStringValidator(QObject* parent) {
  const QString set = QRegularExpression::escape(QString::fromLatin1(kDialCharacters));
  return new QRegularExpressionValidator(QRegularExpression("[" + set + "]*"), parent);
}

}  // namespace quorlen
