#include "analysis/behaviour_steps.h"

#include <sys/stat.h>

#include <algorithm>

#include "analysis/behaviour_values.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {

namespace {

// The counter numbers whose raw values go into the KPI record.
constexpr int kKpiCounters[] = {645, 2016, 3490, 902, 903, 3632, 3633, 3759, 759, 625, 626};

// The line count as the steps count it: the store writer's list of old
// carried the ETX piece behind the report's last line, so the record's line
// count (lines + 2) and the list's count + 1 bound the scans, which end
// before the report's closing line.
std::size_t WorkingCount(const ReportInHand& r) {
  return std::min<std::size_t>(r.record.LineCount, r.lines.size() + 1);
}

// The double-paging scans run to the report's last line: the record's line
// count less 3 (lines + 2 for every report the store writer hands on), never
// past the list.
std::size_t PagingCount(const ReportInHand& r) {
  return std::min<std::size_t>(r.record.LineCount, r.lines.size() + 2);
}

}  // namespace

void BehaviourSteps::AlarmSound() {
  std::string wave;
  if (ctx_.tables.SoundTable) wave = (*ctx_.tables.SoundTable)[9].FileName;
  if (!wave.empty() && wave.front() != '/') wave = JoinPath(ctx_.state.WorkDir, wave);
  MainWindowRequests* window = ctx_.registry.mainWindow;
  if (!wave.empty() && FileExists(wave) && window != nullptr) {
    state_.AlarmBeepCycle = 0;
    window->PlayWave(wave);
  } else {
    state_.AlarmBeepCycle = 1;
  }
}

void BehaviourSteps::AppendCounterValue(std::uint8_t exchange, const std::string& name,
                                        const std::string& value) {
  state_.KpiTimers[exchange].Text += name + "=" + value + ";";
}

void BehaviourSteps::WriteDayRecord(const std::string& line) {
  const std::string day = BehaviourDay(line);
  if (day.empty()) {
    // The day names the file: a header date that is no date writes nothing.
    ctx_.state.errorLog.Note("GetBehaviorValues: no behaviour day file for \"" +
                             line.substr(0, 20) + "\"");
    return;
  }
  const std::string folder = ctx_.state.WorkDir + "BHI";
  if (!DirectoryExists(folder)) MakeFolder(folder);  // a failure shows in the append
  const std::string path = FindFileNoCase(folder + "/", day + ".TXT");
  AppendToFile(path, BehaviourRecord(line) + "\r\n");
}

void BehaviourSteps::GetBehaviorValues(const ReportInHand& r) {
  const std::span<const std::string> lines = r.lines;
  const std::size_t lc = WorkingCount(r);
  if (lc <= 13 || lines.empty()) return;
  const std::size_t h = r.dateTimeError ? 1 : 0;
  const std::uint8_t ex = r.record.Exchange;
  if (ex >= kExchangeSlots || h >= lines.size()) return;
  const std::string& header = lines[h];
  const TerminalSettings& term = ctx_.settings.terminal;
  T_KpiTimer& slot = state_.KpiTimers[ex];

  // The KPI slot is armed by a report of the first eight minutes of a
  // quarter hour.
  if (!slot.Active) {
    const int m = StrToLong(Copy(r.record.Time, 3, 2));
    const int quarter = m / 15 * 15;
    if (m >= 0 && m < 60 && m - quarter <= 7) {
      slot.Active = true;
      slot.Delay = 11;
      slot.Text =
          r.record.Date + ":" + Copy(r.record.Time, 1, 2) + IntToStrPad(quarter, 2, true) + ";";
    }
  }

  bool period = false;
  for (std::size_t i = 11; i <= 15 && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (Copy(l, 8, 7) == "OUTPERD" && (Copy(l, 27, 2) != "00" || Copy(l, 35, 2) != "00")) {
      period = true;
    }
  }

  if (period && slot.Active && lc >= 3) {
    for (std::size_t i = 17; i <= lc - 3 && i + h < lines.size(); ++i) {
      const std::string& l = lines[i + h];
      if (!IsCounterLine(l)) continue;
      const int n = CounterNumber(l);
      if (std::find(std::begin(kKpiCounters), std::end(kKpiCounters), n) !=
          std::end(kKpiCounters)) {
        AppendCounterValue(ex, "C" + std::to_string(n), Copy(l, 100, 10));
      }
    }
  }

  if (lc <= 17) return;
  TPeriodValue& pending = state_.SsfPendingTable[ex];
  if (const SsfRatio ssf = ReadSsfRatio(lines, 16, false); ssf.found) {
    const std::string hm = Copy(lines[0], 37, 1) == ":" ? Copy(lines[0], 35, 4) : std::string();
    if (term.PlaySound && term.BehaviorAlarmValue > ssf.x) AlarmSound();
    SsfTarget target{pending, lists_ ? &lists_->BehaviorBox : nullptr,
                     lists_ ? &lists_->ZoomBox1 : nullptr,
                     Trim(ctx_.tables.ExchangeNames[ex], TrimRule::ControlsAndSpace), ex == 0};
    ApplySsfRatio(target, header, hm, ssf.x);
  }

  if (17 + h >= lines.size() || Copy(lines[17 + h], 10, 16) != "883 CS MORTR MSC") return;
  const BhiBlock block = ReadBhiBlock(lines, 17 + h, lc - 3 + h, term.BehaviorValLimited);
  if (!block.enough()) return;
  if (period) {
    AppendCounterValue(ex, "CATT", LongToStrPad(static_cast<std::int32_t>(block.total), 10, false));
    AppendCounterValue(ex, "BHI", LongToStrPad(static_cast<std::int32_t>(block.bhi), 10, false));
  }

  if (lists_ == nullptr) return;
  const std::string ssfText = TakeSsfFor(pending, header);
  if (term.PlaySound && term.BehaviorAlarmValue > block.bhi) AlarmSound();
  const std::string line =
      BehaviourLine(header, block.total, block.bhi, ssfText, state_.VlrOccupancyTable[ex]);
  lists_->BehaviorBox.Add(line);
  if (Copy(line, 21, 18) == lists_->ZoomExchange) lists_->ZoomBox1.Add(line);
  WriteDayRecord(line);
  if (term.BehaviorBringToFront && window_ != nullptr) window_->ShowAndRaise();
  lists_->BehaviorBox.FollowNewest();
  lists_->ZoomBox1.FollowNewest();
}

void BehaviourSteps::GetVlrOccupancy(const ReportInHand& r) {
  if (r.record.LineCount <= 14) return;
  const std::size_t h = r.dateTimeError ? 1 : 0;
  const VlrReading vlr = ReadVlr(r.lines, 12 + h, 13 + h);
  if (!vlr.found || r.record.Exchange >= kExchangeSlots) return;
  state_.VlrOccupancyTable[r.record.Exchange] = vlr.entry;
  T_KpiTimer& slot = state_.KpiTimers[r.record.Exchange];
  if (slot.Active) slot.Text += "VLROCC=   " + vlr.entry.Value + ";";
}

void BehaviourSteps::GetDoublePagingStatus(const ReportInHand& r) {
  // The double-paging state of the program, while the feature is on.
  DoublePagingControl* const paging = ctx_.registry.doublePaging;
  if (paging == nullptr) return;
  const std::size_t last = PagingCount(r);
  bool any = false;
  bool on = paging->DoublePagingOn();
  for (std::size_t i = 6; i + 3 <= last && i < r.lines.size(); ++i) {
    const std::string& l = r.lines[i];
    const auto p = l.find("PAGRETRY :");
    if (p == std::string::npos) continue;
    any = true;
    const char c = p + 11 < l.size() ? l[p + 11] : '\0';
    if (c == '0') on = false;
    if (c == '1') on = true;
  }
  if (!any) return;
  paging->SetDoublePagingOn(
      on, on ? "Quorlen assumes DoublePaging is ON" : "Quorlen assumes DoublePaging is OFF");
}

void BehaviourSteps::GetDoublePagingValues(const ReportInHand& r) {
  DoublePagingControl* const paging = ctx_.registry.doublePaging;
  // An imported report holds old counters: switching the exchange by them
  // now would act on a state long past.
  if (paging == nullptr || r.origin.imported()) return;
  const std::size_t lc = PagingCount(r);
  const std::size_t h = r.dateTimeError ? 1 : 0;
  std::int64_t v654 = 0;
  std::int64_t v655 = 0;
  int counted = 0;
  for (std::size_t i = 17; i + 3 <= lc && i + h < r.lines.size(); ++i) {
    const std::string& l = r.lines[i + h];
    if (!IsCounterLine(l)) continue;
    const int n = CounterNumber(l);
    if (n == 654) {
      v654 = CounterValue(l);
      ++counted;
    } else if (n == 655) {
      v655 = CounterValue(l);
      ++counted;
    }
  }
  if (counted != 2) return;
  const PreferencesSettings& p = ctx_.settings.preferences;
  const bool deactivate = (p.DeactivateTrigger == 0 && p.DeactivateValue < v654) ||
                          (p.DeactivateTrigger == 1 && p.DeactivateValue < v655);
  if (paging->DoublePagingOn()) {
    if (!deactivate) return;
    paging->QueueCommand(kDoublePagingOffCommand);
    paging->SetDoublePagingOn(false, "Quorlen assumes Double Paging is OFF");
  } else if (DoublePagingActivates(p, v654)) {
    paging->QueueCommand(kDoublePagingOnCommand);
    paging->SetDoublePagingOn(true, "Quorlen assumes Double Paging is ON");
  }
}

bool DoublePagingActivates(const PreferencesSettings& p, std::int64_t v654) {
  // Counter 654 fell back under its threshold: paging is calm again.
  return v654 < p.ActivateValue;
}

void BehaviourSteps::ExtractServerStatusData(const ReportInHand& r) {
  // The names go into folder names and the exchange file: only the answer of
  // the remote server this program asked on its TCP main port is taken, not
  // a status report another client asked for, an imported one or its own.
  if (r.origin.kind != ReportOrigin::Kind::MainTcp || !ctx_.settings.preferences.SupportServer ||
      !ctx_.mainPort.ServerStatusAsked) {
    return;
  }
  ctx_.mainPort.ServerStatusAsked = false;
  ServerStatusTarget* const status = ctx_.registry.serverStatus;
  const std::span<const std::string> lines = r.lines;
  std::size_t start = 0;
  while (start < lines.size() && lines[start].find(std::string(27, '-')) == std::string::npos) {
    ++start;
  }
  for (std::size_t i = start; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (Copy(l, 1, 12) == "        EXCH") {
      const int n = StrToLong(Copy(l, 13, 12));
      if (n < 1 || n > 64) continue;
      const std::string name = Copy(Copy(l, 18, 20), 1, 18);
      if (TrimView(name, TrimRule::ControlsAndSpace).empty() ||
          IsSafePathComponent(TrimView(name, TrimRule::ControlsAndSpace))) {
        ctx_.tables.ExchangeNames[static_cast<std::size_t>(n)] = name;
      } else {
        ctx_.state.errorLog.Note("ExtractServerStatusData: exchange " + std::to_string(n) +
                                 " keeps its name; \"" + name + "\" cannot name a folder");
      }
      if (status != nullptr) status->SetExchangeFlag(n, Copy(l, 16, 1) == "1");
    } else if (Copy(l, 1, 17) == "        GROUPMASK") {
      const std::string mask = Copy(l, 19, 40);
      if (status == nullptr) continue;
      for (int g = 1; g <= 40; ++g) {
        status->SetGroupFlag(g, g <= static_cast<int>(mask.size()) && mask[g - 1] == '1');
      }
      status->GroupsUpdated();
    }
  }
}

void BehaviourSteps::ExtractBHIData(const ReportInHand& r) {
  // The overview this program generated for its own clients is a snapshot of
  // this very list: taking it back would only lose the lines added since.
  if (r.origin.own()) return;
  if (!ctx_.settings.preferences.BehaviorValues || lists_ == nullptr || r.lines.size() <= 8) return;
  BehaviourList& box = lists_->BehaviorBox;
  std::deque<std::string> taken;
  // From the first behaviour line (line 7, behind the hyphen line) on.
  for (std::size_t i = 7; i < r.lines.size(); ++i) {
    if (r.lines[i].size() > 50) taken.push_back(Copy(r.lines[i], 9, 100));
  }
  box.Assign(taken);
  box.SelectLast();
  if (window_ != nullptr) window_->ShowAndRaise();
}

}  // namespace quorlen
