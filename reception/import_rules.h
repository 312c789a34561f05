#pragma once
// An import's rules: the lines of a text file of reports, fed as they are
// read. STX and ETX end the report collected so far and a CR ends a line;
// a file has no log-in, answer-back, Nortel cut or shift-out. The report's
// lines begin with an item holding STX alone, as a link's reports do, and a
// report handed over (Report) carries in its text the mark that ended it
// (empty when its size cut it).

#include <cstddef>
#include <string_view>

#include "reception/assembler_core.h"

namespace quorlen {

class ImportRules final : public AssemblerRules {
 public:
  explicit ImportRules(AssemblerCore& core) : core_(core) {}

  void Receive(std::string_view bytes) override { core_.queued.append(bytes); }
  bool FeedLines(std::size_t maxLines) override;
  // A file has no silence and no connection to end.
  void QueueEnd() override {}
  bool CutShort() override { return true; }

 private:
  bool Communicate(char c);
  bool ReportMark(char mark);
  bool LineEnd();

  AssemblerCore& core_;
  bool headerPending_ = false;
};

}  // namespace quorlen
