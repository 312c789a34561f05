#pragma once
// Copy orders from other programs: the server side of the topic
// "QuorlenTopic" with its item "QuorlenItem" (the transport is
// platform/qt/local_dde.h). Two macros:
//
//   IDENTITY service topic item word5 .. word10
//       registers where the end of an ordered copy is told: the acknowledge
//       macro is word 5, then " " and word 6, then "," and each of words 7
//       to 10 that is present.
//   COPY target firstDay firstTime lastDay lastTime filter exchange coded width
//       copies the reports of the period that pass filter (0..61) and
//       exchange (0..64) into target, coded when word 9 is "TRUE", cut at
//       width (0..999; below 40: 80) when word 10 is given. A number is
//       digits alone and never cut to fit: anything else refuses the order.
//
// Only the first line of a macro counts, at most 255 characters; words are
// separated by any run of blanks and commas; the macro is taken in upper case
// except the COPY target, which keeps its case. The target must be an absolute
// path without "..", control characters, not a folder or a device, outside
// the data folder
// (which holds the store, the reference, settings and queue files and the
// log) by any way in, and no second name of a file at its top
// (core/own_files.h); the period must be real days and times. An order is
// also refused while another job writes into the copy target (a copy, an
// export, printing to a file). A refused order is answered "0", noted in
// the error log and starts nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dde_frames.h"

namespace quorlen {

struct ProgramContext;

inline constexpr const char* kDdeTopicName = "QuorlenTopic";
inline constexpr const char* kDdeItemName = "QuorlenItem";
inline constexpr const char* kCopyAbortedMacro = "Quorlen CopyAborted";

struct DdeState {
  std::string DdeAckService, DdeAckTopic, DdeAckItem;  // the registered client
  std::string XEdit;                                   // the acknowledge macro
  std::string Edit1;                                   // the data of QuorlenItem
  bool DdeCopyStarting = false;                        // a COPY is being started
  bool PokeGuard = false;
};

// Words 1..10 of a macro's first line (at most 255 characters), separated by
// blanks and commas; missing words are empty.
std::vector<std::string> MacroWords(std::string_view macro);

// Why a copy target named by another program is refused; empty when it may
// be written. The name is looked at itself (a symbolic link is refused); the
// opening checks the file again on its descriptor (core/buffered_target.h).
std::string CopyTargetRefusal(const std::string& target, const std::string& WorkDir);

// Why the period of a COPY order is refused, naming the field ("first day
// \"99999999\" is not a day (yyyymmdd)"); empty when it is good. Days are
// calendar dates of 8 digits, times 6 digits up to 24 hours 59 minutes 59
// seconds, and the period may not end before it begins.
std::string CopyPeriodRefusal(const std::string& firstDay, const std::string& firstTime,
                              const std::string& lastDay, const std::string& lastTime);

class DdeServer : public DdeServerHandler {
 public:
  DdeServer(ProgramContext& ctx, DdeState& state, DdeClient& client);

  // Stops a viewer search before a copy is queued (the viewer sets it).
  std::function<void()> stopSearch;

  bool Execute(const std::string& macro) override;
  bool Poke(const std::string& item, const std::string& data) override;
  std::optional<std::string> Request(const std::string& item) override;

  // Tells the registered client that the ordered copy ended (or, aborted,
  // "Quorlen CopyAborted"), then forgets it; a client that cannot be
  // reached keeps its registration.
  void SendAcknowledge(bool aborted);

 private:
  bool Identity(const std::vector<std::string>& w);
  bool Copy(const std::vector<std::string>& w, const std::string& target);

  ProgramContext& ctx_;
  DdeState& state_;
  DdeClient& client_;
};

}  // namespace quorlen
