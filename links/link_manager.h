#pragma once
// The multi-link manager without its window: 32 TCP links to exchanges (plain
// text with a log-on script, an MMC log-in, or the framed protocol) and the
// internal link 33 for imported and generated reports. Bytes come in from a
// LinkTransport, reports go out to the store writer; the supervisor, the log-in
// time-outs and every wait of a dialogue are timed states driven by the
// injected clock through Pump (10 ms), Tick1s and Tick60s.
//
// The manager owns and drives its parts: the table and Apply
// (LinkTableEditor), the supervisor (LinkSupervisor), reception from the
// sockets into the link queues (LinkReception), the report mover
// (LinkHandOver) and the event log they all write (LinkEventLog).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "links/link_event_log.h"
#include "links/link_hand_over.h"
#include "links/link_reception.h"
#include "links/link_record.h"
#include "links/link_supervisor.h"
#include "links/link_table.h"
#include "links/link_table_editor.h"

namespace quorlen {

class LinkManager {
 public:
  LinkManager(Clock& clock, SharedState& state, Settings& settings, ReferenceTables& tables,
              LinkTransport& transport, LinkStore store);
  ~LinkManager();
  LinkManager(const LinkManager&) = delete;
  LinkManager& operator=(const LinkManager&) = delete;

  void SetView(LinkView* view) { view_ = view != nullptr ? view : &noView_; }
  // The port framed links connect to (tests use their own).
  void SetFramedPort(std::uint16_t port) { reception_.SetFramedPort(port); }

  // --- the table and Apply ---
  LinkRow& row(int n) { return table_.row(n); }
  CredentialEdits& credentials() { return table_.credentials(); }
  // The rows and the "MMC" box from the settings (the window's creation).
  void FillRows() { table_.FillRows(); }
  // Apply: the credentials, every row, the settings written, and one
  // supervisor step.
  void Apply() { supervisor_.Apply(); }
  // A mode box of row n clicked (the box already shows its new state).
  void ToggleEpg(int n);
  void ToggleMmc(int n);
  void UpdateExchangeName() { table_.UpdateExchangeName(); }
  // The window's height changed: stored once the delayed restore is over.
  void WindowResized(int height) { table_.WindowResized(height); }
  bool sizeLocked() const { return table_.sizeLocked(); }

  // --- the sockets' events ---
  void Connected(int n);
  void Readable(int n) { reception_.Readable(n); }
  // code: the Windows number of the error; text: its description.
  void SocketError(int n, int code, const std::string& text) {
    reception_.SocketError(n, code, text);
  }
  void RemoteClosed(int n);

  // --- link 33 ---
  // One imported or generated report, each line followed by LF; false while
  // the manager is stopped.
  bool FromFile33Read(const StringList& lines) { return reception_.FromFile33Read(lines); }
  // Adds items straight to link 33's queue (the report server's reports).
  void AddToImportQueue(const StringList& items) { reception_.AddToImportQueue(items); }

  // Stage 2 of the pump for link n: what was read goes through the link's
  // decoder and assembler into its queue.
  void TreatQueue(int n) { reception_.TreatQueue(n); }

  // --- timers ---
  // The 10 ms pump: due dialogue steps, socket reads, treatment, the report
  // mover and the hand-over.
  void Pump();
  // The supervisor, the framed log-in time-outs and the end of the error
  // log's runs of link lines.
  void Tick1s();
  // The MMC idle count.
  void Tick60s() { reception_.IdleMinuteTick(); }

  // Reports received in full are filed now (before the program sets
  // Closing); then the links stop and every socket closes.
  void FileReceived() { handOver_.FileReceived(); }
  void Stop() { reception_.Stop(); }
  // The reports still arriving at the close whose first parts were filed,
  // for the next start (LinkReception::ResendText).
  std::string ResendText() const { return reception_.ResendText(); }
  void LoadResend(std::string_view text) { reception_.LoadResend(text); }
  void OnResendChange(std::function<void(const std::string&)> save) {
    reception_.OnResendChange(std::move(save));
  }
  bool stopped() const { return reception_.stopped(); }

  // --- state ---
  TLinkRecord& link(int n) { return reception_.link(n); }
  const std::deque<std::string>& eventLog() const { return log_.lines(); }
  int reconnectFactor() const { return supervisor_.reconnectFactor(); }
  int supervisorWait() const { return supervisor_.wait(); }
  bool applyPending() const { return table_.applyPending(); }
  // Reports of link 33 not yet handed on (the import's end holds for them).
  int ImportItemsWaiting() const {
    const TLinkRecord& l = reception_.link(kImportLink);
    return l.ReportCounts + (l.ReceiveBuffer.empty() ? 0 : 1);
  }
  // Complete reports the links hold that the store has not taken yet.
  int ReportsWaiting() const {
    int n = 0;
    for (int k = 1; k <= kImportLink; ++k) n += reception_.link(k).ReportCounts;
    return n;
  }
  // Memory the link holds in buffers (the benchmark's figure).
  std::size_t BytesHeld(int n) const { return reception_.BytesHeld(n); }

  // The event-log time stamp "yy/mm/dd-hh:nn:ss".
  static std::string DateTimeText(const DateTime& t) { return LinkEventLog::DateTimeText(t); }

 private:
  // The manager before anything shows it.
  class NoView final : public LinkView {
    void SetStatusLine2(const std::string&) override {}
    void WriteTerminal(std::string_view) override {}
    void RepaintTerminal() override {}
    void RowChanged(int) override {}
    void EventLogChanged() override {}
    void RestoreWindow() override {}
    void SupervisorPosition(int) override {}
    void RestoreHeight(int, bool) override {}
  };
  NoView noView_;
  LinkView* view_ = &noView_;
  LinkEventLog log_;
  LinkTableEditor table_;
  LinkReception reception_;
  LinkSupervisor supervisor_;
  LinkHandOver handOver_;
  bool pumpBusy_ = false;
};

}  // namespace quorlen
