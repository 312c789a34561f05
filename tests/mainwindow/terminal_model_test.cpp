#include "mainwindow/terminal_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorlen {
namespace {

std::string Trimmed(const TerminalModel& t, int row) {
  std::string s = t.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(TerminalModel, WritesTextLikeAVt100) {
  TerminalModel t(5, 20);
  t.Write("abc\r\ndef\x1b[1;10HX");
  EXPECT_EQ(Trimmed(t, 0), "abc      X");
  EXPECT_EQ(Trimmed(t, 1), "def");
  t.Write(
      "\x1b[2J\x1b[H"
      "\xc4pfel \x85!");  // Latin-1 letter; a C1 code shows as '?'
  EXPECT_EQ(Trimmed(t, 0), "\xc4pfel ?!");
  EXPECT_EQ(t.cursorRow(), 0);
  EXPECT_EQ(t.cursorCol(), 8);
}

TEST(TerminalModel, ReportsTakeTheirUrgencyColoursWhileTheSwitchIsOn) {
  UrgencyPairs pairs = kDefaultUrgencyPairs;  // urgent: 15 on 9
  const std::string report = "\x02\r\nHEADER\r\n***  1107\r\nBODY\r\n\x03\r\nAFTER";
  for (bool on : {true, false}) {
    TerminalModel t(10, 20);
    t.SetUrgencyPairs(pairs);
    t.SetColours(pairs[0]);
    t.SetColourSwitch(on);
    t.Write(report);
    // Row 0 is empty (STX CR LF), row 1 the header, row 2 the stars.
    EXPECT_EQ(t.Cell(1, 0).bg, 15) << on;
    EXPECT_EQ(t.Cell(2, 2).bg, 15) << on;           // columns 1..3 still Normal
    EXPECT_EQ(t.Cell(2, 3).bg, on ? 9 : 15) << on;  // from column 4 on: Urgent
    EXPECT_EQ(t.Cell(3, 0).fg, on ? 15 : 0) << on;
    EXPECT_EQ(t.Cell(5, 0).bg, 15) << on;  // after ETX: Normal again
  }
}

TEST(TerminalModel, TheColourPairPaintsClearedAndUnwrittenCells) {
  TerminalModel t(3, 10);
  t.SetColours({4, 11});
  t.Write("ab");
  EXPECT_EQ(t.Cell(0, 0), (TerminalCell{U'a', 4, 11}));
  EXPECT_EQ(t.Cell(2, 9).bg, 11);
  t.Write("\x1b[0mc");  // an attribute reset keeps the terminal's pair
  EXPECT_EQ(t.Cell(0, 2).fg, 4);
  EXPECT_EQ(t.Cell(0, 2).bg, 11);
}

TEST(TerminalModel, ScrollBackIsKeptAndBounded) {
  TerminalModel t(3, 10, 5);
  for (int i = 0; i < 12; ++i) t.Write("line" + std::to_string(i) + "\r\n");
  // Screen: line10, line11, empty; scroll-back holds the last five that left.
  EXPECT_EQ(Trimmed(t, 0), "line10");
  EXPECT_EQ(t.scrollbackLines(), 5);
  EXPECT_EQ(Trimmed(t, -1), "line9");
  EXPECT_EQ(Trimmed(t, -5), "line5");
  EXPECT_EQ(Trimmed(t, -6), "");
  t.Resize(5, 10);  // a taller screen takes lines back from the scroll-back
  EXPECT_EQ(Trimmed(t, 0), "line8");
  EXPECT_EQ(t.scrollbackLines(), 3);
  t.Clear();
  EXPECT_EQ(t.scrollbackLines(), 0);
  EXPECT_EQ(Trimmed(t, 0), "");
}

// Everything a view can see: the screen, the scroll-back and the cursor.
std::vector<std::string> Seen(const TerminalModel& t) {
  std::vector<std::string> out;
  for (int row = -t.scrollbackLines(); row < t.rows(); ++row) {
    std::string line;
    for (int col = 0; col < t.cols(); ++col) {
      const TerminalCell c = t.Cell(row, col);
      line += static_cast<char>(c.ch < 256 ? c.ch : '?');
      line += static_cast<char>('a' + c.fg) + std::string(1, static_cast<char>('a' + c.bg));
      line += static_cast<char>('0' + (c.bold ? 1 : 0) + (c.underline ? 2 : 0));
    }
    out.push_back(line);
  }
  out.push_back(std::to_string(t.cursorRow()) + "," + std::to_string(t.cursorCol()));
  return out;
}

// What the fast paths show (the queue, the side rows, the urgency detector
// fed only the first lines of each report) is what the emulation shows when
// fed the same text at once with every pen written out where the detector,
// fed every character, selects it: reports of every class, Latin-1 letters,
// stars split between two pieces, empty lines, read after every piece or
// only at the end.
TEST(TerminalModel, TheFastPathsShowWhatTheTextWithItsPensShows) {
  std::mt19937 random(5);
  const char* stars[] = {"   ", "  *", " **", "***"};
  std::string stream = "BEFORE \xC4\r\n";
  for (int report = 0; report < 40; ++report) {
    stream += "\x02\r\n    NORTH \xD6STE 2024-03-10  12:00:00\r\n";
    stream += std::string(stars[report % 4]) + "    SEQ=0001+  1107 \xC5LARM\r\n";
    for (int l = 0; l < 1 + static_cast<int>(random() % 6); ++l) {
      stream += (l % 2 == 0 ? "*** BODY \xE6 " : "  * body ") + std::to_string(l) + "\r\n";
    }
    stream += "\x03\r\n";
  }
  for (bool colours : {true, false}) {
    for (bool readEachPiece : {true, false}) {
      SCOPED_TRACE(std::string(colours ? "colours" : "no colours") +
                   (readEachPiece ? ", read after each piece" : ", read at the end"));
      // The same text, each pen written out where it applies; a sequence in
      // front of it has the emulation take it at once.
      std::string pens = "\x1b[0m";
      UrgencyColourDetector detector;
      for (char c : stream) {
        const std::optional<Urgency> u = detector.Feed(c);
        if (u && colours) {
          const ColourPair p = kDefaultUrgencyPairs[static_cast<std::size_t>(*u)];
          pens += "\x1b[38;5;" + std::to_string(p.fg) + "m\x1b[48;5;" + std::to_string(p.bg) + "m";
        }
        pens += c;
      }
      TerminalModel fast(6, 40, 300), written(6, 40, 300);
      for (TerminalModel* t : {&fast, &written}) t->SetUrgencyPairs(kDefaultUrgencyPairs);
      fast.SetColourSwitch(colours);
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min<std::size_t>(1 + random() % 30, stream.size() - at);
        fast.Write(stream.substr(at, n));
        if (readEachPiece) fast.Cell(0, 0);
        at += n;
      }
      written.Write(pens);
      EXPECT_EQ(Seen(fast), Seen(written));
    }
  }
}

// A long stream written in pieces and looked at only at the end shows
// exactly what a terminal looked at after every piece shows, though most of
// the stream never reaches the emulation.
TEST(TerminalModel, AStreamReadOnlyAtItsEndShowsWhatAStreamReadThroughoutShows) {
  struct Case {
    const char* name;
    const char* lineEnd;
    const char* midway;  // written once, half way through (null: nothing)
    bool clearMidway;
  } cases[] = {{"reports with CR LF", "\r\n", nullptr, false},
               {"bare line feeds", "\n", nullptr, false},
               {"a cursor sequence half way", "\r\n", "\x1b[2;5HXY", false},
               {"a sequence ended by the next piece", "\r\n", "\x1b[2", false},
               {"a scroll region half way", "\r\n", "\x1b[1;3r", false},
               {"cleared half way", "\r\n", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::string stream;
    for (int report = 0; report < 60; ++report) {
      stream += std::string("\x02") + c.lineEnd + "HDR " + std::to_string(report) + c.lineEnd;
      stream += (report % 3 == 0 ? "***  " : "*    ") + std::string("ALARM") + c.lineEnd;
      const int lines = 2 + static_cast<int>(random() % 10);
      for (int l = 0; l < lines; ++l) {
        // Most lines fit; one wraps, one carries a tab and a backspace.
        const std::size_t length = l == 0 ? 15 : random() % 10;
        stream +=
            std::string(length, static_cast<char>('a' + l)) + (l == 1 ? "\tT\bU" : "") + c.lineEnd;
      }
      stream += std::string("\x03") + c.lineEnd;
    }
    // The stream ends in a long urgent report: what is still seen of it was
    // coloured before the part that is seen.
    stream += std::string("\x02") + c.lineEnd + "HDR END" + c.lineEnd + "***  ALARM" + c.lineEnd;
    for (int l = 0; l < 30; ++l) stream += "body " + std::to_string(l) + c.lineEnd;
    TerminalModel lookedAt(4, 12, 6), notLookedAt(4, 12, 6);
    for (TerminalModel* t : {&lookedAt, &notLookedAt}) {
      t->SetUrgencyPairs(kDefaultUrgencyPairs);
      t->SetColourSwitch(true);
    }
    std::size_t at = 0;
    bool midwayDone = false;
    while (at < stream.size()) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 40, stream.size() - at);
      if (!midwayDone && at > stream.size() / 2) {
        midwayDone = true;
        for (TerminalModel* t : {&lookedAt, &notLookedAt}) {
          if (c.midway != nullptr) t->Write(c.midway);
          if (c.clearMidway) t->Clear();
        }
      }
      for (TerminalModel* t : {&lookedAt, &notLookedAt}) t->Write(stream.substr(at, n));
      lookedAt.Cell(0, 0);
      at += n;
    }
    EXPECT_EQ(Seen(notLookedAt), Seen(lookedAt));
    EXPECT_EQ(lookedAt.scrollbackLines(), 6);
  }
}

// A long run read at once writes most of its lines beside the screen, on a
// row of their own: what it leaves on the screen, in the scroll-back and at
// the cursor is what the run leaves when it is read a piece at a time, with
// wrapped, overwritten and empty lines, tabs, Latin-1 letters, pens of the
// urgency colours and a pen set by a sequence before the run.
TEST(TerminalModel, ALongRunReadAtOnceLeavesWhatItLeavesReadInPieces) {
  struct Case {
    const char* name;
    const char* before;  // written before the run
    bool colours;
    int rows, cols;
    std::size_t scrollback;
  } cases[] = {{"plain", "", false, 5, 20, 30},
               {"urgency colours", "", true, 5, 20, 30},
               {"bold reverse underline before", "\x1b[1;4;7m", true, 6, 17, 40},
               {"a true colour before", "\x1b[38;2;10;200;30m\x1b[45m", false, 4, 20, 25},
               {"cursor moved up before", "\x1b[2;3Hup", true, 5, 20, 30},
               {"one row", "", true, 1, 20, 30},
               {"no scroll-back", "", true, 5, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    std::string run;
    for (int report = 0; report < 80; ++report) {
      run += "\x02\r\n";
      run += (report % 4 == 0 ? "***  ALARM " : "*    NOTICE ") + std::to_string(report) + "\r\n";
      const int lines = 1 + static_cast<int>(random() % 8);
      for (int l = 0; l < lines; ++l) {
        switch (random() % 6) {
          case 0:
            run += std::string(c.cols + static_cast<int>(random() % 30), 'w');  // wraps
            break;
          case 1:
            run += std::string(static_cast<std::size_t>(c.cols), 'x');  // ends on the edge
            break;
          case 2:
            run += "TAB\tAND\bBACK\xE6\xF8\xE5";
            break;
          case 3:
            run += "OVER\rWRITTEN";
            break;
          default:
            run += std::string(random() % 12, static_cast<char>('a' + l));
            break;
        }
        run += random() % 9 == 0 ? "\n" : "\r\n";
      }
      run += "\x03\r\n";
    }
    TerminalModel pieces(c.rows, c.cols, c.scrollback), atOnce(c.rows, c.cols, c.scrollback);
    for (TerminalModel* t : {&pieces, &atOnce}) {
      t->SetUrgencyPairs(kDefaultUrgencyPairs);
      t->SetColourSwitch(c.colours);
      for (int row = 0; row < c.rows + 2; ++row) t->Write("first screen\r\n");
      t->Write(c.before);
    }
    for (std::size_t at = 0; at < run.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 25, run.size() - at);
      pieces.Write(run.substr(at, n));
      pieces.Cell(0, 0);
      at += n;
    }
    atOnce.Write(run);
    EXPECT_EQ(Seen(atOnce), Seen(pieces));
  }
}

// Whatever an exchange sends, the terminal shows what it can and goes on:
// sequences with more parameters than the emulation has room for, and lines
// of megabytes, alone or back to back, written at once or in pieces. A line
// keeps what fits on the screen.
TEST(TerminalModel, HostileSequencesAndLongLinesShowWhatFits) {
  auto parameters = [](int n) {
    std::string s = "\x1b[";
    for (int i = 0; i < n; ++i) s += i == 0 ? "1" : ";1";
    return s + "m";
  };
  const int cols = TerminalModel::kDefaultColumns;
  const std::string full(static_cast<std::size_t>(cols), 'L');
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += std::string(100 << 10, 'L') + "\r\n";
  struct Case {
    std::string name;
    std::string hostile;
    std::vector<std::string> rows;  // what follows BEFORE
    bool bold;                      // AFTER in bold: the pen's sequence was taken
  } cases[] = {
      {"17 parameters", parameters(17), {"", "AFTER"}, true},
      {"32 parameters", parameters(32), {"", "AFTER"}, true},
      {"64 parameters", parameters(64), {"", "AFTER"}, true},
      {"10,000 parameters", parameters(10000), {"", "AFTER"}, true},
      {"a line of 2 MB", std::string(2 << 20, 'L'), {full, "AFTER"}, false},
      {"50 lines of 100 KB", fifty, std::vector<std::string>(50, full), false},
  };
  cases[5].rows.insert(cases[5].rows.end(), {"", "AFTER"});
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::string::npos, std::size_t{4099}}) {
      SCOPED_TRACE(c.name + (piece == std::string::npos ? ", at once" : ", in pieces"));
      TerminalModel t;
      const std::string stream = "BEFORE\r\n" + c.hostile + "\r\nAFTER\r\n";
      for (std::size_t at = 0; at < stream.size(); at += piece) t.Write(stream.substr(at, piece));
      int before = -t.scrollbackLines();
      while (before < t.rows() && Trimmed(t, before) != "BEFORE") ++before;
      ASSERT_LT(before, t.rows());
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(Trimmed(t, before + 1 + static_cast<int>(i)), c.rows[i]) << i;
      }
      const int after = before + static_cast<int>(c.rows.size());
      EXPECT_EQ(t.Cell(after, 0).bold, c.bold);
      EXPECT_EQ(t.cursorRow(), after + 1);
      EXPECT_EQ(t.cursorCol(), 0);
    }
  }
}

}  // namespace
}  // namespace quorlen
