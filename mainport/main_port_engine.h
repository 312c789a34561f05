#pragma once
// The main port, its reception and the report import put together: one
// object `Program` holds and calls from its ticks and its idle pass (the main
// window's keys and menu commands reach it through `Program::portEngine`). It
// routes what the reception sends to the port, what it hands over to the
// store writer, and what the port shows to the window.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "core/program_context.h"
#include "core/report_inbox.h"
#include "mainport/main_port.h"
#include "mainport/port_state.h"
#include "mainport/reception.h"
#include "mainport/report_import.h"
#include "platform/post.h"

namespace quorlen {

// The flags the engine shares with the 100-ms timer.
struct EngineFlags {
  // The feed's guard, shared with the 100-ms timer's feed.
  bool* ComFeedBusy = nullptr;
  // The modem-sharing program holds the modem: the reception's feed pauses.
  const bool* ModemTaken = nullptr;
};

// What the import shows of itself in its dialog, while the dialog is open.
class ImportView {
 public:
  virtual ~ImportView() = default;
  virtual void ImportFileEnded() = 0;
  virtual void ImportStoppedEarly(const std::string& text) = 0;
  virtual void ShowImportCount(const std::string& statusText, const std::string& dialogText) = 0;
};

// The port panel's text before the port says anything.
inline constexpr const char* kPortPanelStart = "Waiting!";

class MainPortEngine : private ReceptionHost, private ImportHost {
 public:
  // window: where the port shows itself (null: nowhere, until one is
  // attached); offer: the store's inbox, which the port's reports and the
  // imported ones go to; poster runs the feed on arrival from the event loop.
  MainPortEngine(ProgramContext& ctx, PortTransport& transport, MainPortWindow* window,
                 Poster& poster, ReportOffer offer, EngineFlags flags = {});

  void AttachWindow(MainPortWindow* window) { window_ = window; }
  // The port's notes (status line 2) go to note rather than to the window.
  void SetNoteLine(std::function<void(const std::string&)> note) { note_ = std::move(note); }
  // What the import has to tell (an import that stopped early) goes to tell.
  void SetImportMessages(std::function<void(const std::string&)> tell) {
    importTell_ = std::move(tell);
  }
  // The port is attached to the live terminal: typed keys go to the exchange.
  bool terminalActive() const { return terminalActive_; }

  MainPortState& state() { return ps_; }
  MainPort& port() { return port_; }
  Reception& reception() { return reception_; }
  ReportImport& import() { return import_; }
  // The program's: the import dialog's reformatting posts its slices here.
  Poster& poster() { return poster_; }
  void SetImportView(ImportView* view) { importView_ = view; }

  // The feed as bytes arrive: a slice of the lines waiting (posted by
  // AskForArrivalFeed after a read). Asks for the next slice while lines
  // wait, and reads the port again once the feed has caught up with what
  // held the reading back.
  void FeedArrived();
  // Posts the feed on arrival while received lines wait (one at a time).
  void AskForArrivalFeed();

  // A line of the program's on the live terminal, after what it shows of
  // the exchange's.
  void WriteTerminal(std::string_view text);

  // The reception's part of the 100-ms tick after the feed: the silence
  // time-out, reading a port whose data waited, the Nortel time-out. Once an
  // import has ended, the port panel shows the port's own text again in
  // place of the import's count.
  void ReceptionTimeouts();

 private:
  // ReceptionHost.
  void Putstring1(std::string_view S) override { port_.Putstring1(S); }
  int OutFree() override { return port_.OutFree(); }
  void PutChar(char c) override { port_.PutChar(c); }
  Offered OfferReport(StringList& lines, std::uint8_t flagByte) override;
  ReportOrigin Origin() const override { return ReportOrigin::MainPort(port_.socketPort()); }
  void UpdateTerminal() override {
    if (window_ != nullptr) window_->UpdateTerminal();
  }
  // ImportHost.
  Offered OfferImportedReport(StringList& lines, std::uint8_t flagByte) override;
  void ImportFileEnded() override;
  void ImportStoppedEarly(const std::string& text) override;
  void ShowImportCount(const std::string& statusText, const std::string& dialogText) override;
  void SetStatusLine1(const std::string& text) override;
  bool FromFile33Read(TThreadStringList& lines) override;

  // The port's way to the window: it keeps the port panel's last text, sends
  // the notes to the note line, and keeps the port's own state itself.
  class PortSide : public MainPortHost {
   public:
    explicit PortSide(MainPortEngine& engine) : engine_(engine) {}
    void SetStatusLine(int n, const std::string& text) override;
    void Status() override {
      if (MainPortWindow* w = engine_.window_) w->Status();
    }
    void ShowReceived(std::string_view bytes) override;
    void WriteTerminal(std::string_view text) override { engine_.WriteTerminal(text); }
    void UpdateTerminal() override { engine_.UpdateTerminal(); }
    void SetTerminalActive(bool on) override { engine_.terminalActive_ = on; }
    std::optional<std::string> ChoosePort(const std::vector<std::string>& ports) override {
      MainPortWindow* w = engine_.window_;
      return w != nullptr ? w->ChoosePort(ports) : std::nullopt;
    }
    void WritePortSettings() override;

   private:
    MainPortEngine& engine_;
  };
  void ShowStatusLine(int n, const std::string& text);
  // The live terminal shows the received characters only once the feed has
  // taken the lines they end: every report among them is in the store's
  // inbox (or held by the reception) before the terminal reads a byte of
  // what follows it, so no fault of the display can cost a report received.
  // The program's own lines keep their place among them.
  struct ForTerminal {
    std::string bytes;
    std::uint64_t afterLine;  // the received lines the feed must have taken
    bool received;
  };
  void ShowFed();

  ProgramContext& ctx_;
  MainPortWindow* window_;
  Poster& poster_;
  std::function<void(const std::string&)> note_;
  std::function<void(const std::string&)> importTell_;
  bool terminalActive_ = false;
  PortSide portSide_;
  std::string portPanel_ = kPortPanelStart;
  bool importPanel_ = false;  // the port panel shows the import's count
  ReportOffer offer_;
  MainPortState ps_;
  MainPort port_;
  Reception reception_;
  ReportImport import_;
  ImportView* importView_ = nullptr;
  bool* comFeedBusy_ = nullptr;
  bool arrivalFeedAsked_ = false;
  std::deque<ForTerminal> forTerminal_;
};

}  // namespace quorlen
