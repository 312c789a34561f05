#pragma once
// The link table of the "Multi Port" window without the window: its 32 rows
// and the "MMC" box, filled from the settings, and Apply, which takes what
// the rows say into the settings and switches the links on and off. It also
// keeps the window's height while the window restores it.

#include <array>
#include <cstdint>

#include "core/reference_tables.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "links/link_event_log.h"
#include "links/link_record.h"
#include "links/link_table.h"

namespace quorlen {

class LinkReception;

class LinkTableEditor {
 public:
  using Rows = std::array<LinkRow, kLinkRows>;
  // view: the manager's current view.
  LinkTableEditor(Settings& settings, SharedState& state, ReferenceTables& tables,
                  LinkView* const& view, LinkEventLog& log)
      : settings_(settings), state_(state), tables_(tables), view_(view), log_(log) {}

  LinkRow& row(int n) { return rows_.at(static_cast<std::size_t>(n - 1)); }
  Rows& rows() { return rows_; }
  CredentialEdits& credentials() { return credentials_; }

  // The rows and the "MMC" box from the settings.
  void FillRows();
  void UpdateExchangeName();
  // The table's part of Apply: the credentials and every row taken into the
  // settings (a row that is refused stays as typed), the links switched on
  // or off, the settings written.
  void Apply(LinkReception& links);
  // A mode box of row n clicked (the box already shows its new state). True
  // when the row was on: it is off now, and the table is to be applied.
  bool ToggleEpg(int n);
  bool ToggleMmc(int n);

  // A change of a link that is on waits to be applied by the supervisor.
  bool applyPending() const { return applyPending_; }
  // True once for each such change.
  bool TakeApplyPending() {
    const bool pending = applyPending_;
    applyPending_ = false;
    return pending;
  }

  // The window's height changed: stored once the delayed restore is over.
  void WindowResized(int height);
  bool sizeLocked() const { return sizeLocked_; }
  // The supervisor's second: the third restores the stored height.
  void AdvanceSizeCountdown();

 private:
  LinkSetting& setting(int n) { return settings_.multiPort.Link(n); }
  void ApplyLink(LinkReception& links, int n);

  Settings& settings_;
  SharedState& state_;
  ReferenceTables& tables_;
  LinkView* const& view_;
  LinkEventLog& log_;
  Rows rows_{};
  CredentialEdits credentials_;
  bool applyPending_ = false;
  // The window keeps its first height until the supervisor's third second
  // restores the stored one; resizes are stored from the second after.
  int sizeCountdown_ = 3;
  bool sizeLocked_ = true;
};

}  // namespace quorlen
