/*
 * Checks MessageLine, the one-line status text that tellers and notes share, on a fake clock with
 * a paint callback that records each text painted. A Tell holds the line for five seconds against
 * notes and against other tellers, whose texts wait and show in turn once a Tick finds the hold
 * over. A teller replaces its own shown text at once and restarts the hold; only the latest note
 * waits; an empty Tell withdraws. Each case replays timed steps and checks Shown after each, and
 * that the last painted text matches it.
 */
#include "program/message_line.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// One thing that happens to the line at a moment (ms from the start), and
// what the line shows afterwards.
struct Step {
  // Absolute time in ms from the case's start, not a gap from the step before.
  std::int64_t at;
  // Tell and Note change the line; Tick only lets an expired hold give way to what waits.
  enum { kTell, kNote, kTick } kind;
  // Read only for kTell; notes and ticks ignore it.
  Teller teller;
  const char* text;
  // What Shown() must return right after this step.
  const char* shows;
};

// One-letter names keep the step table readable in columns.
constexpr Teller P = Teller::Printing;
constexpr Teller V = Teller::Viewer;
constexpr Teller C = Teller::Copying;

TEST(MessageLine, WhatTheLineShowsAsTimePasses) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a message holds the line five seconds against a note",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {1000, Step::kNote, P, " Opening in 5", "Printed to a.pdf"},
        {4900, Step::kTick, P, "", "Printed to a.pdf"},
        {5000, Step::kTick, P, "", " Opening in 5"}}},
      {"only the latest note waits",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {1000, Step::kNote, P, " Error 10061", "Printed to a.pdf"},
        {2000, Step::kNote, P, " IP Connected", "Printed to a.pdf"},
        {5000, Step::kTick, P, "", " IP Connected"}}},
      {"notes on a free line replace each other at once",
       {{0, Step::kNote, P, " Error 10061", " Error 10061"},
        {100, Step::kNote, P, " IP Connected", " IP Connected"},
        {200, Step::kTell, V, "No report passes", "No report passes"}}},
      {"a teller replaces its own message at once, and the hold starts again",
       {{0, Step::kTell, P, "Printing report 1 of 1", "Printing report 1 of 1"},
        {3000, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {7000, Step::kNote, P, " IP Connected", "Printed to a.pdf"},
        {7999, Step::kTick, P, "", "Printed to a.pdf"},
        {8000, Step::kTick, P, "", " IP Connected"}}},
      {"another teller waits its turn, then holds the line itself",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {1000, Step::kTell, V, "No report passes", "Printed to a.pdf"},
        {1500, Step::kNote, P, " IP Connected", "Printed to a.pdf"},
        {5000, Step::kTick, P, "", "No report passes"},
        {9999, Step::kTick, P, "", "No report passes"},
        {10000, Step::kTick, P, "", " IP Connected"}}},
      {"a waiting teller's newer text takes the place of its older one",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {1000, Step::kTell, C, " Copy finished: 1 report(s)", "Printed to a.pdf"},
        {2000, Step::kTell, C, " Copy finished: 2 report(s)", "Printed to a.pdf"},
        {5000, Step::kTick, P, "", " Copy finished: 2 report(s)"},
        {10000, Step::kTick, P, "", " Copy finished: 2 report(s)"}}},
      {"a teller's own newer text waits behind the others that wait",
       {{0, Step::kTell, P, "Printing report 1 of 3", "Printing report 1 of 3"},
        {1000, Step::kTell, V, "No report passes", "Printing report 1 of 3"},
        {2000, Step::kTell, P, "Printed to a.pdf", "Printing report 1 of 3"},
        {5000, Step::kTick, P, "", "No report passes"},
        {10000, Step::kTick, P, "", "Printed to a.pdf"}}},
      {"a message withdrawn gives the line to what waits",
       {{0, Step::kTell, V, "No report passes", "No report passes"},
        {500, Step::kNote, P, " IP Connected", "No report passes"},
        {1000, Step::kTell, V, "", " IP Connected"},
        {1100, Step::kNote, P, " Error 10061", " Error 10061"}}},
      {"a message withdrawn while it waits never shows",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {1000, Step::kTell, V, "No report passes", "Printed to a.pdf"},
        {2000, Step::kTell, V, "", "Printed to a.pdf"},
        {6000, Step::kTick, P, "", "Printed to a.pdf"},
        {6100, Step::kNote, P, " IP Connected", " IP Connected"}}},
      {"a withdrawal by a teller that shows nothing changes nothing",
       {{0, Step::kNote, P, " IP Connected", " IP Connected"},
        {100, Step::kTell, V, "", " IP Connected"}}},
      {"once the hold is over a message of anyone shows at once",
       {{0, Step::kTell, P, "Printed to a.pdf", "Printed to a.pdf"},
        {5000, Step::kTell, C, " Copy finished", " Copy finished"}}},
  };
  // Each case starts from a fresh clock, line and paint record, so nothing waiting carries over
  // from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    std::vector<std::string> painted;
    MessageLine line(clock, [&](const std::string& text) { painted.push_back(text); });
    std::int64_t now = 0;
    for (const Step& s : c.steps) {
      // Steps hold absolute times, so the clock moves by the gap since the last one.
      clock.AdvanceMs(s.at - now);
      now = s.at;
      switch (s.kind) {
        case Step::kTell:
          line.Tell(s.teller, s.text);
          break;
        case Step::kNote:
          line.Note(s.text);
          break;
        case Step::kTick:
          line.Tick();
          break;
      }
      SCOPED_TRACE(s.at);
      EXPECT_EQ(line.Shown(), s.shows);
      // The panel always shows what the line holds.
      EXPECT_EQ(painted.empty() ? std::string() : painted.back(), line.Shown());
    }
  }
}

TEST(MessageLine, ClearEmptiesTheLineAndDropsWhatWaits) {
  FakeClock clock;
  std::vector<std::string> painted;
  MessageLine line(clock, [&](const std::string& text) { painted.push_back(text); });
  line.Tell(Teller::Printing, "Printed to a.pdf");
  line.Tell(Teller::Viewer, "No report passes");
  line.Note(" IP Connected");
  line.Clear();
  // Clear paints the empty line at once; the viewer message and the note that waited were never
  // painted, and a tick past the five-second hold brings neither back.
  EXPECT_EQ(painted, (std::vector<std::string>{"Printed to a.pdf", ""}));
  clock.AdvanceSeconds(6);
  line.Tick();
  EXPECT_EQ(line.Shown(), "");
  line.Note(" Error 10061");  // a free line again
  EXPECT_EQ(line.Shown(), " Error 10061");
}

}  // namespace
}  // namespace quorlen
