// Any bytes through a report assembler, with the rules and switches taken from
// the first byte, in pieces, and a receiver that now and then cannot take a
// report: nothing may crash, and what the assembler holds stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reception/report_assembler.h"

namespace {

using quorlen::ReceptionEvent;

struct Receiver : quorlen::ReceptionEvents {
  bool busy = false;
  bool OnEvent(ReceptionEvent& e) override {
    if (e.kind != ReceptionEvent::Kind::Report) return true;
    if (busy) {
      e.lines->clear();  // taken, to be filed later
      return false;
    }
    if (e.lines->size() > 2) e.lines->clear();  // a short list stays, as the store leaves it
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  quorlen::AssemblerConfig config;
  config.mode = (mode & 16) != 0    ? quorlen::AssemblerMode::Link
                : (mode & 128) != 0 ? quorlen::AssemblerMode::Import
                                    : quorlen::AssemblerMode::MainPort;
  config.loginDialogue = (mode & 1) != 0;
  config.nortel = (mode & 2) != 0;
  config.serviceLink = (mode & 4) != 0;
  config.replies = (mode & 32) != 0;
  config.user = "USER";
  config.password = "PW";
  Receiver receiver;
  quorlen::ReportAssembler assembler(receiver, config);
  assembler.SetEscSent((mode & 64) != 0);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < bytes.size(); at += 97) {
    receiver.busy = (mode & 8) != 0 && (at / 97) % 3 == 1;
    assembler.Receive(bytes.substr(at, 97));
    assembler.Feed();
    if ((at / 97) % 5 == 4) assembler.QueueEnd();
    if ((at / 97) % 7 == 6) assembler.EndReport(quorlen::kReportTimedOut);
  }
  receiver.busy = false;
  while (assembler.backlog() > 0) assembler.Feed();
  if (config.mode == quorlen::AssemblerMode::Import) {
    // The import's file always ends with a report end of its own.
    assembler.Receive("\x03\r\n");
    assembler.Feed();
  } else {
    assembler.CutShort();
  }
  if (assembler.line().size() > quorlen::kMaxLineLength ||
      assembler.waitingBytes() > quorlen::kMaxLineLength || assembler.lineCount() > 0) {
    std::abort();
  }
  return 0;
}
