#pragma once
// Decodes one collected N7 message: the service information octet and
// routing label, the circuit identification code, the ISUP message type with
// its name, and the parameters of the message types it knows.

#include <cstdint>
#include <string>
#include <string_view>

#include "n7/digits.h"
#include "n7/expansion.h"

namespace quorlen {

// Decodes N7HexBuffer into x's output, empties it and sets N7LineState to 0.
// A dump that ends before the message does shows what it holds and then a
// line that names the first part it lacks; nothing past its end is decoded.
void DecodeN7Message(N7Expansion& x);

// The text of a service digit from "ssf.txt" (subService) or "si.txt": the
// first line that starts with the digit, from its third character on. A
// missing file adds its warning line.
bool LookupServiceText(N7Expansion& x, std::string& text, char digit, bool subService);
// The text of a message type from "msg_type.txt": the first line that starts
// with the two digits, from its fourth character on.
bool LookupMessageTypeText(N7Expansion& x, std::string& text, std::string_view type);

struct N7RoutingLabel {
  std::uint16_t dpc = 0, opc = 0, sls = 0;
};
// From digits 3-10: four octets sent low octet first.
N7RoutingLabel DecodeRoutingLabel(const N7Digits& d);

enum class MessageClass : std::uint8_t { NotUsed = 0, NoParameters = 1, Decoded = 2, Other = 4 };
MessageClass ClassifyMessageType(std::string_view type);

// The mandatory and optional parameters of a message of a decoded type.
void DecodeMessageParameters(N7Expansion& x, const N7Digits& d, std::string_view type);
// One parameter of an optional part: n octets from digit position p.
void DecodeOptionalParameter(N7Expansion& x, const N7Digits& d, std::string_view code, int n,
                             int p);

}  // namespace quorlen
