/*
 * Keeps the double paging settings, the assumed on or off state and the commands sent to the
 * companion program. DoublePagingModel copies the preferences into editable fields (ShowSettings)
 * and back (Update1). Each button takes the fields first, then queues its command, and activate or
 * deactivate then changes the on flag, a bool held by reference and shared with its owner.
 * DoublePagingSubsystem makes the model, and a window when a factory is set, at the start-up
 * phases where the setting is on. It drives the model's countdown and the window's refresh from a
 * one-second tick, and frees both at the close.
 */
#include "links/double_paging.h"

#include "core/menu_items.h"
#include "core/settings.h"
#include "core/small_routines.h"

namespace quorlen {

std::string ThresholdText(std::int32_t value) {
  return "    " + LongToStrPad(value, 10, false);
}

namespace {

// A threshold edit: leading blanks, a sign, the leading digits; the rest of
// the text does not count (" -5x" reads -5).
std::int32_t ThresholdValue(const std::string& text) {
  // The sign is applied after the value is cast, so " -5x" reads -5.
  const NumberScan n = ScanNumber(text);
  const auto v = static_cast<std::int32_t>(n.value);
  return n.negative ? -v : v;
}

}  // namespace

DoublePagingModel::DoublePagingModel(Settings& settings, SharedState& shared, SharedLists& lists,
                                     bool& DoublePagingOnFlag)
    : settings_(settings), shared_(shared), lists_(lists), on_(DoublePagingOnFlag) {
  countdown = 0;
  ShowSettings();
  // The countdown starts only after the fields are filled, so the automatic status request comes
  // on the 20th call of Timer1Timer.
  countdown = kStatusRequestSeconds;
}

void DoublePagingModel::ShowSettings() {
  const PreferencesSettings& p = settings_.preferences;
  // A stored choice other than 0 or 1 shows as 0, so a radio group always gets a valid index (a
  // stored 2 shows as 0).
  auto choice = [](int v) { return v == 0 || v == 1 ? v : 0; };
  fields.ExecuteVia = choice(p.DoublePagingExecuteVia);
  fields.DeactivateTrigger = choice(p.DeactivateTrigger);
  fields.DeactivateValue = ThresholdText(p.DeactivateValue);
  fields.ActivateValue = ThresholdText(p.ActivateValue);
  fields.MMCUserid = p.MMCUserid;
  fields.MMCPassword = p.MMCPassword.empty() ? std::string() : std::string(kPasswordMask);
  Status1 = on_ ? kDoublePagingOnText : kDoublePagingOffText;
}

std::string DoublePagingModel::Update1() {
  // A field still holding the mask keeps the stored password. The check comes before any setting
  // changes, so a refused text leaves every setting as it was.
  const bool keepPassword = fields.MMCPassword == kPasswordMask;
  if (fields.MMCUserid.find('|') != std::string::npos ||
      (!keepPassword && fields.MMCPassword.find('|') != std::string::npos)) {
    return "The MMC user id and password must not contain \"|\".";
  }
  PreferencesSettings& p = settings_.preferences;
  p.DoublePagingExecuteVia = static_cast<std::int16_t>(fields.ExecuteVia);
  p.DeactivateTrigger = static_cast<std::int16_t>(fields.DeactivateTrigger);
  p.DeactivateValue = ThresholdValue(fields.DeactivateValue);
  p.ActivateValue = ThresholdValue(fields.ActivateValue);
  p.MMCUserid = ShortStr(fields.MMCUserid);
  if (!keepPassword) p.MMCPassword = ShortStr(fields.MMCPassword);
  // The fields are shown again from the stored values: a deactivate value typed as " -5x" comes
  // back as four blanks and -5 right-aligned in 10.
  ShowSettings();
  return {};
}

std::string DoublePagingModel::OkBtn1Click() {
  if (std::string why = Update1(); !why.empty()) return why;
  // The preferences are written only when Update1 took the fields.
  WritePreferences(settings_, shared_);
  return {};
}

std::string DoublePagingModel::Command(const char* command) {
  // The fields are taken first, so the queued command uses the values just typed.
  if (std::string why = Update1(); !why.empty()) return why;
  QueueDoublePagingCommand(shared_, lists_, settings_.preferences, command);
  return {};
}

std::string DoublePagingModel::ActivateDoublePaging1Click() {
  std::string why = Command(kDoublePagingOnCommand);
  // The flag changes only once the command is queued; it is the state the program assumes, not one
  // the exchange reported.
  if (why.empty()) SetDoublePagingOn(true);
  return why;
}

std::string DoublePagingModel::DeactivateDoublePaging1Click() {
  std::string why = Command(kDoublePagingOffCommand);
  if (why.empty()) SetDoublePagingOn(false);
  return why;
}

std::string DoublePagingModel::DisplayStatusBtn1Click() {
  return Command(kDoublePagingDisplayCommand);
}

void DoublePagingModel::Timer1Timer() {
  // Once the countdown reaches zero it stays there, so this request is made only once per model.
  if (countdown > 0 && --countdown == 0) {
    // The stored settings, not half-typed fields, make the automatic request.
    QueueDoublePagingCommand(shared_, lists_, settings_.preferences, kDoublePagingDisplayCommand);
  }
}

void DoublePagingModel::SetDoublePagingOn(bool on, const std::string& statusText) {
  on_ = on;
  if (!statusText.empty()) {
    Status1 = statusText;
  } else {
    Status1 = on ? kDoublePagingOnText : kDoublePagingOffText;
  }
}

void DoublePagingModel::QueueCommand(const std::string& command) {
  QueueDoublePagingCommand(shared_, lists_, settings_.preferences, command);
}

DoublePagingSubsystem::DoublePagingSubsystem(Settings& settings, SharedState& shared,
                                             SharedLists& lists, ServiceRegistry& registry,
                                             bool& DoublePagingOnFlag)
    : settings_(settings),
      shared_(shared),
      lists_(lists),
      registry_(registry),
      on_(DoublePagingOnFlag) {
  registry.AddSubsystem(*this);
  // The tick is registered even when no model exists, so it checks model_ and window_, which exist
  // only after MakeWhenOn.
  registry.AddPeriodic(Period::Tick1s, "links.double-paging", "TDoublePaging1.Timer1Timer", [this] {
    if (model_) model_->Timer1Timer();
    if (window_) window_->Changed();
    return false;
  });
}

DoublePagingSubsystem::~DoublePagingSubsystem() {
  FreeWindow();
}

void DoublePagingSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::ProgramPreferencesRead:
      // MakeWhenOn returns at once when a model exists, so being on in both phases makes only one
      // model and one menu command.
      MakeWhenOn();
      break;
    case StartupPhase::DataSettingsRead:
      // The steps on status and statistics reports read the data folder's
      // setting: the state they keep must be there whenever it is on, also when
      // the program folder's preferences said off.
      MakeWhenOn();
      break;
    case StartupPhase::Begins:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::Ending:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void DoublePagingSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::FreeWindows:
      FreeWindow();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::Closing:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
      break;
  }
}

void DoublePagingSubsystem::MakeWhenOn() {
  if (!settings_.preferences.DoublePaging || model_) return;
  // The model must exist before the factory is called, because the window is built on it.
  model_ = std::make_unique<DoublePagingModel>(settings_, shared_, lists_, on_);
  registry_.doublePaging = model_.get();
  if (factory_) window_ = factory_(*model_);
  if (window_) window_->ShowAndRaise();
  registry_.AddMenuCommand(menu_item::DoublePaging2, [this] {
    if (window_) window_->ShowAndRaise();
  });
}

void DoublePagingSubsystem::FreeWindow() {
  if (!model_) return;
  // The menu command is removed before the window and model go, so it cannot show a freed window.
  // The registry pointer is cleared only when it is this model. A second call, as from the
  // destructor after the close, finds no model and does nothing.
  registry_.RemoveMenuCommand(menu_item::DoublePaging2);
  if (registry_.doublePaging == model_.get()) registry_.doublePaging = nullptr;
  window_.reset();
  model_.reset();
}

}  // namespace quorlen
