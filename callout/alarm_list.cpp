/*
 * Turns the lines of alarm-list report parts into "|"-separated rows collected per exchange slot,
 * and returns a grid of ten cells per row once a part marks its list complete. StoreNewAlarmReport
 * fills a slot and restarts its countdown, and Timer1SecTimer empties any slot whose countdown
 * runs out. AlarmListSupervision keeps the latest grid until a second that has a view draws it.
 */
#include "callout/alarm_list.h"

#include "core/small_routines.h"

namespace quorlen {
namespace {

// Columns from..to (from 1) of a line; short lines give what they have.
std::string Cols(const std::string& line, int from, int to) {
  return Copy(line, from, to - from + 1);
}

struct Section {
  const char* heading;
  int field4To;  // field 4 runs from column 32 to here
  bool field4Trimmed;
  std::vector<std::pair<int, int>> further;
};

const Section kSections[] = {
    {"SBL ALARMS", 35, false, {{41, 44}, {47, 51}, {66, 70}, {72, 83}}},
    {"SPECIAL ALARMS", 39, true, {{41, 44}, {47, 50}, {66, 70}}},
    {"DIRECT ALARMS", 39, true, {{41, 44}, {47, 50}, {66, 70}}},
    {"GENERAL BROADBAND ALARMS", 45, true, {{47, 50}, {55, 63}, {66, 70}}},
};

}  // namespace

std::optional<std::vector<AlarmGridRow>> AlarmListCollector::StoreNewAlarmReport(
    std::span<const std::string> lines, int exchange) {
  if (lines.size() <= 6) return std::nullopt;
  if (exchange < 0 || exchange >= kSlots) exchange = 0;
  bool last = false;
  for (std::size_t i = 2; i <= 5; ++i) {
    if (Cols(lines[i], 5, 8) == "SEQ=" && Cols(lines[i], 13, 13) == ".") last = true;
  }
  AlarmListSlot& slot = slots_[static_cast<std::size_t>(exchange)];
  // Each part restarts the countdown, so rows of earlier parts survive as long as the next part
  // comes within 20 s.
  slot.Countdown = last ? 2 : 20;

  const std::string site = Trim(Cols(lines[0], 5, 22), TrimRule::Spaces);
  int section = 0;
  bool open = false;
  for (std::size_t i = 6; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string from8 = line.size() >= 8 ? line.substr(7) : std::string();
    bool heading = false;
    for (int s = 0; s < 4 && !heading; ++s) {
      if (from8.rfind(kSections[s].heading, 0) == 0) {
        section = s + 1;
        open = heading = true;
      }
    }
    // A heading line opens its section, and a line with "CAT " in columns 8-11 is skipped as a
    // caption; a line shorter than 8 characters closes the section until the next heading.
    if (heading || Cols(line, 8, 11) == "CAT ") continue;
    if (line.size() < 8) {
      open = false;
      continue;
    }
    // Only lines longer than 47 characters in an open section become rows.
    if (!open || line.size() <= 47 || section == 0) continue;
    const Section& sec = kSections[section - 1];
    const std::string f4 = Cols(line, 32, sec.field4To);
    std::string row = "|" + std::to_string(section) + "|" + site + "|" +
                      Trim(Cols(line, 8, 11), TrimRule::Spaces) + "|" + Cols(line, 15, 30) + "|" +
                      (sec.field4Trimmed ? Trim(f4, TrimRule::Spaces) : f4) + "|";
    for (const auto& [from, to] : sec.further) {
      const std::string f = Trim(Cols(line, from, to), TrimRule::Spaces);
      row += (f.empty() ? "==" : f) + "|";
    }
    slot.AlarmRows.push_back(std::move(row));
  }
  if (!last) return std::nullopt;
  std::vector<AlarmGridRow> grid;
  for (const std::string& row : slot.AlarmRows) {
    AlarmGridRow cells;
    // A row holds section, site, columns 8-11, columns 15-30, field 4 and three or four further
    // fields, so 8 or 9 fields are split into the ten cells.
    for (int c = 0; c < 10; ++c) cells[static_cast<std::size_t>(c)] = GetWord(c + 1, row, "|");
    grid.push_back(std::move(cells));
  }
  return grid;
}

void AlarmListCollector::Timer1SecTimer() {
  for (AlarmListSlot& slot : slots_) {
    // A countdown already at 0 is left alone; one that reaches 0 this second empties its rows.
    if (slot.Countdown > 0 && --slot.Countdown == 0) slot.AlarmRows.clear();
  }
}

void AlarmListSupervision::StoreNewAlarmReport(std::span<const std::string> lines, int exchange) {
  auto grid = collector_.StoreNewAlarmReport(lines, exchange);
  if (!grid) return;
  // A newer grid replaces one that has not been drawn yet.
  grid_ = std::move(*grid);
  waiting_ = true;
}

void AlarmListSupervision::Second(AlarmListView* view) {
  collector_.Timer1SecTimer();
  if (!waiting_ || view == nullptr) return;
  waiting_ = false;
  view->ShowGrid(grid_);
}

}  // namespace quorlen
