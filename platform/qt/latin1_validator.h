#pragma once
// An edit box whose text is stored single-byte (a definition, a name in a
// settings file) takes only characters that have a Latin-1 byte: anything
// else could not be stored as typed.

#include <QValidator>

namespace quorlen {

class Latin1Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (QChar c : input) {
      if (c.unicode() > 0xFF) return Invalid;
    }
    return Acceptable;
  }
};

}  // namespace quorlen
