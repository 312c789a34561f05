#pragma once
// The ISUP parameters the decoder knows, as data: per parameter its text
// file, title, length rule and fields in the order their labels appear in the
// file; the signal tables of the number parameters; the groups of the user
// service information. A new field or parameter is a new row here.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlen {

// How a field's label line is laid out.
enum class N7Label : std::uint8_t {
  Picture,  // the bits of the field in its octet, then the label
  Plain,    // three blanks and the label
  Aligned,  // in line with the value texts
};

// How the value looked up is taken from the octet.
enum class N7Value : std::uint8_t {
  Shifted,    // the masked bits moved down to bit 1
  Unshifted,  // the masked bits where they are (bit 8 gives 0 or 128)
  Bit7,       // bit 7 alone, whatever the mask shows
};

// What a field does besides the plain lookup.
enum class N7Rule : std::uint8_t {
  None,
  Category,     // 16..223 read as 255, 6..8 as 6, both without prefix
  Congestion,   // 3..255 read as 0 without prefix
  MediumSpare,  // 11..255 first give a line of the value and " spare"
  Signals,      // the address signals, appended to the label's line
  Range,        // the range, then the status bits
  CugPair,      // closed user group: two network identity digits
  CugDigit,     // closed user group: the last network identity digit
  CugBinary,    // closed user group: the binary code
};

inline constexpr std::int16_t kNoTexts = -1;

struct N7Field {
  std::uint8_t octet;  // index of the octet the mask applies to
  std::uint8_t mask;
  std::int16_t lines;  // value lines of its block; kNoTexts: a label only
  N7Label label = N7Label::Picture;
  N7Value value = N7Value::Shifted;
  bool noPrefix = false;
  N7Rule rule = N7Rule::None;
};

// The value a field looks up for an octet; suppress tells whether its text is
// shown without the value prefix.
unsigned N7FieldValue(const N7Field& f, std::uint8_t octet, bool& suppress);

// Address signals of a number parameter, first (low half) and second (high
// half) signal of each octet.
struct N7SignalTable {
  std::array<std::string_view, 16> first, second;
  std::string_view lead;          // put before the signals
  std::uint8_t oddEvenOctet;      // bit 8 of this octet is the odd/even indicator
  std::uint8_t firstSignalOctet;  // where the signals start
  bool omitFillerAlways;          // odd: the last second signal is never shown
};

enum class N7Decoder : std::uint8_t {
  Fields,  // plain bit fields
  Number,  // header fields, then the address signals
  RangeAndStatus,
  Cug,                   // closed user group interlock code
  UserService,           // groups of fields over three files
  AccessTransport,       // its first information element
  HighLayer,             // element of the access transport
  Subaddress,            // element of the access transport
  UserToUserInfo,        // a dump of the octets, no file
  UserToUserIndicators,  // one of two files by the type bit
};

struct N7Parameter {
  std::string_view code;  // two upper-case hexadecimal digits
  N7Decoder decoder;
  std::string_view file;  // empty: no file of its own
  std::string_view title;
  std::uint8_t minLength = 0, maxLength = 255;
  std::span<const N7Field> fields;
  const N7SignalTable* signals = nullptr;
  int extraDashes = 0;  // dashes under the title beyond its length
  bool noDashLine = false;
  bool blankBeforeWarnings = false;  // an empty line before its warning lines
  // Octet 0 with bit 8 clear is followed by an octet the decoder does not
  // show (the cause's recommendation): the fields of the later octets are
  // read one octet on.
  bool recommendationOctet = false;
};

// What the warnings call a parameter: its title without the leading blanks,
// or "parameter XX" for a code without a decoder.
std::string N7ParameterName(const N7Parameter& p);
std::string N7ParameterName(std::string_view code);

// The parameter of a code, nullptr when the code has no decoder.
const N7Parameter* FindN7Parameter(std::string_view code);
// The access transport's information elements (high layer compatibility,
// called party subaddress) by identifier.
const N7Parameter* FindN7AccessElement(std::string_view identifier);

// One group of the user service information: the fields of one octet.
enum class N7UsiFile : std::uint8_t { Main, Second, Third };
struct N7UsiGroup {
  char name;
  N7UsiFile file;
  std::span<const N7Field> fields;
  bool stopAtLength;                       // end when the next octet lies beyond the parameter
  std::int8_t ifExtension, ifNoExtension;  // next group by bit 8; -1 ends
};
std::span<const N7UsiGroup> N7UsiGroups();
std::string_view N7UsiFileName(N7UsiFile f);

// The two files of the user-to-user indicators: request and response.
inline constexpr std::string_view kN7UuRequestFile = "par_2A_0.txt";
inline constexpr std::string_view kN7UuResponseFile = "par_2A_1.txt";
std::span<const N7Field> N7UuIndicatorFields(bool response);

// Every parameter file with the fields whose labels and blocks it holds, in
// file order.
struct N7FileLayout {
  std::string_view file;
  std::span<const N7Field> fields;
};
std::span<const N7FileLayout> N7ParameterFiles();

}  // namespace quorlen
