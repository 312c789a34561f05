#pragma once
// An edit box whose text is stored single-byte (a definition, a name in a
// settings file) takes only characters that have a Latin-1 byte: what is
// typed or pasted keeps every character it can, loses only those without a
// byte (a pasted "€" does not cost the letters around it), and is cut at
// the most the box may hold. Whatever was left out is told (noticed), so
// the box can say it where the user looks.

#include <QString>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <utility>

namespace quorlen {

// What FitLatin1 left out; empty when the text was taken whole.
struct Latin1Fit {
  QString dropped;    // the characters without a Latin-1 byte, each once
  qsizetype cut = 0;  // characters cut off at the end
  bool whole() const { return dropped.isEmpty() && cut == 0; }
  // "..." for the user: what was left out and why.
  QString Said(qsizetype maxLength) const {
    QString text;
    if (!dropped.isEmpty()) {
      text = QString("Left out: \"%1\" (no Latin-1 character; the file holds only those)")
                 .arg(dropped);
    }
    if (cut > 0) {
      if (!text.isEmpty()) text += ". ";
      text += QString(
                  "Cut to %1 characters (%2 more left out): a stored report line holds "
                  "no more")
                  .arg(maxLength)
                  .arg(cut);
    }
    return text;
  }
};

// Drops from text every character without a Latin-1 byte, then cuts it at
// maxLength (0: no limit); pos (a cursor in text) follows.
inline Latin1Fit FitLatin1(QString& text, int& pos, qsizetype maxLength) {
  Latin1Fit fit;
  QString kept;
  kept.reserve(text.size());
  int newPos = pos;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    // A surrogate pair is one character to the user.
    const qsizetype length =
        c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    if (length == 1 && c.unicode() <= 0xFF) {
      kept += c;
      ++i;
      continue;
    }
    const QString one = text.mid(i, length);
    if (!fit.dropped.contains(one)) fit.dropped += one;
    if (i < pos) newPos -= static_cast<int>(std::min<qsizetype>(length, pos - i));
    i += length;
  }
  if (maxLength > 0 && kept.size() > maxLength) {
    fit.cut = kept.size() - maxLength;
    kept.truncate(maxLength);
  }
  text = std::move(kept);
  pos = static_cast<int>(std::min<qsizetype>(std::max(newPos, 0), text.size()));
  return fit;
}

class Latin1Validator : public QValidator {
 public:
  // noticed, when set, hears what a change left out (FitLatin1).
  explicit Latin1Validator(QObject* parent, qsizetype maxLength = 0,
                           std::function<void(const Latin1Fit&)> noticed = {})
      : QValidator(parent), maxLength_(maxLength), noticed_(std::move(noticed)) {}

  State validate(QString& input, int& pos) const override {
    const Latin1Fit fit = FitLatin1(input, pos, maxLength_);
    if (!fit.whole() && noticed_) noticed_(fit);
    return Acceptable;
  }

  qsizetype maxLength() const { return maxLength_; }
  void setMaxLength(qsizetype maxLength) { maxLength_ = maxLength; }

 private:
  qsizetype maxLength_;
  std::function<void(const Latin1Fit&)> noticed_;
};

}  // namespace quorlen
