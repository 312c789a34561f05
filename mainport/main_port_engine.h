#pragma once
// The main port, its reception and the report import put together: one
// object the main window holds and calls from its timers, its idle handler
// and its menu commands. It routes what the reception sends to the port, what
// it hands over to the store writer, and what the port shows to the window.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/program_context.h"
#include "core/report_inbox.h"
#include "mainport/main_port.h"
#include "mainport/port_state.h"
#include "mainport/reception.h"
#include "mainport/report_import.h"

namespace quorlen {

// The flags the engine shares with the 100-ms timer.
struct EngineFlags {
  // The feed's guard, shared with the 100-ms timer's feed.
  bool* ComFeedBusy = nullptr;
};

// What the import shows of itself in its dialog, while the dialog is open.
class ImportView {
 public:
  virtual ~ImportView() = default;
  virtual void ImportFileEnded() = 0;
  virtual void ShowImportCount(const std::string& statusText, const std::string& dialogText) = 0;
};

// The port panel's text before the port says anything.
inline constexpr const char* kPortPanelStart = "Waiting!";

class MainPortEngine : private ReceptionHost, private ImportHost {
 public:
  // offer: the store's inbox, which the port's reports and the imported
  // ones go to.
  MainPortEngine(ProgramContext& ctx, PortTransport& transport, MainPortHost& window,
                 ReportOffer offer, EngineFlags flags = {});

  MainPortState& state() { return ps_; }
  MainPort& port() { return port_; }
  Reception& reception() { return reception_; }
  ReportImport& import() { return import_; }
  void SetImportView(ImportView* view) { importView_ = view; }

  // The feed as bytes arrive: a slice of the lines waiting (the window
  // asked for it through ScheduleArrivalFeed after a read). Asks for the next
  // slice while lines wait, and reads the port again once the feed has
  // caught up with what held the reading back.
  void FeedArrived();
  // Asks the window for the feed on arrival while received lines wait.
  void AskForArrivalFeed();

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
  void UpdateTerminal() override { window_.UpdateTerminal(); }
  // ImportHost.
  Offered OfferImportedReport(StringList& lines, std::uint8_t flagByte) override;
  void ImportFileEnded() override;
  void ShowImportCount(const std::string& statusText, const std::string& dialogText) override;
  void SetStatusLine1(const std::string& text) override;
  bool FromFile33Read(TThreadStringList& lines) override;

  // The port's way to the window: it keeps the port panel's last text.
  class PortSide : public MainPortHost {
   public:
    PortSide(MainPortEngine& engine, MainPortHost& window) : engine_(engine), window_(window) {}
    void SetStatusLine(int n, const std::string& text) override;
    void Status() override { window_.Status(); }
    void ShowReceived(std::string_view bytes) override { window_.ShowReceived(bytes); }
    void WriteTerminal(std::string_view text) override { window_.WriteTerminal(text); }
    void UpdateTerminal() override { window_.UpdateTerminal(); }
    void SetTerminalActive(bool on) override { window_.SetTerminalActive(on); }
    std::optional<std::string> ChoosePort(const std::vector<std::string>& ports) override {
      return window_.ChoosePort(ports);
    }
    void WritePortSettings() override { window_.WritePortSettings(); }
    void ScheduleArrivalFeed() override { window_.ScheduleArrivalFeed(); }

   private:
    MainPortEngine& engine_;
    MainPortHost& window_;
  };

  ProgramContext& ctx_;
  MainPortHost& window_;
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
};

}  // namespace quorlen
