#pragma once
// The mnemonic translator: the operators' file "Quorlen.Mnm" lists, per RRN
// and exchange, short codes that exchanges print and a readable translation
// for each. The store writer marks every code it finds in a matching report
// and adds (or puts in place of it) the translation before the report is
// filed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "core/thread_string_list.h"

namespace quorlen {

inline constexpr const char* kMnemFileName = "Quorlen.Mnm";
inline constexpr int kMnemEntryMax = 50;

struct MnemEntry {
  std::int16_t Rrn = 0;
  std::uint8_t Exchange = 0;
  std::int32_t FirstPair = -1;  // position in MnemFromList/MnemToList, -1 while none
  std::int32_t LastPair = -1;
};

struct MnemTable {
  std::vector<MnemEntry> MnemEntries;  // in file order, at most kMnemEntryMax
  bool MnemSubstitute = false;         // replace the found text instead of keeping it
  bool MnemPopUp = false;              // matching reports get the pop-up treatment
  bool MnemLoading = false;

  // Number of entries minus one; -1 when the table is empty.
  std::int16_t MnemEntryCount() const { return static_cast<std::int16_t>(MnemEntries.size()) - 1; }
};

// Loads WorkDir's "Quorlen.Mnm" into the table and the two pair lists.
// ExchangeNames are the exchange table's names by index (only 0..63 are
// searched); with Nortel every entry gets exchange 0. A missing file leaves
// everything as it was and gives an empty text; otherwise the result is the
// table dump for the terminal ("---" and one line per entry and pair, each
// ending in CR LF). A failure records "LoadMnemData" in ErrorLocation and
// keeps what was read up to then.
std::string LoadMnemData(SharedState& state, std::span<const std::string> ExchangeNames,
                         bool Nortel, MnemTable& table, StringList& MnemFromList,
                         StringList& MnemToList);

// The terminal dump of the table as LoadMnemData writes it.
std::string MnemTableDump(const MnemTable& table, const StringList& MnemFromList,
                          const StringList& MnemToList);

// Applies every entry whose RRN and exchange equal the report's to its lines
// (in table order, pair by pair, line by line; the first occurrence of a text
// in a line is marked). Returns the pop-up mark: true when an entry matched
// while MnemPopUp is on.
bool ApplyMnemonics(const MnemTable& table, const StringList& MnemFromList,
                    const StringList& MnemToList, std::uint16_t Rrn, std::uint8_t Exchange,
                    std::span<std::string> lines);

}  // namespace quorlen
