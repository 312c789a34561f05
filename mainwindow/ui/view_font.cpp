#include "mainwindow/ui/view_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace quorlen {

QFont FixedPitchFontOf(const FontSpec& font, const QFont& fallback) {
  QFont f = fallback;
  const QString family = QString::fromLatin1(font.Name.data(),
                                             static_cast<qsizetype>(font.Name.size()));
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
    f.setFamily(family);
  } else {
    // Without the family Qt would pick any font, mostly a proportional one.
    f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  }
  if (font.Height < 0) f.setPixelSize(-font.Height);
  if (font.Height > 0) f.setPointSize(font.Height);
  f.setBold(font.Style & kFontBold);
  f.setItalic(font.Style & kFontItalic);
  f.setUnderline(font.Style & kFontUnderline);
  f.setStrikeOut(font.Style & kFontStrikeOut);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

}  // namespace quorlen
