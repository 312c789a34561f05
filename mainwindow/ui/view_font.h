#pragma once
// The fonts of the live terminal and the report viewer, from the settings.
// Exchange reports are tables laid out in fixed columns, so both views need a
// fixed-pitch font whatever the settings name.

#include <QFont>

#include "core/settings.h"

namespace quorlen {

// The settings' font as a Qt font (a negative height is a pixel height, a
// positive one points). A family this machine lacks (the default "Terminal"
// among them) gives the system's fixed-pitch font instead of fallback's.
QFont FixedPitchFontOf(const FontSpec& font, const QFont& fallback);
// A chosen font as the settings keep it (its colour stays as it was).
FontSpec FontSpecOf(const QFont& font, const FontSpec& was);

}  // namespace quorlen
