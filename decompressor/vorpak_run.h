#pragma once
// One run of Vorpak's work list: every item in order is decoded into the
// file its name maps to, and each outcome becomes a line of the result list.

#include <functional>
#include <string>
#include <string_view>

#include "decompressor/decode_report_file.h"
#include "decompressor/output_name_mapper.h"
#include "decompressor/work_list.h"

namespace quorlen {

inline constexpr std::string_view kNothingToDo = "Nothing to do !";

// What the window does around each file: the hourglass before it, the
// result line and a redraw after it.
struct RunHooks {
  std::function<void()> beforeFile;
  std::function<void(const std::string& line)> resultLine;
  std::function<void()> afterFile;
};

struct RunOutcome {
  enum class End {
    kCompleted,    // every item was handled; the work list is emptied
    kNothingToDo,  // the work list was empty
  };
  End end = End::kCompleted;
  std::string error;  // the message to show for kNothingToDo
};

// The result lines: the output's name for a file written, then for each
// report the decoder left out (cut off, running into filler or into another
// report, damaged) "<item>: the report at byte <n> is left out: <why>";
// "<item> skipped" when the output would replace a file of the work list
// (the same file, under any name); "<item> not decoded: <why>", "<output>
// not written: <why>" or "<output> incomplete: <why>" when a file could not
// be read or written. The run goes on after each. Day indexes and
// statistics day files give no line. The OK state of the list is off during
// the run and on after it.
RunOutcome RunWorkList(WorkList& list, const OutputNameMapper& names, bool controlChars,
                       ReportFileDecoder& decoder, const RunHooks& hooks);

}  // namespace quorlen
