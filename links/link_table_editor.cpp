/*
 * Holds the 32 editable rows and the credential box between the window and the settings. FillRows
 * copies the settings into the rows. Apply copies the edits back row by row and switches links
 * through LinkReception. The mode toggles and changed rows set applyPending_, which the supervisor
 * takes and answers with a new Apply. The size countdown moves on once per supervisor second and
 * keeps resizes from being stored until the stored height has been restored.
 */
#include "links/link_table_editor.h"

#include <algorithm>

#include "core/reference_tables.h"
#include "links/link_reception.h"

namespace quorlen {

void LinkTableEditor::FillRows() {
  const MultiPortSettings& m = settings_.multiPort;
  credentials_.user = m.EpgUserid;
  credentials_.password = PasswordShown(m.EpgPassword);
  credentials_.ldev = m.EpgLdev;
  credentials_.monitorPassword = PasswordShown(m.EpgMonitorPassword);
  credentials_.debugWindows = m.CreateDebugWindows;
  for (int n = 1; n <= kLinkRows; ++n) {
    const LinkSetting& s = m.Link(n);
    LinkRow& r = row(n);
    r.active = s.Active;
    r.host = s.Address;
    r.port = PortShown(s.Port);
    r.logOn = s.LogOn;
    r.epg = s.Epg;
    r.mmc = s.MMC;
  }
  UpdateExchangeName();
}

void LinkTableEditor::UpdateExchangeName() {
  for (int n = 1; n <= kLinkRows; ++n) {
    row(n).name = ExchangeNameOf(tables_, n);
    view_->RowChanged(n);
  }
}

void LinkTableEditor::WindowResized(int height) {
  // While locked, a resize is dropped, so the window's first height cannot replace the stored
  // height before that height is restored.
  if (sizeLocked_) return;
  settings_.multiPort.MultiPortHeight = static_cast<std::int16_t>(std::clamp(height, 0, 32767));
}

void LinkTableEditor::AdvanceSizeCountdown() {
  // The count goes 3, 2, 1, and the call that reaches 0 restores the height. The next call, with
  // the count already 0, unlocks resizing.
  if (sizeCountdown_ > 0) {
    if (--sizeCountdown_ == 0) {
      const MultiPortSettings& m = settings_.multiPort;
      view_->RestoreHeight(m.MultiPortHeight, m.CreateDebugWindows);
    }
  } else {
    sizeLocked_ = false;
  }
}

void LinkTableEditor::Apply(LinkReception& links) {
  MultiPortSettings& m = settings_.multiPort;
  m.EpgUserid = CredentialText(credentials_.user);
  credentials_.user = m.EpgUserid;
  TakePassword(credentials_.password, m.EpgPassword);
  TakePassword(credentials_.monitorPassword, m.EpgMonitorPassword);
  m.CreateDebugWindows = credentials_.debugWindows;
  m.EpgLdev = CredentialText(credentials_.ldev);
  credentials_.ldev = m.EpgLdev;
  WriteMultiPortSettings(settings_, state_);
  for (int n = 1; n <= kLinkRows; ++n) ApplyLink(links, n);
  WriteMultiPortSettings(settings_, state_);
}

void LinkTableEditor::ApplyLink(LinkReception& links, int n) {
  LinkRow& r = row(n);
  LinkSetting& s = setting(n);
  if (Trimmed(r.port).empty()) r.port = "23";
  const std::string name = Trimmed(r.name).substr(0, kRowNameLength);
  // changed compares the host and the name against what is stored. A log-on text that contains '/'
  // is never taken, so it never counts as a change.
  bool changed = r.host != s.Address || ExchangeNameOf(tables_, n) != r.name;
  const bool takesLogOn = r.logOn.find('/') == std::string::npos;
  if (takesLogOn) changed = changed || r.logOn != s.LogOn;
  const std::optional<std::uint16_t> port = RowPort(r.port);
  if (!port) {
    // Only this row is refused (nothing of it is taken); the rows after it
    // are applied.
    r.portColour = EditColour::Red;
    log_.Log(" Port " + LinkNumberText(n) + " refused: port \"" + r.port + "\" is not 1 to 65535 " +
             name);
    view_->RowChanged(n);
    return;
  }
  // The name follows the Exchange List's rule: it names a folder too.
  if (const std::string why = ExchangeNameRefusal(n, name); !why.empty()) {
    r.nameColour = EditColour::Red;
    log_.Log(" Port " + LinkNumberText(n) + " refused: " + why);
    view_->RowChanged(n);
    return;
  }
  // Only a row that passed both checks sets the pending flag, and it sets it whether or not the
  // link is active.
  if (changed) applyPending_ = true;
  if (takesLogOn) s.LogOn = r.logOn;
  s.Address = r.host;
  ExchangeNameOf(tables_, n) = name;
  r.name = name;
  s.Port = *port;
  // While reception is stopped, the row's values are stored and its socket is closed, but Active
  // is left as it was.
  if (links.stopped()) {
    links.CloseSocket(n);
    return;
  }
  // For example, a row stored off but ticked is opened, and if StartOpening fails, Active stays
  // off and no RowChanged is sent. A row stored on, still ticked, with its host edited is closed
  // and its colours are reset.
  if (!s.Active && r.active) {
    if (!links.StartOpening(n)) return;
    s.Active = true;
  } else if (!r.active || (changed && r.active)) {
    s.Active = false;
    links.CloseLink(n);
    r.hostColour = r.portColour = r.nameColour = r.logOnColour = EditColour::Normal;
  }
  view_->RowChanged(n);
}

// EPG and MMC exclude each other: ticking one clears the other in both the row and the settings.
// The row is unticked either way.
bool LinkTableEditor::ToggleEpg(int n) {
  LinkRow& r = row(n);
  applyPending_ = true;
  setting(n).Epg = r.epg;
  if (r.epg) {
    r.mmc = false;
    setting(n).MMC = false;
  }
  const bool wasActive = r.active;
  r.active = false;
  view_->RowChanged(n);
  return wasActive;
}

bool LinkTableEditor::ToggleMmc(int n) {
  LinkRow& r = row(n);
  applyPending_ = true;
  setting(n).MMC = r.mmc;
  if (r.mmc) {
    r.epg = false;
    setting(n).Epg = false;
  }
  const bool wasActive = r.active;
  r.active = false;
  view_->RowChanged(n);
  return wasActive;
}

}  // namespace quorlen
