// Any bytes from a telnet peer: the telnet layer strips commands, refuses
// every option and starts afresh after a broken sequence; nothing may crash,
// and every data byte is one the peer sent, in its order, none of them twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mainport/telnet_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string plain, answers;
  quorlen::TelnetSession session([&](std::string_view d) { plain.append(d); },
                                 [&](std::string_view a) { answers.append(a); });
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < bytes.size(); at += 61) session.Receive(bytes.substr(at, 61));
  session.Send(plain);
  std::size_t at = 0;
  for (const char c : plain) {
    while (at < bytes.size() && bytes[at] != c) ++at;
    if (at == bytes.size()) std::abort();  // more, or other, data than came in
    ++at;
  }
  return 0;
}
