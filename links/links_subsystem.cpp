#include "links/links_subsystem.h"

#include "core/day_index.h"
#include "core/line_code.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

LinksSubsystem::LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry) : ctx_(ctx) {
  registry.AddSubsystem(*this);
  registry.AddHandOn(*this);
  // A step whose test holds ends the chain, also while its engine is not there.
  registry.AddExtraction(ExtractionStep{2, kCallOverFlowRank, "ExtractCallOverFlow",
                                        [this](const ReportInHand& r) {
                                          return r.record.Rrn == 7703 &&
                                                 state_.CallOverFlowActive && r.lines.size() > 21;
                                        },
                                        [this](const ReportInHand& r) {
                                          if (steps_ != nullptr) steps_->ExtractCallOverFlow(r);
                                        }});
  registry.AddExtraction(ExtractionStep{2, kDisplayConnRank, "ExtractDisplayConn",
                                        [this](const ReportInHand& r) {
                                          return r.record.Rrn == 1692 &&
                                                 ctx_.settings.multiPort.ReleaseSLIFConn &&
                                                 r.lines.size() > 21;
                                        },
                                        [this](const ReportInHand& r) {
                                          if (steps_ != nullptr) steps_->ExtractDisplayConn(r);
                                        }});
}

void LinksSubsystem::ResetForStartup() {
  LinksState& s = state_;
  s.ExchangeFlags.fill(1);
  s.GroupFlags.fill(1);
  s.DoublePagingOn = true;
}

void LinksSubsystem::LoadFiles() {
  bool& active = state_.CallOverFlowActive;
  active = false;
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) return;
  active = true;
  ctx_.lists.Cmd7703List = std::make_unique<StringList>();
  std::string text;
  if (ReadWholeFile(FindFileNoCase(ctx_.state.WorkDir, "Cmd7703List.txt"), text) != 0) return;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ctx_.lists.Cmd7703List->push_back(std::move(line));
    start = end + 1;
  }
}

void LinksSubsystem::Forward(const ReportInHand& report, bool firedCallOut) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  if (!ctx_.lists.ServerQueue) return;
  TThreadStringList& queue = *ctx_.lists.ServerQueue;
  if (!pref.ServerActive || !state_.AnyClientConnected()) {
    queue.Clear();
    return;
  }
  if (pref.ServerFiltered && !firedCallOut) return;
  const TDayIndexRecord& rec = report.record;
  const std::span<const std::string> lines = report.lines;
  const bool switchedOn = rec.Exchange < state_.ExchangeFlags.size() &&
                          state_.ExchangeFlags[rec.Exchange] != 0 &&
                          rec.Group < state_.GroupFlags.size() && state_.GroupFlags[rec.Group] != 0;
  const bool pagingReport =
      rec.Rrn == 35 && lines.size() > 18 &&
      (LineContains(lines, 18, " 883 CS") || LineContains(lines, 19, " 883 CS"));
  if (!switchedOn && !pagingReport) return;
  // The clients get the lines the store holds: a line over 255 characters
  // goes on in the next one, as it does in the data file.
  const std::vector<std::string> stored = StoredLines(lines);
  LockedList locked(queue);
  locked->push_back(std::string{kStx} + "\r\n");
  for (const std::string& line : stored) locked->push_back(line + "\r\n");
  locked->push_back(std::string{kEtx} + "\r\n");
}

}  // namespace quorlen
