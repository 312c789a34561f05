// Any bytes from the main port through the data event, the feed and the
// reception state machine, with the setting switches taken from the first
// byte: nothing may crash, and the lines held stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mainwindow/reception.h"

namespace {

struct Host : quorlen::ReceptionHost {
  quorlen::ProgramContext* ctx = nullptr;
  std::size_t sent = 0;
  void Putstring1(std::string_view S) override { sent += S.size(); }
  int OutFree() override { return 100; }
  void PutChar(char) override { ++sent; }
  void PutReportInFile(quorlen::TThreadStringList& lines, std::uint8_t) override {
    if (!ctx->state.StoreBusy && lines.Count() > 2) lines.Clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static quorlen::FakeClock clock;
  quorlen::ProgramContext ctx(clock);
  quorlen::CreateStartupLists(ctx);
  quorlen::InitScrollBuffer(ctx);
  const std::uint8_t mode = data[0];
  ctx.settings.port.NVXReportsViaIp = (mode & 1) != 0;
  ctx.settings.preferences.Nortel = (mode & 2) != 0;
  ctx.settings.port.ComPort1 = (mode & 4) != 0 ? "COMC" : "COMA";
  ctx.settings.port.IpUsername = "USER";
  ctx.settings.port.IpUserpassword = "PW";
  quorlen::MainPortState ps;
  Host host;
  host.ctx = &ctx;
  bool deferred = false;
  quorlen::Reception rx(ctx, ps, host, deferred);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // The input arrives in pieces; the store writer is busy now and then.
  for (std::size_t at = 0; at < bytes.size(); at += 97) {
    ctx.state.StoreBusy = (mode & 8) != 0 && (at / 97) % 3 == 1;
    rx.ComPort1TriggerAvail1(bytes.substr(at, 97));
    rx.EmptyComList();
    rx.SilenceTimeout();
    rx.NortelTimeout();
    if (deferred && !ctx.state.StoreBusy) {
      deferred = false;
      ctx.lists.ReceivedLines->Clear();
    }
  }
  for (int tick = 0; tick < 60; ++tick) {
    ctx.state.StoreBusy = false;
    deferred = false;
    rx.EmptyComList();
    rx.SilenceTimeout();
    rx.NortelTimeout();
  }
  if (ps.PortLine.size() > quorlen::kMaxLineLength || ps.ComLine.size() > quorlen::kMaxLineLength) {
    std::abort();
  }
  return 0;
}
