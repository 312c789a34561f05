/*
 * Constant tables that drive the parameter decoders: one field array per parameter, signal tables
 * for the number parameters, the user service information groups, and the rows that tie a code to
 * its decoder, text file, title, length range and fields. Each field array lists its fields in the
 * order their labels and value blocks appear in the parameter's text file, and kFiles pairs every
 * file with the span it holds. The lookups return pointers and spans into these static arrays, so
 * they stay valid for the whole run. N7FieldValue turns an octet into the number a field looks up,
 * folding values under the category and congestion rules.
 */
#include "n7/parameter_tables.h"

#include <bit>

namespace quorlen {
namespace {

using L = N7Label;
using V = N7Value;
using R = N7Rule;
// Marks a field that has a label line but no block of value texts.
constexpr std::int16_t X = kNoTexts;

// --- plain bit fields ---
constexpr N7Field kNatureOfConnection[] = {{0, 0x03, 4}, {0, 0x0C, 4}, {0, 0x10, 2}, {0, 0xE0, X}};
// Each row reads {octet, mask, lines}: {0, 0x06, 4} takes bits 2 and 3 of octet 0, a two-bit field
// with a block of four value lines, while {1, 0x08, X} is a one-bit field that shows only its
// label.
constexpr N7Field kForwardCall[] = {{0, 0x01, 2}, {0, 0x06, 4}, {0, 0x08, 2}, {0, 0x10, 2},
                                    {0, 0x20, 2}, {0, 0xC0, 4}, {1, 0x01, 2}, {1, 0x06, 4},
                                    {1, 0x08, X}, {1, 0x10, X}, {1, 0x20, 2}, {1, 0x40, 2},
                                    {1, 0x80, 2}};
constexpr N7Field kOptionalForwardCall[] = {{0, 0x03, 4}, {0, 0x7C, X}, {0, 0x80, 2}};
// The whole octet is one field; the Category rule folds spare ranges before lookup, so the block
// needs only 14 lines rather than one per octet value.
constexpr N7Field kCallingCategory[] = {{0, 0xFF, 14, L::Picture, V::Shifted, false, R::Category}};
constexpr N7Field kInformationRequest[] = {{0, 0x01, 2}, {0, 0x02, 2}, {0, 0x04, X},
                                           {0, 0x08, 2}, {0, 0x10, 2}, {0, 0x60, X},
                                           {0, 0x80, 2}, {1, 0x0F, X}, {1, 0xF0, X}};
constexpr N7Field kInformation[] = {{0, 0x03, 4}, {0, 0x04, 2}, {0, 0x18, X}, {0, 0x20, 2},
                                    {0, 0x40, 2}, {0, 0x80, 2}, {1, 0x0F, X}, {1, 0xF0, X}};
constexpr N7Field kContinuity[] = {{0, 0x01, 2}, {0, 0xFE, X}};
constexpr N7Field kBackwardCall[] = {{0, 0x03, 4}, {0, 0x0C, 4}, {0, 0x30, 4}, {0, 0xC0, 4},
                                     {1, 0x01, 2}, {1, 0x02, 2}, {1, 0x04, 2}, {1, 0x08, 2},
                                     {1, 0x10, 2}, {1, 0x20, 2}, {1, 0xC0, 4}};
// The seven-bit field in octet 1 has a 129-line block. Because the Cause row sets
// recommendationOctet, these octet-1 fields are read one octet further on whenever octet 0 has bit
// 8 clear.
constexpr N7Field kCause[] = {{0, 0x0F, 8},   {0, 0x10, X},
                              {0, 0x60, 4},   {0, 0x80, 2},
                              {1, 0x7F, 129}, {1, 0x80, 2, L::Picture, V::Shifted, true}};
constexpr N7Field kGroupSupervision[] = {{0, 0x03, 4}, {0, 0xFC, X, L::Aligned}};
constexpr N7Field kSuspendResume[] = {{0, 0x01, 2, L::Plain}};
constexpr N7Field kEvent[] = {{0, 0x7F, 7}, {0, 0x80, 2, L::Picture, V::Unshifted}};
// Values 3 to 255 read as 0 with no prefix, so a three-line block covers every octet.
constexpr N7Field kCongestion[] = {{0, 0xFF, 3, L::Plain, V::Shifted, false, R::Congestion}};
constexpr N7Field kOptionalBackwardCall[] = {{0, 0x01, 2}, {0, 0x02, 2}, {0, 0x04, 2},
                                             {0, 0x08, 2}, {0, 0x10, 2}, {0, 0xE0, X, L::Aligned}};
constexpr N7Field kEchoControl[] = {{0, 0x03, 4}, {0, 0x0C, 4}, {0, 0x30, 4}, {0, 0xC0, 4}};
// Under MediumSpare, values 11 to 255 first get a line with the value and " spare", which is why
// the block holds only 11 lines.
constexpr N7Field kTransmissionMedium[] = {
    {0, 0xFF, 11, L::Picture, V::Shifted, false, R::MediumSpare}};

// --- numbers ---
constexpr N7Field Signals(std::uint8_t octet) {
  // Mask 0 carries no bits, so N7FieldValue yields 0; the Signals rule appends the address signals
  // to this label's line. Each use passes the same octet as the matching signal table's
  // firstSignalOctet.
  return {octet, 0x00, X, L::Aligned, V::Shifted, false, R::Signals};
}
// Octet 0 holds the nature of address and the odd/even bit, octet 1 the numbering fields, and the
// signals start at octet 2.
constexpr N7Field kCalledNumber[] = {{0, 0x7F, 5}, {0, 0x80, 2}, {1, 0x0F, X},
                                     {1, 0x70, 8}, {1, 0x80, 2}, Signals(2)};
constexpr N7Field kSubsequentNumber[] = {{0, 0x7F, X}, {0, 0x80, 2}, Signals(1)};
constexpr N7Field kCallingNumber[] = {{0, 0x7F, 5}, {0, 0x80, 2}, {1, 0x03, 4}, {1, 0x0C, 4},
                                      {1, 0x70, 8}, {1, 0x80, 2}, Signals(2)};
constexpr N7Field kConnectedNumber[] = {{0, 0x7F, 4}, {0, 0x80, 2}, {1, 0x03, 4}, {1, 0x0C, 4},
                                        {1, 0x70, 4}, {1, 0x80, X}, Signals(2)};
// The extra leading octet 0 moves every later field one octet on compared with kCallingNumber,
// matching kGenericSignals with oddEvenOctet 1 and firstSignalOctet 3.
constexpr N7Field kGenericNumber[] = {{0, 0xFF, 12, L::Picture, V::Shifted, true},
                                      {1, 0x7F, 5},
                                      {1, 0x80, 2},
                                      {2, 0x03, 4},
                                      {2, 0x0C, 4},
                                      {2, 0x70, 8},
                                      {2, 0x80, 2},
                                      Signals(3)};

// Ten signal texts for nibbles 0 to 9, filling indices 0..9 of a 16-entry array; the six texts
// after each macro fill 10..15.
#define N7_DIGITS "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"
#define N7_DIGITS_BLANK "0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 "
// first holds the texts for the low nibble and second those for the high nibble of each octet,
// both indexed by nibble value. Here nibble 0xB gives "# ", and 0xF gives "F" with no trailing
// blank.
constexpr N7SignalTable kCalledSignals = {
    {N7_DIGITS, "* ", "# ", "spare ", "spare ", "spare ", "F"},
    {N7_DIGITS, "code 10 ", "code 11 ", "spare ", "spare ", "spare ", "F"},
    " : ",
    0,
    2,
    false};
// The odd/even bit is in octet 0 and the signals start at octet 1; omitFillerAlways set means that
// for an odd count the last high nibble is never shown.
constexpr N7SignalTable kSubsequentSignals = {{N7_DIGITS_BLANK, "A ", "B ", "C ", "D ", "E ", "F "},
                                              {N7_DIGITS_BLANK, "A ", "B ", "C ", "D ", "E ", "F "},
                                              " : ",
                                              0,
                                              1,
                                              true};
constexpr N7SignalTable kCallingSignals = {
    {N7_DIGITS, "* ", "# ", "spare ", "spare ", "spare ", "spare "},
    {N7_DIGITS, "* ", "# ", "spare ", "spare ", "spare ", "spare "},
    " : ",
    0,
    2,
    false};
// With an empty lead the signals follow the label directly; here nibble 0xA is "spare " and 0xB is
// "* ".
constexpr N7SignalTable kConnectedSignals = {
    {N7_DIGITS_BLANK, "spare ", "* ", "# ", "spare ", "spare ", "spare "},
    {N7_DIGITS_BLANK, "spare ", "code 11 ", "code 12 ", "spare ", "spare ", "spare "},
    "",
    0,
    2,
    false};
constexpr N7SignalTable kGenericSignals = {
    {N7_DIGITS, "* ", "# ", "spare ", "spare ", "spare ", "spare "},
    {N7_DIGITS, "* ", "# ", "spare ", "spare ", "spare ", "spare "},
    " : ",
    1,
    3,
    false};
#undef N7_DIGITS
#undef N7_DIGITS_BLANK

// --- composite parameters ---
constexpr N7Field kRangeAndStatus[] = {{0, 0xFF, X, L::Plain, V::Shifted, false, R::Range}};
// Only the first field reads bits (0xF0 of octet 0); the other three have mask 0 and take what
// they show from their rules, which are applied to octets 0, 1 and 2.
constexpr N7Field kCugInterlock[] = {{0, 0xF0, 2, L::Plain},
                                     {0, 0x00, X, L::Plain, V::Shifted, false, R::CugPair},
                                     {1, 0x00, X, L::Plain, V::Shifted, false, R::CugDigit},
                                     {2, 0x00, X, L::Plain, V::Shifted, false, R::CugBinary}};
// Octets 1 and 2 both carry a seven-bit field with a 13-line block and an extension bit.
constexpr N7Field kHighLayer[] = {{0, 0x03, 1},  {0, 0x1C, 1}, {0, 0x60, 4},  {0, 0x80, 2},
                                  {1, 0x7F, 13}, {1, 0x80, 2}, {2, 0x7F, 13}, {2, 0x80, 2}};
constexpr N7Field kSubaddress[] = {
    {0, 0x07, X, L::Plain}, {0, 0x08, 2, L::Plain}, {0, 0x70, 2, L::Plain}, {0, 0x80, 2, L::Plain}};
// The request layout uses the first three fields and the response layout all four, both in
// N7UuIndicatorFields and in the par_2A_0/par_2A_1 rows of kFiles.
constexpr N7Field kUuIndicators[] = {
    {0, 0x06, 4, L::Plain}, {0, 0x18, 4, L::Plain}, {0, 0x60, 4, L::Plain}, {0, 0x80, 2, L::Plain}};

// User service information: the groups' fields in file order, one array per
// file.
constexpr N7Field kUsiMain[] = {
    {0, 0x1F, 6}, {0, 0x60, 4}, {0, 0x80, 2},  // A  octet 3
    {0, 0x1F, 6}, {0, 0x60, 2}, {0, 0x80, 2},  // B  octet 4
    {0, 0x1F, 9}, {0, 0x60, 4}, {0, 0x80, 2},  // E  octet 5
    {0, 0x1F, 2}, {0, 0x60, 4}, {0, 0x80, 2},  // J  octet 6
    {0, 0x1F, 2}, {0, 0x60, 4}, {0, 0x80, 2},  // L  octet 7
};
// Every user service field has octet 0 because a group describes a single octet; the caller
// supplies the octet each group reads.
constexpr N7Field kUsiSecond[] = {
    {0, 0x03, 1}, {0, 0x0C, 1}, {0, 0x70, 4}, {0, 0x80, 2},  // C  octet 4a
    {0, 0x1F, 6}, {0, 0x60, 1}, {0, 0x80, 2},                // D  octet 4b
};
// clang-format off
constexpr N7Field kUsiThird[] = {
    {0, 0x1F, 26}, {0, 0x20, 2}, {0, 0x40, 2}, {0, 0x80, 2},  // F  octet 5a
    {0, 0x01, X}, {0, 0x02, 2}, {0, 0x04, 2}, {0, 0x08, 2},   // G  octet 5b
    {0, 0x10, 2}, {0, 0x60, 4}, {0, 0x80, 2, L::Picture, V::Unshifted},
    {0, 0x01, X}, {0, 0x02, 2}, {0, 0x04, 2}, {0, 0x08, 2},   // H  octet 5b, second form
    {0, 0x10, 2}, {0, 0x20, 2}, {0, 0x40, 2}, {0, 0x80, 2},
    {0, 0x07, 5}, {0, 0x18, 4}, {0, 0x60, 4}, {0, 0x80, 2},   // I  octet 5c
    {0, 0x3F, X}, {0, 0x60, 2, L::Picture, V::Bit7},          // K  octet 5d
    {0, 0x80, 2, L::Picture, V::Unshifted},
};
// clang-format on

constexpr std::span<const N7Field> Part(std::span<const N7Field> all, std::size_t first,
                                        std::size_t count) {
  return all.subspan(first, count);
}

// Each name is the index of its row in kUsiGroups, so the order must match that table (K comes
// before J). L is taken by the N7Label alias, hence Lg.
enum : std::int8_t { A, B, C, D, E, F, G, H, I, K, J, Lg, End = -1 };
constexpr N7UsiFile kMain = N7UsiFile::Main, kSecond = N7UsiFile::Second, kThird = N7UsiFile::Third;
constexpr N7UsiGroup kUsiGroups[] = {
    {'A', kMain, Part(kUsiMain, 0, 3), false, B, B},
    {'B', kMain, Part(kUsiMain, 3, 3), true, E, C},
    {'C', kSecond, Part(kUsiSecond, 0, 4), true, E, D},
    {'D', kSecond, Part(kUsiSecond, 4, 3), true, E, E},
    {'E', kMain, Part(kUsiMain, 6, 3), true, J, F},
    {'F', kThird, Part(kUsiThird, 0, 4), true, J, G},
    {'G', kThird, Part(kUsiThird, 4, 7), true, H, H},
    {'H', kThird, Part(kUsiThird, 11, 8), true, J, I},
    {'I', kThird, Part(kUsiThird, 19, 4), true, J, K},
    {'K', kThird, Part(kUsiThird, 23, 3), true, J, J},
    {'J', kMain, Part(kUsiMain, 9, 3), true, Lg, Lg},
    {'L', kMain, Part(kUsiMain, 12, 3), true, End, End},
};

using P = N7Decoder;
// clang-format off
constexpr N7Parameter kParameters[] = {
    {"06", P::Fields, "param_06.txt", "  Nature of connection indicators", 1, 1,
     kNatureOfConnection, nullptr, 0, false, true},
    {"07", P::Fields, "param_07.txt", "  Forward Call Indicator", 0, 255, kForwardCall},
    {"08", P::Fields, "param_08.txt", "  Optional Forward call Indicator", 1, 1,
     kOptionalForwardCall},
    {"09", P::Fields, "param_09.txt", "  Calling partys category", 1, 1, kCallingCategory,
     nullptr, 1},
    {"0E", P::Fields, "param_0E.txt", "  Information request indicators", 2, 2,
     kInformationRequest},
    {"0F", P::Fields, "param_0F.txt", "  Information indicators", 2, 2, kInformation},
    {"10", P::Fields, "param_10.txt", "  Continuity", 1, 1, kContinuity},
    {"11", P::Fields, "param_11.txt", "  Backward Call Indicator", 0, 255, kBackwardCall},
    {"12", P::Fields, "param_12.txt", "  Cause Indicator", 0, 255, kCause, nullptr, 0, false,
     false, true},
    {"15", P::Fields, "param_15.txt", "  Circuit group supervision message type", 1, 1,
     kGroupSupervision},
    {"22", P::Fields, "param_22.txt", "  Suspend/Resume indicators", 1, 1, kSuspendResume},
    {"24", P::Fields, "param_24.txt", "  Event Information", 1, 1, kEvent},
    {"27", P::Fields, "param_27.txt", "  Automatic Congestion level", 1, 1, kCongestion},
    {"29", P::Fields, "param_29.txt", "  Optional Backward call Indicator", 1, 1,
     kOptionalBackwardCall},
    {"37", P::Fields, "param_37.txt", "  Echo control Indicator", 1, 1, kEchoControl},
    {"3E", P::Fields, "param_3E.txt", "  Transmission medium requirement", 1, 1,
     kTransmissionMedium},
    {"04", P::Number, "param_04.txt", "  Called partys number", 4, 11, kCalledNumber,
     &kCalledSignals},
    {"05", P::Number, "param_05.txt", "  Subsequent number", 2, 9, kSubsequentNumber,
     &kSubsequentSignals},
    {"0A", P::Number, "param_0A.txt", "  Calling partys number", 4, 12, kCallingNumber,
     &kCallingSignals},
    {"21", P::Number, "param_21.txt", "  Connected number", 4, 11, kConnectedNumber,
     &kConnectedSignals},
    {"C0", P::Number, "param_C0.txt", "  Generic number", 4, 12, kGenericNumber, &kGenericSignals},
    {"16", P::RangeAndStatus, "param_16.txt", "  Range and Status", 0, 255, kRangeAndStatus},
    {"1A", P::Cug, "param_1A.txt", "  CUG interlock code", 4, 4, kCugInterlock, nullptr, 0, true},
    {"1D", P::UserService, "param_1D.txt", "  User Service Information", 0, 255, kUsiMain},
    // Its element shows its own title; this one names it in warnings only.
    {"03", P::AccessTransport, "", "  Access transport", 0, 255, {}},
    {"20", P::UserToUserInfo, "", "  User to User information", 0, 255, {}},
    {"2A", P::UserToUserIndicators, "", "  User to User Indicator", 1, 1, {}},
};

// Found by element identifier through FindN7AccessElement rather than by parameter code.
constexpr N7Parameter kAccessElements[] = {
    {"7D", P::HighLayer, "atp03_7D.txt", "  High Layer Compatibility", 0, 255, kHighLayer},
    {"71", P::Subaddress, "atp03_71.txt", "  Called Party Subaddress", 0, 255, kSubaddress},
};
// clang-format on

constexpr N7FileLayout kFiles[] = {
    {"param_04.txt", kCalledNumber},
    {"param_05.txt", kSubsequentNumber},
    {"param_06.txt", kNatureOfConnection},
    {"param_07.txt", kForwardCall},
    {"param_08.txt", kOptionalForwardCall},
    {"param_09.txt", kCallingCategory},
    {"param_0A.txt", kCallingNumber},
    {"param_0E.txt", kInformationRequest},
    {"param_0F.txt", kInformation},
    {"param_10.txt", kContinuity},
    {"param_11.txt", kBackwardCall},
    {"param_12.txt", kCause},
    {"param_15.txt", kGroupSupervision},
    {"param_16.txt", kRangeAndStatus},
    {"param_1A.txt", kCugInterlock},
    {"param_1D.txt", kUsiMain},
    {"param_21.txt", kConnectedNumber},
    {"param_22.txt", kSuspendResume},
    {"param_24.txt", kEvent},
    {"param_27.txt", kCongestion},
    {"param_29.txt", kOptionalBackwardCall},
    {"param_37.txt", kEchoControl},
    {"param_3E.txt", kTransmissionMedium},
    {"param_C0.txt", kGenericNumber},
    {"par_1D_2.txt", kUsiSecond},
    {"par_1D_3.txt", kUsiThird},
    {"par_2A_0.txt", std::span<const N7Field>(kUuIndicators).first(3)},
    {"par_2A_1.txt", kUuIndicators},
    {"atp03_71.txt", kSubaddress},
    {"atp03_7D.txt", kHighLayer},
};

// Linear scan; if a code appears twice, the first row wins. The pointer refers to the static
// table.
template <std::size_t N>
const N7Parameter* FindIn(const N7Parameter (&table)[N], std::string_view code) {
  for (const N7Parameter& p : table) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

}  // namespace

// Shifted example: mask 0x0C with octet 0x2B gives 0x08 >> 2 = 2. Unshifted with mask 0x80 and
// octet 0x85 gives 128. Bit7 with octet 0x40 gives 1.
unsigned N7FieldValue(const N7Field& f, std::uint8_t octet, bool& suppress) {
  unsigned v = 0;
  switch (f.value) {
    case N7Value::Shifted:
      // Mask 0, used by the signal and CUG fields, yields 0 instead of shifting by countr_zero(0).
      v = f.mask ? static_cast<unsigned>(octet & f.mask) >> std::countr_zero(f.mask) : 0;
      break;
    case N7Value::Unshifted:
      v = octet & f.mask;
      break;
    case N7Value::Bit7:
      v = (octet >> 6) & 1u;
      break;
  }
  // Starts from the field's own setting; the rules below can only turn the prefix off.
  suppress = f.noPrefix;
  // Example: 32 becomes 255 and 7 becomes 6, both shown without a prefix; 10 stays 10 under the
  // field's noPrefix. Under Congestion, 5 becomes 0. MediumSpare is not handled here.
  if (f.rule == N7Rule::Category) {
    if (v >= 16 && v <= 223) {
      v = 255;
      suppress = true;
    } else if (v >= 6 && v <= 8) {
      v = 6;
      suppress = true;
    }
  } else if (f.rule == N7Rule::Congestion && v >= 3) {
    v = 0;
    suppress = true;
  }
  return v;
}

// Searches only the parameter rows; access transport elements need FindN7AccessElement.
const N7Parameter* FindN7Parameter(std::string_view code) {
  return FindIn(kParameters, code);
}

// "  Continuity" gives "Continuity"; an empty or all-blank title gives "".
std::string N7ParameterName(const N7Parameter& p) {
  const std::size_t start = p.title.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? std::string_view() : p.title.substr(start));
}

std::string N7ParameterName(std::string_view code) {
  const N7Parameter* p = FindN7Parameter(code);
  // An unknown code "99" gives "parameter 99".
  return p ? N7ParameterName(*p) : "parameter " + std::string(code);
}

const N7Parameter* FindN7AccessElement(std::string_view identifier) {
  return FindIn(kAccessElements, identifier);
}

std::span<const N7UsiGroup> N7UsiGroups() {
  return kUsiGroups;
}

// Main, and any value not listed, maps to the main file.
std::string_view N7UsiFileName(N7UsiFile f) {
  switch (f) {
    case N7UsiFile::Second:
      return "par_1D_2.txt";
    case N7UsiFile::Third:
      return "par_1D_3.txt";
    default:
      return "param_1D.txt";
  }
}

std::span<const N7Field> N7UuIndicatorFields(bool response) {
  // The response form includes the fourth field (mask 0x80); the request form stops after three.
  return std::span<const N7Field>(kUuIndicators).first(response ? 4 : 3);
}

std::span<const N7FileLayout> N7ParameterFiles() {
  return kFiles;
}

}  // namespace quorlen
