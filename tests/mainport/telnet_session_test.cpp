#include "mainport/telnet_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorlen {
namespace {

// Three reports of a few lines each, as an exchange prints them.
std::string Reports(const std::string& tag) {
  std::string out;
  for (int r = 1; r <= 3; ++r) {
    out += "\x02\r\n    EXCHANGE " + tag + " REPORT " + std::to_string(r) + "\r\n";
    out += "    LINE ONE OF A REPORT THAT IS LONG ENOUGH TO MATTER\r\n";
    out += "    LINE TWO\r\n\x03";
  }
  return out;
}

std::vector<std::string> LinesOf(const std::string& data) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : data) {
    if (c == '\r' || c == '\x02' || c == '\x03') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct ByteCase {
  const char* name;
  std::string before;  // what the peer sends ahead of the reports
  int restarts;        // fresh sessions (each noted once); -1: as libtelnet sees it
  std::vector<std::string> extraLines;  // lines the stray bytes themselves make
};
void PrintTo(const ByteCase& c, std::ostream* os) {
  *os << c.name;
}

class TelnetBytes : public ::testing::TestWithParam<ByteCase> {};

// Whatever comes ahead of them, every line of the reports that follow comes
// out, whether the bytes arrive in one piece or one at a time.
TEST_P(TelnetBytes, ReportLinesAfterStrayBytesAllComeOut) {
  const ByteCase& c = GetParam();
  const std::string reports = Reports("A");
  for (const std::size_t piece : {std::size_t{100000}, std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::string data;
    std::vector<std::string> notes;
    TelnetSession session([&](std::string_view d) { data.append(d); }, [](std::string_view) {},
                          [&](const std::string& n) { notes.push_back(n); });
    const std::string bytes = c.before + reports;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      session.Receive(std::string_view(bytes).substr(at, piece));
    }
    std::vector<std::string> expected = c.extraLines;
    for (const std::string& line : LinesOf(reports)) expected.push_back(line);
    const std::vector<std::string> got = LinesOf(data);
    EXPECT_EQ(got, expected);
    if (c.restarts >= 0) {
      EXPECT_EQ(session.resets(), c.restarts);
    }
    // Each fresh start of a cause not seen before is noted.
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(std::min(session.resets(), 1)));
    EXPECT_LE(data.size(), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, TelnetBytes,
    ::testing::Values(
        ByteCase{"PlainText", "", 0, {}},
        // Option requests, a no-op, an unknown command and a doubled 255.
        ByteCase{
            "Negotiation", "\xFF\xFB\x01\xFF\xFD\x03\xFF\xF1\xFF\x42x\xFF\xFFy\r\n", 0, {"x\xFFy"}},
        // A terminal-type request that ends properly: no data, no fresh start.
        ByteCase{"EndedSubnegotiation", "\xFF\xFA\x18\x01\xFF\xF0", 0, {}},
        // The start of a subnegotiation that never ends: it is cut, and the
        // reports it would swallow come out.
        ByteCase{"SubnegotiationWithoutEnd", "\xFF\xFA\x18", 1, {}},
        // A byte after IAC inside a subnegotiation breaks the protocol (for
        // some versions of libtelnet; others take it as a command).
        ByteCase{"BrokenSubnegotiation", "\xFF\xFA\x18\x01\xFF\x41", -1, {}},
        // IAC SB inside a subnegotiation opens another one where libtelnet
        // takes the byte after IAC as a command; its end, IAC and a command,
        // leaves the reports as data, and nothing comes out twice.
        ByteCase{"SubnegotiationOpenedInsideOne", "\xFF\xFA\x18\xFF\xFA\xFF\xFA\xFF\xCD", -1, {}},
        // IAC SB inside a subnegotiation, then 64 bytes: libtelnet ends the
        // first and takes the byte after the second SB as a command, so the
        // 64 bytes are data, each of them once (they once came out twice).
        ByteCase{
            "NestedSubnegotiationPastTheBound",
            std::string("\xFF\xFA\x27\x00\xFF\xFA\x18\x01", 8) + std::string(63, '\0') + "\r\n",
            0,
            {std::string("\x01", 1) + std::string(63, '\0')}},
        // A compressed stream that was never agreed: the plain bytes after it
        // still come out.
        ByteCase{"CompressionStart", "\xFF\xFA\x56\xFF\xF0", 1, {}},
        // Garbage and then an unended subnegotiation in the middle of a line.
        ByteCase{"GarbageInALine",
                 "\x81\x99 junk\xFF\xFA\x1Fhalf a line\r\n",
                 1,
                 {"\x81\x99 junkhalf a line"}}),
    [](const auto& info) { return info.param.name; });

// Every data byte that comes out is one the peer sent, in its order, and no
// byte comes out twice, however the bytes are cut into pieces.
TEST(TelnetSession, EachByteComesOutAtMostOnce) {
  const std::string stray =
      std::string("\xFF\xFA\x27\x00\xFF\xFA\x18\x01", 8) + std::string(63, '\0') + "after";
  const std::string unended = std::string("\xFF\xFA\x18") + std::string(70, 'q') + "\xFF\xFFr";
  const std::string negotiations = std::string(40, ' ') + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xFF\xFC\x05";  // WONT, which gets no answer
    return s;
  }() + "plain";
  for (const auto& [bytes, expected] :
       {std::pair{stray, std::string("\x01", 1) + std::string(63, '\0') + "after"},
        std::pair{unended, std::string(70, 'q') + "\xFFr"},
        std::pair{negotiations, std::string(40, ' ') + "plain"}}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, bytes.size()}) {
      std::string data;
      TelnetSession session([&](std::string_view d) { data.append(d); }, [](std::string_view) {});
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        session.Receive(std::string_view(bytes).substr(at, piece));
      }
      EXPECT_EQ(data, expected) << "pieces of " << piece;
    }
  }
}

TEST(TelnetSession, RefusesOptionsAndNotesWhyItStartedAfresh) {
  std::string answers;
  std::vector<std::string> notes;
  TelnetSession session([](std::string_view) {}, [&](std::string_view a) { answers.append(a); },
                        [&](const std::string& n) { notes.push_back(n); });
  session.Receive("\xFF\xFB\x01\xFF\xFD\x03");     // WILL ECHO, DO SUPPRESS-GO-AHEAD
  EXPECT_EQ(answers, "\xFF\xFE\x01\xFF\xFC\x03");  // DONT ECHO, WONT SUPPRESS-GO-AHEAD
  session.Receive("\xFF\xFA\x56\xFF\xF0");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("compressed"), std::string::npos) << notes[0];
  session.Receive(std::string("\xFF\xFA\x18") + std::string(200, 'z'));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[1].find("without its end"), std::string::npos) << notes[1];
}

// A peer that breaks the protocol over and over, two ways in turn: each
// cause is noted whole once, the fresh starts are counted at the 10th, 100th
// and 1000th, and the count of all of them when the connection ends.
TEST(TelnetSession, GarbageWithoutEndIsNotedByCauseAndCount) {
  const std::string compressed = "\xFF\xFA\x56\xFF\xF0";
  const std::string unended = std::string("\xFF\xFA\x18") + std::string(200, 'z');
  std::vector<std::string> notes;
  {
    TelnetSession session([](std::string_view) {}, [](std::string_view) {},
                          [&](const std::string& n) { notes.push_back(n); });
    for (int i = 0; i < 1234; ++i) session.Receive(i % 2 == 0 ? compressed : unended);
    EXPECT_EQ(session.resets(), 1234);
    EXPECT_EQ(notes.size(), 5u);
  }
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_NE(notes[0].find("compressed"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("without its end"), std::string::npos) << notes[1];
  EXPECT_NE(notes[2].find("Telnet: 10 fresh telnet sessions on this connection so far; the last "
                          "after: a subnegotiation without its end"),
            std::string::npos)
      << notes[2];
  EXPECT_NE(notes[3].find("Telnet: 100 fresh telnet sessions on this connection so far"),
            std::string::npos)
      << notes[3];
  EXPECT_NE(notes[4].find("Telnet: 1000 fresh telnet sessions on this connection so far"),
            std::string::npos)
      << notes[4];
  EXPECT_NE(notes[5].find("Telnet: 1234 fresh telnet sessions on this connection in all; the "
                          "last after: a subnegotiation without its end"),
            std::string::npos)
      << notes[5];
}

}  // namespace
}  // namespace quorlen
