#include "support/n7_traces.h"

#include <iterator>

namespace quorlen::testing {
namespace {

struct Message {
  const char* mnemonic;  // nullptr: old layout
  const char* dump;      // after the service octet, routing label and circuit
};

// Each after "85 12 34 56 78 3F 0A": national network, ISDN user part,
// DPC 13330, OPC 8536, circuit 2623.
const Message kMessages[] = {
    {"IAM",
     "01 00 20 01 0A 00 02 08 06 83 10 21 43 65 07 0A 06 83 13 21 43 65 07 08 01 00 "
     "1D 05 88 10 80 21 C8 1A 04 00 12 00 05 00"},
    {"ACM", "06 16 14 01 29 01 01 37 01 00 00"},
    {nullptr, "2C 01 01 29 01 01 00"},  // call progress
    {"ANM", "09 01 11 02 16 14 21 05 03 13 21 43 65 C0 06 06 83 13 21 43 05 1D 03 80 90 A3 00"},
    {"REL", "0C 02 04 02 80 90 2A 01 00 20 03 AA BB CC 03 04 7D 02 91 81 27 01 01 00"},
    {"RLC", "10 00"},
    {nullptr, "17 01 01 07"},        // circuit group reset
    {nullptr, "18 00 01 02 07 81"},  // circuit group blocking
    {"SUS", "0D 00 00"},
};

}  // namespace

int N7SampleMessageCount() {
  return static_cast<int>(std::size(kMessages));
}

std::vector<std::string> N7SampleTrace(int messages) {
  std::vector<std::string> report = {"N7-SIGNALLING"};
  for (int i = 0; i < messages; ++i) {
    const Message& m = kMessages[i % std::size(kMessages)];
    const std::string dump = std::string("85 12 34 56 78 3F 0A ") + m.dump;
    if (m.mnemonic) {
      report.insert(report.end(),
                    {"N7 MESSAGE", std::string("  TIME = 10:15:00  MSG = ") + m.mnemonic,
                     "        DETAIL = " + dump, ""});
    } else {
      report.insert(report.end(), {"MESSAGE RECEIVED", "LINK 1", "", dump, ""});
    }
  }
  return report;
}

}  // namespace quorlen::testing
