#pragma once
// Lines of an RRN 121 report: N7 traces of the message types of a call and of
// circuit maintenance, in the new layout (header, TIME/MSG line, DETAIL dump)
// and the old one (RECEIVED line, dump lines), with parameters that every
// shipped text file of the decoder is needed for.

#include <string>
#include <vector>

namespace quorlen::testing {

// "N7-SIGNALLING" and then `messages` messages, the sample ones in turn.
std::vector<std::string> N7SampleTrace(int messages);
// How many different messages the sample holds.
int N7SampleMessageCount();

}  // namespace quorlen::testing
