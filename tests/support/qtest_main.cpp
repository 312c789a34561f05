// The main of each folder's Qt Test program.
#include "support/qtest_main.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorlen::testing {
namespace {

std::map<std::string, QtTestRun>& Tests() {
  static std::map<std::string, QtTestRun> tests;
  return tests;
}

}  // namespace

bool RegisterQtTest(const char* file, QtTestRun run) {
  std::string name = file;
  name.erase(0, name.find_last_of('/') + 1);
  name.erase(name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
  Tests()[name] = run;
  return true;
}

}  // namespace quorlen::testing

int main(int argc, char** argv) {
  const auto& tests = quorlen::testing::Tests();
  const auto test = argc >= 2 ? tests.find(argv[1]) : tests.end();
  if (test == tests.end()) {
    std::fprintf(stderr, "usage: %s <test> [Qt Test options]\nits tests:\n", argv[0]);
    for (const auto& [name, run] : tests) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  // The test sees the command line a program of its own had: its own name
  // first, from which the application takes its name, in this program's
  // folder.
  std::string self = argv[0];
  self.erase(self.find_last_of('/') + 1);
  self += test->first;
  std::vector<char*> args{self.data()};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return test->second(argc - 1, args.data());
}
