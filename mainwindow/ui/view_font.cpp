/*
 * Converts between the settings' FontSpec and a QFont in both directions, with the result always
 * marked fixed-pitch. A negative height means pixels, a positive height means points.
 */
#include "mainwindow/ui/view_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace quorlen {

QFont FixedPitchFontOf(const FontSpec& font, const QFont& fallback) {
  QFont f = fallback;
  const QString family =
      QString::fromLatin1(font.Name.data(), static_cast<qsizetype>(font.Name.size()));
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
    f.setFamily(family);
  } else {
    // Without the family Qt would pick any font, mostly a proportional one.
    f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  }
  // A height of 0 keeps fallback's size.
  if (font.Height < 0) f.setPixelSize(-font.Height);
  if (font.Height > 0) f.setPointSize(font.Height);
  // Style is a bit set; each flag is tested on its own.
  f.setBold(font.Style & kFontBold);
  f.setItalic(font.Style & kFontItalic);
  f.setUnderline(font.Style & kFontUnderline);
  f.setStrikeOut(font.Style & kFontStrikeOut);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

FontSpec FontSpecOf(const QFont& font, const FontSpec& was) {
  FontSpec out = was;
  out.Name = font.family().toLatin1().toStdString();
  // For a 10-point font with no pixel size: -(10 * 96 + 36) / 72 = -996 / 72 = -13. The +36 rounds
  // to the nearest pixel.
  if (font.pixelSize() > 0) {
    out.Height = static_cast<std::int16_t>(-font.pixelSize());
  } else {
    // Points at 96 dots per inch, as a pixel height.
    out.Height = static_cast<std::int16_t>(-(font.pointSize() * 96 + 36) / 72);
  }
  // A font sized in pixels reports a pointSize of -1, which is stored as 0.
  out.Size = static_cast<std::int16_t>(font.pointSize() > 0 ? font.pointSize() : 0);
  out.FixedPitch = true;
  out.Style = static_cast<std::uint8_t>(
      (font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
      (font.underline() ? kFontUnderline : 0) | (font.strikeOut() ? kFontStrikeOut : 0));
  return out;
}

}  // namespace quorlen
