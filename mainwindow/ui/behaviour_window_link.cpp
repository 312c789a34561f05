#include "mainwindow/ui/behaviour_window_link.h"

#include "core/settings.h"
#include "mainwindow/ui/tmainform.h"

namespace quorlen {

BehaviourWindowLink::BehaviourWindowLink(TMainForm& form) : form_(form) {
  AnalysisSubsystem& analysis = form.program().analysis();
  analysis.SetBehaviourWindowFactory(
      [this, &form](BehaviourLists& lists,
                    BehaviourReload& reload) -> std::unique_ptr<BehaviourWindow> {
        // A window of its own, not a child of the main window: it is freed
        // with the lists, never by the main window.
        return std::make_unique<TBehaviorForm>(form.program().context(), lists, &reload, *this);
      });
}

BehaviourWindowLink::~BehaviourWindowLink() {
  form_.program().analysis().SetBehaviourWindowFactory({});
}

void BehaviourWindowLink::ForwardKey(int key, Qt::KeyboardModifiers modifiers) {
  form_.AnyKeyPressed();
  form_.TerminalKeyDown(key, modifiers);
}

void BehaviourWindowLink::ToggleImport() {
  form_.F6IncludeClick();
}

void BehaviourWindowLink::WriteTerminalSettings() {
  quorlen::WriteTerminalSettings(form_.program().context());
}

void BehaviourWindowLink::StopSound() {
  form_.AnyKeyPressed();
}

void BehaviourWindowLink::ClearPopUpBlinkColour() {
  form_.program().callOut().state().PopUpBlinkColour = 0;
}

int BehaviourWindowLink::ChooseExchange() {
  ProgramContext& ctx = form_.program().context();
  ctx.registry.RunMenuCommand("F4Exch1");
  // The main window goes back to its live view; the choice stays.
  const std::uint8_t chosen = ctx.tables.ExchangeFilter;
  form_.Esc1Click();
  ctx.tables.ExchangeFilter = chosen;
  return chosen;
}

}  // namespace quorlen
