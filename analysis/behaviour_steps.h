#pragma once
// The store writer's steps on behaviour, VLR, double-paging, server-status
// and behaviour-overview reports. GUI-free: they work on the report in hand,
// the analysis state and the behaviour lists (while the behaviour window is
// on), and reach what lies elsewhere through small interfaces.

#include <cstdint>
#include <string>

#include "analysis/analysis_state.h"
#include "analysis/behaviour_list.h"
#include "core/command_requests.h"
#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

// The behaviour window's lists and zoom state, alive while the setting
// BehaviorValues is on. The report server's overview reads BehaviorBox.
struct BehaviourLists {
  BehaviourList BehaviorBox{3000};
  BehaviourList ZoomBox1{500};
  BehaviourList ReloadBox{5000};
  BehaviourList ReloadBox1{5000};
  // Field (21, 18) of the line zoomed on: new lines of it join ZoomBox1.
  std::string ZoomExchange;
  // The list in front: 0 BehaviorBox, 1 ZoomBox1, 2 ReloadBox, 3 ReloadBox1.
  int ZoomMode = 0;
};

// The behaviour window as the steps and its owner ask it.
class BehaviourWindow {
 public:
  virtual ~BehaviourWindow() = default;
  virtual void ShowAndRaise() = 0;
  // A slice of the running day reload was done, or the reload ended.
  virtual void ReloadProgress() = 0;
};

// The activation test of double paging, made while it is assumed off and the
// report holds exactly the counters 654 and 655: counter 654 below
// ActivateValue.
bool DoublePagingActivates(const PreferencesSettings& p, std::int64_t v654);

class BehaviourSteps {
 public:
  BehaviourSteps(ProgramContext& ctx, AnalysisState& state) : ctx_(ctx), state_(state) {}

  void SetLists(BehaviourLists* lists) { lists_ = lists; }
  void SetWindow(BehaviourWindow* window) { window_ = window; }

  void GetBehaviorValues(const ReportInHand& report);
  void GetVlrOccupancy(const ReportInHand& report);
  void GetDoublePagingStatus(const ReportInHand& report);
  void GetDoublePagingValues(const ReportInHand& report);
  void ExtractServerStatusData(const ReportInHand& report);
  void ExtractBHIData(const ReportInHand& report);

  // The alarm sound: wave 9 of the sound table when its file is there, else
  // the beep cycle.
  void AlarmSound();

 private:
  void AppendCounterValue(std::uint8_t exchange, const std::string& name, const std::string& value);
  void WriteDayRecord(const std::string& line);

  ProgramContext& ctx_;
  AnalysisState& state_;
  BehaviourLists* lists_ = nullptr;
  BehaviourWindow* window_ = nullptr;
};

}  // namespace quorlen
