#pragma once
// How a byte of report text looks on the screen and on paper. Latin-1 has no
// picture for its control characters, so fonts draw an empty box or nothing
// at all for them; here each C0 control and DEL gets the symbol of code page
// 437 (0x01 a smiling face, 0x07 a bullet, 0x1B a left arrow, DEL a house),
// one character cell wide so report columns stay in place, and each C1
// control the replacement character. TAB stays a tab.

namespace quorlen {

char16_t ShownChar(unsigned char c);

}  // namespace quorlen
