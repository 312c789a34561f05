#include "analysis/ui/behaviour_window_link.h"

#include "analysis/analysis_subsystem.h"
#include "core/menu_items.h"
#include "core/settings.h"
#include "core/ui/main_window_services.h"

namespace quorlen {

BehaviourWindowLink::BehaviourWindowLink(MainWindowServices& main, AnalysisSubsystem& analysis,
                                         ProgramContext& ctx, std::function<void()> clearPopUpBlink)
    : main_(main), analysis_(analysis), ctx_(ctx), clearPopUpBlink_(std::move(clearPopUpBlink)) {
  analysis_.SetBehaviourWindowFactory(
      [this](BehaviourLists& lists, BehaviourReload& reload) -> std::unique_ptr<BehaviourWindow> {
        // A window of its own, not a child of the main window: it is freed
        // with the lists, never by the main window.
        return std::make_unique<TBehaviorForm>(ctx_.clock, ctx_.settings, ctx_.state, ctx_.tables,
                                               lists, &reload, *this);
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
  quorlen::WriteTerminalSettings(ctx_.settings, ctx_.state);
}

void BehaviourWindowLink::StopSound() {
  main_.AnyKeyPressed();
}

void BehaviourWindowLink::ClearPopUpBlinkColour() {
  clearPopUpBlink_();
}

int BehaviourWindowLink::ChooseExchange() {
  ctx_.registry.RunMenuCommand(menu_item::F4Exch1);
  // The main window goes back to its live view; the choice stays.
  const std::uint8_t chosen = ctx_.tables.ExchangeFilter;
  main_.Viewer().ReturnToLiveView();
  ctx_.tables.ExchangeFilter = chosen;
  return chosen;
}

}  // namespace quorlen
