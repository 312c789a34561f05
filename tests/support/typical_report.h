#pragma once
// A typical exchange printout for benchmarks: header, alarm line, rules,
// columns of figures with wide blank runs, and an empty line; n varies the
// time, the figures and the sequence number.

#include <string>
#include <vector>

namespace quorlen::testing {

std::vector<std::string> TypicalReport(int n);

}  // namespace quorlen::testing
