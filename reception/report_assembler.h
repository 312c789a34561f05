#pragma once
// The report assembler: one receiver's way from the exchange's bytes to
// reports. Bytes go in through Receive (as they arrive) and Feed (when the
// receiver is ready to hand reports on); what the rules find comes out as
// events to one callback: bytes to send to the exchange, and the report marks,
// lines and finished reports. The assembler owns every buffer it needs, so a
// program can run one per port or link; it knows nothing of ports, windows,
// settings files or the store.
//
// Three sets of rules over one shared core (assembler_core.h), chosen by the
// configured mode:
// - MainPort (main_port_rules.h): shift-out, item framing between STX and
//   ETX, the log-in dialogue, the answer-back, a report handed over whole
//   with its flag byte and ACK at ETX.
// - Link (link_rules.h): the text fed whole, Start, Line and End marks.
// - Import (import_rules.h): a file's lines, a report handed over whole
//   behind its STX item at STX or ETX.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/own_reply.h"
#include "core/thread_string_list.h"
#include "reception/assembler_core.h"
#include "reception/import_rules.h"
#include "reception/link_rules.h"
#include "reception/main_port_rules.h"

namespace quorlen {

class ReportAssembler {
 public:
  explicit ReportAssembler(ReceptionEvents& events, AssemblerConfig config = {})
      : core_(events, std::move(config)) {}
  // The rules hold on to this assembler's core.
  ReportAssembler(const ReportAssembler&) = delete;
  ReportAssembler& operator=(const ReportAssembler&) = delete;

  // The mode may still change here before the first bytes: the rules follow
  // it.
  AssemblerConfig& config() { return core_.config; }

  // Bytes just received. Main port: ACK events and the shift-out rule now;
  // the bytes wait by lines for Feed. Link: they wait, as one text, for Feed.
  void Receive(std::string_view bytes) { rules().Receive(bytes); }
  // Feeds what waits. Main port: the lines complete when called, until an
  // event stops the feed. Link: all of it, as one text. True when nothing
  // stopped it.
  bool Feed() { return FeedLines(SIZE_MAX); }
  // Main port: at most maxLines of the lines waiting (a slice of a long
  // backlog); link: as Feed.
  bool FeedLines(std::size_t maxLines) { return rules().FeedLines(maxLines); }
  bool Feed(std::string_view bytes) {
    Receive(bytes);
    return Feed();
  }
  // Main port: lines waiting for the feed; the characters after the last
  // line end do not count.
  std::size_t backlog() const { return core_.itemEnds.size(); }
  // Main port: the lines queued since the start, and of those the lines the
  // feed has taken (every report they ended has been handed over).
  std::uint64_t itemsQueued() const { return core_.itemsQueued; }
  std::uint64_t itemsFed() const { return core_.itemsQueued - core_.itemEnds.size(); }
  // Main port: an ETX after the lines waiting now, as if it had arrived (not
  // acknowledged, since the exchange never sent it): the silence time-out.
  void QueueEnd() { rules().QueueEnd(); }
  // Main port: the lines collected hand over as a report with flags (the
  // Nortel time-out); nothing when none are collected.
  bool EndReport(std::uint8_t flags) { return mainPort_.EndReport(flags); }
  // Main port, the connection ended: everything waiting is fed, then a
  // report of at least 4 lines still collected is handed over cut short and
  // fewer lines are dropped. False when a report could not be taken (the
  // rest waits as before).
  bool CutShort() { return rules().CutShort(); }

  // Link: the link's queue was emptied for its size; the report marks start
  // afresh.
  void ResetReportFlags() { link_.ResetReportFlags(); }

  // Main port state the receiver reads or sets.
  std::size_t lineCount() const { return core_.lines.size(); }
  const StringList& lines() const { return core_.lines; }
  bool headerPending() const { return mainPort_.headerPending(); }
  bool loginPending() const { return mainPort_.loginPending(); }
  void SetLoginPending(bool on) { mainPort_.SetLoginPending(on); }
  // ESC went to the exchange since the last ETX: ETB gets the assignment.
  bool escSent() const { return mainPort_.escSent(); }
  void SetEscSent(bool on) { mainPort_.SetEscSent(on); }
  const BannerFields& banner() const { return mainPort_.banner(); }
  OwnReplyCheck& ownReply() { return mainPort_.ownReply(); }
  // The line being assembled.
  std::string_view line() const { return core_.line; }
  // Bytes received and not yet fed, the line being queued included.
  std::size_t waitingBytes() const { return core_.queued.size() - core_.fedAt; }

 private:
  AssemblerRules& rules() {
    switch (core_.config.mode) {
      case AssemblerMode::Link:
        return link_;
      case AssemblerMode::Import:
        return import_;
      case AssemblerMode::MainPort:
        break;
    }
    return mainPort_;
  }

  AssemblerCore core_;
  MainPortRules mainPort_{core_};
  LinkRules link_{core_};
  ImportRules import_{core_};
};

}  // namespace quorlen
