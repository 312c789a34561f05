/*
 * Reads the mnemonic file into a table of RRN and exchange entries plus two parallel lists of code
 * and translation texts. It can dump that table as text and rewrite a report's lines with it. Each
 * entry names a range FirstPair..LastPair of list positions, so the same lists must go from
 * LoadMnemData to MnemTableDump and ApplyMnemonics. MnemLoading stops a second load from starting
 * while one runs.
 */
#include "core/mnemonic.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// ApplyMnemonics keeps at most this many characters of a line after the found text and drops the
// rest.
constexpr std::size_t kMnemTailMax = 200;  // characters kept after a found text
constexpr int kMnemExchangeSearched = 64;  // indexes 0..63; 64 is never in the file

std::string PairText(std::string word) {
  if (word.size() < 3) word += "?????";
  return word;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on LF and drops one CR before it, so CR LF and LF files both work. A last line without
  // LF is kept, and a trailing LF adds no empty line.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.push_back(ShortStr(std::string_view(bytes).substr(start, stop - start)));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string MnemTableDump(const MnemTable& table, const StringList& MnemFromList,
                          const StringList& MnemToList) {
  std::string out = "---\r\n";
  for (const MnemEntry& e : table.MnemEntries) {
    out += LongToStrPad(e.Rrn, 5, true) + " " + LongToStrPad(e.FirstPair, 5, true) + " " +
           LongToStrPad(e.LastPair, 5, true) + " " + IntToStrPad(e.Exchange, 2, true) + "\r\n";
    if (e.FirstPair < 0) continue;
    // An entry without pairs prints only its own line, and pair positions beyond either list stop
    // the listing.
    for (std::int32_t p = e.FirstPair; p <= e.LastPair; ++p) {
      const auto i = static_cast<std::size_t>(p);
      if (i >= MnemFromList.size() || i >= MnemToList.size()) break;
      out += "  \"" + MnemFromList[i] + "\"->\"" + MnemToList[i] + "\"\r\n";
    }
  }
  return out;
}

std::string LoadMnemData(SharedState& state, std::span<const std::string> ExchangeNames,
                         bool Nortel, MnemTable& table, StringList& MnemFromList,
                         StringList& MnemToList) {
  // A load already running makes this call return an empty text without touching the table.
  if (table.MnemLoading) return {};
  table.MnemLoading = true;
  std::string dump;
  Guarded(state, "LoadMnemData", [&] {
    const std::string path = FindFileNoCase(state.WorkDir, kMnemFileName);
    if (!FileExists(path)) return;
    std::string bytes;
    if (int err = ReadWholeFile(path, bytes, kTextFileMaxBytes); err != 0) {
      throw std::runtime_error(path + ": " + std::strerror(err));
    }
    MnemFromList.clear();
    MnemToList.clear();
    table.MnemEntries.clear();
    table.MnemSubstitute = false;
    table.MnemPopUp = false;
    std::uint8_t exchange = 0;
    bool groupOpen = false;
    std::size_t groupFirst = 0;

    for (const std::string& line : SplitLines(bytes)) {
      // MnemEntryCount is size minus one, so reading stops at the first line met once 50 entries
      // exist.
      if (table.MnemEntryCount() >= kMnemEntryMax - 1) break;
      const std::string upper = UpCaseStr(line);
      // The two switches are tested on the upper-cased line before the comment test, so any letter
      // case counts.
      if (upper == "SUBSTITUTE=TRUE") table.MnemSubstitute = true;
      if (upper == "DO_POP_UP_FOR_THESE_RRNS=TRUE") table.MnemPopUp = true;
      if (line.size() < 2 || line[0] == ';') continue;

      if (line.starts_with("|||")) {
        const std::string name = Trim(Copy(line, 4, 18), TrimRule::ControlsAndSpace);
        exchange = 0;
        if (!Nortel && !name.empty()) {
          // Names up to index 63 are compared and the loop does not stop at a match, so with
          // duplicate names the highest index wins. An unknown name leaves exchange 0.
          const int last =
              std::min<int>(kMnemExchangeSearched, static_cast<int>(ExchangeNames.size()));
          for (int i = 0; i < last; ++i) {
            if (ExchangeNames[static_cast<std::size_t>(i)] == name)
              exchange = static_cast<std::uint8_t>(i);
          }
        }
      } else if (line.starts_with("||")) {
        const std::int32_t rrn = StrToLong(Copy(line, 3, 20));
        // RRNs are 1..32767; anything else cannot be a report's RRN.
        if (rrn <= 0 || rrn > 32767) continue;
        // Consecutive RRN lines form one group that shares the pairs after them. An exchange line
        // does not close a group, but the first pair line does.
        if (!groupOpen) {
          groupOpen = true;
          groupFirst = table.MnemEntries.size();
        }
        table.MnemEntries.push_back(MnemEntry{static_cast<std::int16_t>(rrn), exchange, -1, -1});
      } else if (!table.MnemEntries.empty()) {
        groupOpen = false;
        MnemFromList.push_back(PairText(GetWord(1, line, "|")));
        MnemToList.push_back(PairText(GetWord(2, line, "|")));
        const auto p = static_cast<std::int32_t>(MnemFromList.size() - 1);
        // Example: "||100", "||200", "A|B", "C|D" give entries 100 and 200, both with FirstPair 0
        // and LastPair 1.
        const bool first = table.MnemEntries.back().FirstPair == -1;
        for (std::size_t i = groupFirst; i < table.MnemEntries.size(); ++i) {
          if (first) table.MnemEntries[i].FirstPair = p;
          table.MnemEntries[i].LastPair = p;
        }
      }
    }
    // Only trailing entries can lack pairs, because each pair line fills the whole open group.
    while (!table.MnemEntries.empty() && table.MnemEntries.back().FirstPair == -1) {
      table.MnemEntries.pop_back();
    }
    dump = MnemTableDump(table, MnemFromList, MnemToList);
  });
  table.MnemLoading = false;
  return dump;
}

bool ApplyMnemonics(const MnemTable& table, const StringList& MnemFromList,
                    const StringList& MnemToList, std::uint16_t Rrn, std::uint8_t Exchange,
                    std::span<std::string> lines) {
  bool popUp = false;
  for (const MnemEntry& e : table.MnemEntries) {
    if (static_cast<std::uint16_t>(e.Rrn) != Rrn || e.Exchange != Exchange) continue;
    if (table.MnemPopUp) popUp = true;
    if (e.FirstPair < 0) continue;
    for (std::int32_t p = e.FirstPair; p <= e.LastPair; ++p) {
      const auto i = static_cast<std::size_t>(p);
      if (i >= MnemFromList.size() || i >= MnemToList.size()) break;
      const std::string& from = MnemFromList[i];
      const std::string& to = MnemToList[i];
      for (std::string& line : lines) {
        // Only the first occurrence in a line is marked, and later pairs search the line as
        // already rewritten.
        const std::size_t at = line.find(from);
        if (at == std::string::npos) continue;
        const std::size_t after = at + from.size();
        // Example: line "ALM XY1 ON", from "XY1", to "FAN" gives "ALM XY1||FAN|| ON", or "ALM
        // ||FAN|| ON" with MnemSubstitute.
        std::string out = line.substr(0, table.MnemSubstitute ? at : after);
        out += "||";
        out += to;
        out += "||";
        out.append(line, after, kMnemTailMax);
        line = ShortStr(out);
      }
    }
  }
  return popUp;
}

}  // namespace quorlen
