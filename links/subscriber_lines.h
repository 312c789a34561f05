#pragma once
// Follow-up commands on subscriber lines, asked of a companion program:
// a call-overflow report (RRN 7703) is kept as a ".flw" copy in the folder
// CallOverFlowDir and asks for "DISPLAY-CONN:EN=<the last equipment number>;";
// a release report (RRN 1692) with its CLF or CLB flag set is kept as a
// ".rls" copy and asks for the line to be disabled, then initialised. The
// requests (code 2) go to the program the list "Cmd7703List.txt" names for
// the report's exchange, with the path of the copy and the list's fields.
//
// Report text never shapes a command: an equipment number, NA or NBR is used
// only when made of letters, digits, blanks, "-" and "/". Exchange names are
// made safe as file names, and a copy never replaces a file. An imported
// report is an old copy and asks for nothing: the line it names may be in
// another state today.

#include <array>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include "core/program_context.h"
#include "links/links_state.h"

namespace quorlen {

inline constexpr const char* kUnknownExchangeName = "UnKnownExchange";
inline constexpr const char* kCallOverFlowMark = "ORG/INC EN      :";
inline constexpr const char* kClfFlagMark = "CLF FLAG         =";
inline constexpr const char* kClbFlagMark = "CLB FLAG         =";
inline constexpr const char* kEnPhysMark = "EN PHYS (LOG)    =";

// The line of "Cmd7703List.txt" for an exchange: field 4 is the title of the
// receiving program, the others are passed on.
struct SubscriberLineTarget {
  std::string WindowTitle;            // field 4
  std::array<std::string, 4> Passed;  // fields 2, 3, 5, 6
};

// Field 1 of the line (the text before the first bar, trimmed) names the
// exchange; fields 2 to 6 are the second to sixth non-empty runs between bars,
// each cut to 255 characters. Nothing when the line names another exchange.
std::optional<SubscriberLineTarget> SubscriberLineTargetOf(std::string_view line,
                                                           std::string_view exchange);

// The target of the first line of list that names the exchange; nothing when
// none does. Any list of lines will do, so the loaded list is read in place.
template <std::ranges::input_range Lines>
std::optional<SubscriberLineTarget> FindSubscriberLineTarget(const Lines& list,
                                                             std::string_view exchange) {
  for (const auto& line : list) {
    if (std::optional<SubscriberLineTarget> t = SubscriberLineTargetOf(line, exchange)) return t;
  }
  return std::nullopt;
}

// The exchange name as a file name: "/", "\", ":", "*", "?", """, "<", ">",
// "|", control characters and a leading dot become "_".
std::string SafeFileNamePart(std::string_view name);

// True when text may enter a command: letters, digits, blanks, "-", "/".
bool CommandValueSafe(std::string_view text);

// Characters first..last (from 1) of line, blanks where the line is short.
std::string Columns(std::string_view line, std::size_t first, std::size_t last);

class SubscriberLineRequests : public LinkExtraction {
 public:
  // Cmd7703List: the lines of "Cmd7703List.txt" that name the program of
  // each exchange (LinksState's, read at start-up).
  SubscriberLineRequests(ProgramContext& ctx, const StringList& Cmd7703List)
      : ctx_(ctx), Cmd7703List_(Cmd7703List) {}

  void ExtractCallOverFlow(const ReportInHand& report) override;
  void ExtractDisplayConn(const ReportInHand& report) override;

  // Saves the report's lines, each ended by CR LF, as a new file named by
  // the exchange, "_", the 16-digit stamp of now, a letter A to Z when the
  // name is taken, and ext. Returns the path (also of a copy that failed:
  // one cut short by a failed write is removed and logged); nothing when
  // every letter was taken (logged).
  std::optional<std::string> SaveCopy(std::span<const std::string> lines,
                                      const std::string& exchange, const char* ext);

 private:
  // The folder CallOverFlowDir, made level by level, ending in '/'.
  std::string Folder();
  // Queues target + "|00002|4323|" + exchange + "|" + path + the passed
  // fields + command, unless something would shift the receiver's fields
  // or no program is named (both logged).
  void Queue(const char* step, const std::string& exchange, const std::string& path,
             std::initializer_list<std::string> commands);

  ProgramContext& ctx_;
  const StringList& Cmd7703List_;
};

}  // namespace quorlen
