#pragma once
// Qt's own notices on standard error that a user can do nothing about.

namespace quorlen {

// Qt's offscreen platform says for nearly every window shown that it cannot
// hand size hints on ("This plugin does not support propagateSizeHints()"):
// a program running without a display would fill its standard error with
// it. Drops that one warning of Qt's default category, and hands every other
// message on to the handler installed before.
void DropSizeHintNotice();

}  // namespace quorlen
