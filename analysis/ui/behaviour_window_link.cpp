#include "analysis/ui/behaviour_window_link.h"

#include "analysis/analysis_subsystem.h"
#include "core/settings.h"
#include "core/ui/main_window_services.h"

namespace quorlen {

BehaviourWindowLink::BehaviourWindowLink(MainWindowServices& main, AnalysisSubsystem& analysis,
                                         std::function<void()> clearPopUpBlink)
    : main_(main), analysis_(analysis), clearPopUpBlink_(std::move(clearPopUpBlink)) {
  analysis_.SetBehaviourWindowFactory(
      [this](BehaviourLists& lists, BehaviourReload& reload) -> std::unique_ptr<BehaviourWindow> {
        // A window of its own, not a child of the main window: it is freed
        // with the lists, never by the main window.
        return std::make_unique<TBehaviorForm>(analysis_.context(), lists, &reload, *this);
      });
}

BehaviourWindowLink::~BehaviourWindowLink() {
  analysis_.SetBehaviourWindowFactory({});
}

void BehaviourWindowLink::ForwardKey(int key, Qt::KeyboardModifiers modifiers) {
  main_.AnyKeyPressed();
  main_.PassKeyOn(key, modifiers.toInt());
}

void BehaviourWindowLink::ToggleImport() {
  main_.ToggleImport(true);
}

void BehaviourWindowLink::WriteTerminalSettings() {
  quorlen::WriteTerminalSettings(analysis_.context());
}

void BehaviourWindowLink::StopSound() {
  main_.AnyKeyPressed();
}

void BehaviourWindowLink::ClearPopUpBlinkColour() {
  clearPopUpBlink_();
}

int BehaviourWindowLink::ChooseExchange() {
  ProgramContext& ctx = analysis_.context();
  ctx.registry.RunMenuCommand("F4Exch1");
  // The main window goes back to its live view; the choice stays.
  const std::uint8_t chosen = ctx.tables.ExchangeFilter;
  main_.Viewer().ReturnToLiveView();
  ctx.tables.ExchangeFilter = chosen;
  return chosen;
}

}  // namespace quorlen
