#pragma once
// The exchange links, command requests and the report server in the running
// program: the start values of their state, the list of subscriber-line
// overflow commands loaded at start-up, the report server's queue and the
// extraction steps of the command requests on every report the store writer
// handles. The multi-link manager and the report server plug their windows,
// menu commands and close steps in here as they are built.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/program_context.h"
#include "core/service_registry.h"
#include "links/link_manager.h"
#include "links/links_state.h"
#include "links/report_server.h"
#include "links/server_commands.h"
#include "links/server_filter.h"
#include "links/subscriber_lines.h"

namespace quorlen {

// The links' sockets on a platform (Qt's sockets); it delivers the sockets'
// events to the attached manager. The pump is the program's 10 ms tick.
class LinkDriver : public LinkTransport {
 public:
  // Starts delivering to manager; null stops.
  virtual void Attach(LinkManager* manager) = 0;
};

// The report server's listener and connections on a platform; the pump is
// the program's 10 ms tick.
class ServerDriver : public ServerTransport {
 public:
  // Starts delivering to server; null stops.
  virtual void Attach(ReportServer* server) = 0;
};

// Links without sockets: only link 33 carries reports.
class NoLinkSockets : public LinkDriver {
 public:
  void Attach(LinkManager*) override {}
  void Open(int, const std::string&, std::uint16_t) override {}
  void Close(int) override {}
  bool IsOpen(int) const override { return false; }
  bool IsConnected(int) const override { return false; }
  void Send(int, std::string_view) override {}
  std::size_t Read(int, std::string&, std::size_t) override { return 0; }
  bool HasUnread(int) const override { return false; }
};

// A report server without sockets: it listens nowhere.
class NoServerSockets : public ServerDriver {
 public:
  void Attach(ReportServer*) override {}
  bool Listen(std::uint16_t, int& error, std::string& text) override {
    error = 0;
    text = "no network on this platform";
    return false;
  }
  void StopListening() override {}
  std::string LocalHostName() const override { return {}; }
  void Write(ClientId, std::string_view) override {}
  std::size_t Unsent(ClientId) const override { return 0; }
  void Cut(ClientId, std::size_t) override {}
  void Shut(ClientId) override {}
  void Close(ClientId) override {}
  std::optional<std::uint64_t> Acknowledged(ClientId) const override { return std::nullopt; }
  std::size_t Wait(int) override { return 0; }
  void Look() override {}
};

class LinksSubsystem;

// What a platform adds to the links: the sockets, and the link window.
// Every step is pure: a platform spells out the ones it has no use for.
class LinkPlatform {
 public:
  virtual ~LinkPlatform() = default;
  // The links' sockets; null runs them without (link 33 only).
  virtual std::unique_ptr<LinkDriver> MakeDriver() = 0;
  // The manager exists: the link window is made over it (hidden) and set
  // as the subsystem's window view.
  virtual void MakeLinkWindow(LinkManager& manager, LinksSubsystem& links) = 0;
  virtual void ShowLinkWindow() = 0;
  // Before the manager goes away.
  virtual void FreeLinkWindow() = 0;
  // The same for the report server and its window; a null driver runs the
  // server without a listener.
  virtual std::unique_ptr<ServerDriver> MakeServerDriver() = 0;
  virtual void MakeServerWindow(ReportServer& server, Settings& settings, SharedState& state) = 0;
  virtual void ShowServerWindow() = 0;
  virtual void FreeServerWindow() = 0;
  // The server filter window over its model (a client of another server).
  virtual void MakeFilterWindow(ServerFilter& filter) = 0;
  virtual void ShowFilterWindow() = 0;
  virtual void FreeFilterWindow() = 0;
};

class LinksSubsystem : public Subsystem,
                       public ReportHandOn,
                       public ServerStatusTarget,
                       public ImportQueue,
                       public MultiLinkHooks {
 public:
  // Registers the subsystem, its hand-on and its extraction steps.
  LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry);
  ~LinksSubsystem() override;

  LinksState& state() { return state_; }
  // The subscriber-line requests unless replaced (tests); null runs none.
  void SetExtraction(LinkExtraction* steps) { steps_ = steps; }

  // --- the multi-link manager ---
  // How reports reach the store writer, and what the main window shows of
  // the links (status line 2, the terminal).
  void SetStore(LinkStore store) { store_ = std::move(store); }
  void SetMainOutput(std::function<void(const std::string&)> statusLine2,
                     std::function<void(std::string_view)> terminal,
                     std::function<void()> repaintTerminal) {
    statusLine2_ = std::move(statusLine2);
    terminal_ = std::move(terminal);
    repaintTerminal_ = std::move(repaintTerminal);
  }
  // The sockets and windows; without a platform the manager runs without
  // sockets (link 33 only), pumped by the 100 ms tick.
  // A server still stopping ends first: its sockets are the old platform's.
  void SetPlatform(LinkPlatform* platform);
  // The link window's view; null detaches it.
  void SetWindowView(LinkView* view) { windowView_ = view; }
  // Made once UseMulti is on (the start-up countdown, or the preferences);
  // null before.
  LinkManager* manager() { return manager_.get(); }
  void CreateManager();
  void FreeManager();
  // Writes the record of the reports filed in parts still arriving (text;
  // empty: removes it).
  void SaveResend(const std::string& text);
  // The close is asked for, before the store's inbox closes: the reports the
  // links received in full are filed and acknowledged while their exchanges
  // are still connected (what the inbox refuses now is handed in at
  // ClosePhase::ReceptionEnds, unacknowledged).
  void FileReceived() {
    if (manager_) manager_->FileReceived();
  }
  // The Preferences switch "UseMulti" (also the Parameters item in
  // multi-link mode): on makes the manager, or shows the window of the one
  // there; off files what the links acknowledged, then frees the manager.
  void SwitchMultiLink(bool on);

  // --- the report server ---
  // Made at start-up while ServerActive is on; null otherwise (also while
  // one switched off is still stopping).
  ReportServer* server() { return server_.get(); }
  ServerCommands& commands() { return commands_; }
  // A server switched off while its connections end; null otherwise.
  const ReportServer* stoppingServer() const { return stopping_.get(); }
  // Switched on: a server still stopping first ends its connections,
  // waiting (at most kServerCloseMs, and only when switched on again within
  // that time), as the two would share the clients' slots and the queue.
  void CreateServer();
  // Switched off: the window goes and the listener stops at once; the
  // server ends its connections on the ticks (ReportServer::Stop) and is
  // freed once they have ended.
  void FreeServer();
  // A server still stopping ends its connections now, waiting at most
  // kServerCloseMs (the close, which has no event loop), and is freed.
  void EndStoppingServer();

  // --- the server filter (this program as a client of another server) ---
  // The main port as the filter sends over it.
  void SetCommandPort(CommandPort port) { commandPort_ = std::move(port); }
  // F2: the filter is made on first use, asks for the server's status and
  // is shown.
  void ShowServerFilter();
  ServerFilter* filter() { return filter_.get(); }
  // A status report of the remote server was read (names and flags taken):
  // the filter window shows it.
  void ServerStatusArrived();
  // ServerStatusTarget: a status report of the remote server sets the
  // forwarding flags as it holds them, and refreshes the filter window.
  void SetExchangeFlag(int exchange, bool on) override;
  void SetGroupFlag(int group, bool on) override;
  void GroupsUpdated() override { ServerStatusArrived(); }

  // Subsystem. The start-up: the report server when ServerActive is on
  // (settings read); forwarding of every exchange and report group on and
  // double paging assumed on (reference files found); CallOverFlowActive
  // follows the setting CallOverFlowDir, and when it is set Cmd7703List holds
  // the lines of WorkDir's "Cmd7703List.txt", empty when the file is missing
  // (own files); the address list (ending). The close: reports the links
  // received in full are filed before Closing is set; with Closing the
  // server and the links end their connections; the manager and the filter
  // go with the windows.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;
  // MultiLinkHooks: the countdown makes the manager in multi-link mode; the
  // links take the names of exchanges 1 to 32.
  void MultiLinkCountdownEnded(bool useMulti) override;
  void ExchangeNamesChanged() override;
  // ImportQueue: link 33.
  bool TakeImportedReport(TThreadStringList& lines) override;
  int PendingImportReports() const override;

  // ReportHandOn. The links take no part before the report goes on: the
  // call-out decides nothing here, and the server's queue keeps no record
  // numbers. The report server's queue: without a server or a connected
  // client, and while a server switched off is stopping (it gives its
  // clients only what was filed before), it is emptied; otherwise a report
  // whose exchange and group are switched on (or a paging report of RRN 35)
  // is added as STX, its stored lines and ETX, each with CR LF; with
  // ServerFiltered only a report that fired a call-out.
  void Forward(const ReportInHand& report, bool firedCallOut) override;

 private:
  // Passes the manager's output to the main window and the link window.
  class FanOut;

  void FreeFilter();
  // The 10 ms tick is wanted while a manager, server or filter exists.
  void UpdateFastTick();
  void LoadFiles();

  ProgramContext& ctx_;
  LinksState state_;
  SubscriberLineRequests subscriberLines_{ctx_, state_.Cmd7703List};
  LinkExtraction* steps_ = &subscriberLines_;
  LinkStore store_;
  std::function<void(const std::string&)> statusLine2_;
  std::function<void(std::string_view)> terminal_;
  std::function<void()> repaintTerminal_;
  LinkView* windowView_ = nullptr;
  LinkPlatform* platform_ = nullptr;
  std::unique_ptr<FanOut> fanOut_;
  std::unique_ptr<LinkDriver> driver_;
  std::unique_ptr<LinkManager> manager_;
  ServerCommands commands_;
  std::unique_ptr<ServerDriver> serverDriver_;
  std::unique_ptr<ReportServer> server_;
  // The server switched off, and its sockets, until its connections ended.
  std::unique_ptr<ServerDriver> stoppingDriver_;
  std::unique_ptr<ReportServer> stopping_;
  CommandPort commandPort_;
  std::unique_ptr<ServerFilter> filter_;
};

}  // namespace quorlen
