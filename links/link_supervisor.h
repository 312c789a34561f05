#pragma once
// The supervisor of links 1..32: once a second it walks the table from where
// it stopped, keeps every quiet open link alive (an ACK where the exchange
// may take one) and reopens the first active link that is not connected, then pauses
// in proportion to how often the links were closed from the far end. It
// also applies what the table changed while its links were on.

#include "core/settings.h"
#include "links/link_reception.h"
#include "links/link_record.h"
#include "links/link_table_editor.h"

namespace quorlen {

class LinkSupervisor {
 public:
  LinkSupervisor(const Settings& settings, LinkView* const& view, LinkTableEditor& table,
                 LinkReception& links)
      : settings_(settings), view_(view), table_(table), links_(links) {}

  // The supervisor's second.
  void Tick();
  // Apply: the table, then one supervisor step from the top with the pace
  // reset.
  void Apply();
  // A link opened: the pace starts again.
  void LinkOpened() { reconnectFactor_ = 1; }
  // The far end closed a link: the pauses grow.
  void RemoteClosed();

  int reconnectFactor() const { return reconnectFactor_; }
  int index() const { return index_; }
  int wait() const { return wait_; }

 private:
  void ReopenLink(int n);

  const Settings& settings_;
  LinkView* const& view_;
  LinkTableEditor& table_;
  LinkReception& links_;
  int reconnectFactor_ = 1;
  int index_ = 0;
  int wait_ = 0;
  bool busy_ = false;
  bool done_ = false;
};

}  // namespace quorlen
