// Quorlen's program entry. The main window is not built yet; until it is, the
// program says so instead of pretending to run.
#include <cstdio>

int main() {
  std::fprintf(stderr,
               "Quorlen: the main window is not built yet; this build only holds the "
               "libraries and their tests.\n");
  return 1;
}
