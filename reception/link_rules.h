#pragma once
// A link's rules: arrival keeps the bytes as one text; the feed takes it
// whole, marks report starts and ends (Start, End) and passes every kept line
// (Line); the link keeps its own queue of them.

#include <cstddef>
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
  bool CutShort() override { return true; }
  // The link's queue was emptied for its size; the report marks start afresh.
  void ResetReportFlags();

 private:
  void AssembleLines(std::string_view text);
  void LineEnd();
  bool Mark(char mark, ReceptionEvent::Kind kind);

  AssemblerCore& core_;
  bool outsideReport_ = false;
  bool firstLinePending_ = false;
};

}  // namespace quorlen
