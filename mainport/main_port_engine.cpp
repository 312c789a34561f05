#include "mainport/main_port_engine.h"

#include "core/settings.h"

namespace quorlen {

MainPortEngine::MainPortEngine(ProgramContext& ctx, PortTransport& transport,
                               MainPortWindow* window, Poster& poster, ReportOffer offer,
                               EngineFlags flags)
    : ctx_(ctx),
      window_(window),
      poster_(poster),
      portSide_(*this),
      offer_(std::move(offer)),
      port_(ctx.clock, ctx.state, ctx.settings, ctx.mainPort, ps_, transport, portSide_),
      reception_(ctx.state, ctx.settings, ps_, static_cast<ReceptionHost&>(*this),
                 flags.ModemTaken),
      import_(ctx, ps_, static_cast<ImportHost&>(*this)),
      comFeedBusy_(flags.ComFeedBusy) {
  // Received characters enter the reception and then ask for a feed. Backlog and the held report
  // come from the reception. The connection's end also flushes terminal text that had been
  // waiting.
  port_.SetReceiver(
      [this](std::string_view chars) {
        reception_.ComPort1TriggerAvail1(chars);
        AskForArrivalFeed();
      },
      [this] { return reception_.Backlog(); },
      [this] {
        reception_.ConnectionEnded();
        ShowFed();
      },
      [this] { return reception_.HoldsReport(); });
}

void MainPortEngine::AskForArrivalFeed() {
  // A report the inbox refused waits for the tick's feed, which offers it again.
  if (arrivalFeedAsked_ || reception_.HoldsReport() || reception_.Backlog() == 0) return;
  // Only one feed step is posted at a time. FeedArrived clears this flag first and asks again
  // after feeding, so data that arrived meanwhile is fed by the next step.
  arrivalFeedAsked_ = true;
  // The step runs from the event loop, which no longer runs once the engine goes.
  poster_.Post([this] { FeedArrived(); });
}

void MainPortEngine::FeedArrived() {
  arrivalFeedAsked_ = false;
  bool ownFlag = false;
  // Without a shared flag, busy refers to a local false, which guards only this call.
  bool& busy = comFeedBusy_ != nullptr ? *comFeedBusy_ : ownFlag;
  // The timer's feed runs further up the stack, or the start-up holds the
  // feed: the tick feeds.
  if (busy) return;
  {
    // Hold sets the flag for the feed and clears it when the block is left, also when FeedSlice
    // throws.
    struct Hold {
      bool& flag;
      explicit Hold(bool& f) : flag(f) { flag = true; }
      ~Hold() { flag = false; }
    } hold(busy);
    reception_.FeedSlice();
  }
  ShowFed();
  AskForArrivalFeed();
  // Reading paused while the feed was behind: the port's data comes in now.
  port_.DataAvailable();
}

void MainPortEngine::PortSide::ShowReceived(std::string_view bytes) {
  // Each piece is tagged with the lines received so far. A piece tagged 3 waits while LinesFed is
  // 2.
  engine_.forTerminal_.push_back({std::string(bytes), engine_.reception_.LinesReceived(), true});
  engine_.ShowFed();
}

void MainPortEngine::WriteTerminal(std::string_view text) {
  // Messages carry 0, so they wait only behind pieces queued before them and a held report.
  forTerminal_.push_back({std::string(text), 0, false});
  ShowFed();
}

void MainPortEngine::ShowFed() {
  while (!forTerminal_.empty()) {
    ForTerminal& next = forTerminal_.front();
    // Order is kept: a waiting front entry blocks every entry behind it.
    if (next.afterLine > reception_.LinesFed() || reception_.HoldsReport()) return;
    if (window_ != nullptr) {
      if (next.received) {
        window_->ShowReceived(next.bytes);
      } else {
        window_->WriteTerminal(next.bytes);
      }
    }
    forTerminal_.pop_front();
  }
}

void MainPortEngine::ReceptionTimeouts() {
  // After the tick's feed.
  ShowFed();
  reception_.SilenceTimeout();
  port_.InputBufferTick();
  reception_.NortelTimeout();
  if (importPanel_ && !ctx_.mainPort.ImportRunning) {
    importPanel_ = false;
    ShowStatusLine(1, portPanel_);
  }
}

void MainPortEngine::PortSide::SetStatusLine(int n, const std::string& text) {
  if (n == 1) {
    engine_.portPanel_ = text;
    // While an import shows its count there, the port's text waits.
    if (engine_.importPanel_) return;
  }
  if (n == 2 && engine_.note_) {
    engine_.note_(text);
    return;
  }
  engine_.ShowStatusLine(n, text);
}

void MainPortEngine::PortSide::WritePortSettings() {
  quorlen::WritePortSettings(engine_.ctx_.settings, engine_.ctx_.state);
}

void MainPortEngine::ShowStatusLine(int n, const std::string& text) {
  if (window_ != nullptr) window_->SetStatusLine(n, text);
}

void MainPortEngine::SetStatusLine1(const std::string& text) {
  importPanel_ = true;
  ShowStatusLine(1, text);
}

Offered MainPortEngine::OfferReport(StringList& lines, std::uint8_t flagByte) {
  return OfferTo(offer_, lines, flagByte, Origin());
}

Offered MainPortEngine::OfferImportedReport(StringList& lines, std::uint8_t flagByte) {
  return OfferTo(offer_, lines, flagByte, ReportOrigin::Imported());
}

void MainPortEngine::ImportFileEnded() {
  if (importView_) importView_->ImportFileEnded();
}

void MainPortEngine::ImportStoppedEarly(const std::string& text) {
  if (importTell_) importTell_(text);
  if (importView_) importView_->ImportStoppedEarly(text);
}

void MainPortEngine::ShowImportCount(const std::string& statusText, const std::string& dialogText) {
  importPanel_ = true;
  ShowStatusLine(1, statusText);
  if (importView_) importView_->ShowImportCount(statusText, dialogText);
}

bool MainPortEngine::FromFile33Read(TThreadStringList& lines) {
  ImportQueue* queue = ctx_.registry.importQueue;
  // False when no import queue is registered.
  return queue != nullptr && queue->TakeImportedReport(lines);
}

}  // namespace quorlen
