#pragma once
// A link's rules: arrival keeps the bytes as one text; the feed takes it
// whole, marks report starts and ends (Start, End) and passes every kept line
// (Line); the link keeps its own queue of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reception/assembler_core.h"

namespace quorlen {

class LinkRules final : public AssemblerRules {
 public:
  explicit LinkRules(AssemblerCore& core) : core_(core) {}

  void Receive(std::string_view bytes) override { core_.queued.append(bytes); }
  bool FeedLines(std::size_t maxLines) override;
  // A link's text waits whole, without items: an end put into it would be a
  // byte the exchange never sent, and an item Feed never takes away.
  void QueueEnd() override {}
  // The connection ended: the line being assembled has no end and is no
  // part of a report, and the report marks start afresh.
  bool CutShort() override;
  // The link's queue was emptied for its size; the report marks start afresh.
  void ResetReportFlags();

 private:
  void AssembleLines(std::string_view text);
  void LineEnd();
  bool Mark(char mark, ReceptionEvent::Kind kind, std::uint8_t flags = 0);

  AssemblerCore& core_;
  bool outsideReport_ = false;
  bool firstLinePending_ = false;
  // Line ends seen since the last STX: CR and LF.
  bool crSeen_ = false;
  bool lfSeen_ = false;
};

}  // namespace quorlen
