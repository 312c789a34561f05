// Feeds arbitrary bytes to the readers of the RRN, sound, exchange and filter
// files. Whatever a hand-edited or damaged file holds, the tables stay within
// their limits, the RRN table stays sorted for its binary search, and what the
// program writes back reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/reference_tables.h"
#include "core/shared_state.h"

namespace {

using namespace quorlen;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRrnTable(const RrnTables& t) {
  Check(t.RrnCount >= 1 && t.RrnCount <= kRrnTableEntries);
  const RrnTypeArray& e = *t.RrnTypeTable;
  Check(e[1] == TRrnTypeEntry{});
  for (int i = 2; i <= t.RrnCount; ++i) {
    Check(e[i].Rrn >= 1 && e[i].Group <= kMaxReportGroup && e[i].Sound <= kMaxSoundNumber &&
          e[i].AlarmFlag <= 1);
    if (i > 2) Check(e[i - 1].Rrn <= e[i].Rrn);
  }
}

// One set of tables for every run: a read sets everything it relies on.
RrnTables& Tables() {
  static RrnTables* t = [] {
    auto* tables = new RrnTables;
    AllocateRrnTables(*tables);
    return tables;
  }();
  return *t;
}

std::string RrnRound(std::string_view text) {
  SharedState state;
  RrnTables& t = Tables();
  ReadRrnText(state, t, text);
  CheckRrnTable(t);
  for (int n = 1; n < kSoundTableEntries; ++n)
    (*t.SoundTable)[n].Number = static_cast<std::uint8_t>(n);
  return RrnLstText(t);
}

std::string SoundRound(std::string_view text) {
  RrnTables& t = Tables();
  ReadSoundText(t, text);
  for (const TSoundEntry& s : *t.SoundTable) Check(s.FileName.size() <= kSoundFileNameMax);
  return SoundTableText(t);
}

std::string SettingsRound(std::string_view text) {
  SharedState state;
  ReferenceTables t;
  ReadExchangeText(t, text);
  ReadFilterText(state, t, text);
  for (const std::string& name : t.ExchangeNames) Check(name.size() <= kExchangeNameMax);
  for (const TFilterEntry& f : t.FilterTable) {
    Check(f.Flags.size() <= kFilterMaskWidth && f.Name.size() <= kFileNameColumns);
  }
  for (const std::string& name : t.GroupNames) Check(name.size() <= kFileNameColumns);
  for (int n = 0; n < kGroupCount; ++n) Check(t.GroupRetention[n] <= 99);
  return ExchangeFileText(t) + FilterFileText(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Lines with the same RRN in two spellings are two entries, written as one
  // spelling, so the RRN file settles after its second rewrite.
  const std::string rrn1 = RrnRound(text);
  const std::string rrn2 = RrnRound(rrn1);
  Check(RrnRound(rrn2) == rrn2);

  // Sounds 1..5 take their fixed names once the file has a line for them.
  const std::string sound = SoundRound(SoundRound(text));
  Check(SoundRound(sound) == sound);

  const std::string settings = SettingsRound(text);
  Check(SettingsRound(settings) == settings);
  return 0;
}
