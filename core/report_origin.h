#pragma once
// Where a report came from, as the part of the program that received or made
// it knows: the main port (a serial line or a TCP connection), one of the
// exchange links, an import from a file or the clipboard, or a report this
// program generated itself (its status report and behaviour overview for the
// report server's clients). The sender sets it when it hands the report to the
// store writer; steps that must not act on an old imported copy, or on the
// program's own reports, ask it instead of guessing from the text.

#include <cstdint>

namespace quorlen {

struct ReportOrigin {
  enum class Kind : std::uint8_t { MainSerial, MainTcp, Link, Import, Own };
  Kind kind = Kind::MainSerial;
  std::uint8_t link = 0;  // 1..32 for Kind::Link

  static constexpr ReportOrigin MainPort(bool tcp) {
    return ReportOrigin{tcp ? Kind::MainTcp : Kind::MainSerial, 0};
  }
  static constexpr ReportOrigin FromLink(int n) {
    return ReportOrigin{Kind::Link, static_cast<std::uint8_t>(n)};
  }
  static constexpr ReportOrigin Imported() { return ReportOrigin{Kind::Import, 0}; }
  static constexpr ReportOrigin OwnReport() { return ReportOrigin{Kind::Own, 0}; }

  bool imported() const { return kind == Kind::Import; }
  bool own() const { return kind == Kind::Own; }
  friend bool operator==(const ReportOrigin&, const ReportOrigin&) = default;
};

}  // namespace quorlen
