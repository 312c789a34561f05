#pragma once
// What a telephone number handed to the modem may hold. A number is put
// after "ATD" on the modem's command line, so anything but the dial
// characters of V.250 could end the dial and start another command (a CR, a
// ";", a letter): the voice, pager and other-PC numbers are checked against
// one rule wherever they are typed and again before they are dialled.

#include <string>
#include <string_view>

namespace quorlen {

// Every character a dial string may hold, and the same for a message.
inline constexpr const char* kDialCharacters = "0123456789+*#,!@ WPTwpt";
inline constexpr const char* kDialCharactersText = "digits, + * # , W P T ! @ and blanks";

// True when every character is a digit, one of "+*#,!@", a blank, or one of
// the dial modifiers W, P and T (either case, as V.250 takes them).
bool IsDialString(std::string_view number);

// Empty for a dial string; otherwise why not, e.g.
// "\"111<0D>ATS0=1\" holds <0D>: only digits, + * # , W P T ! @ and blanks
// can be dialled".
std::string DialStringProblem(std::string_view number);

// The number as a log line may show it: control and non-ASCII characters as
// "<hh>".
std::string PrintableNumber(std::string_view number);

}  // namespace quorlen
