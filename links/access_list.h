#pragma once
// The report server's access list: the file "Quorlen.sec" (one entry a line:
// flag, address, description, split at runs of commas), the addresses it
// admits, and the rules of the dialog that edits it. GUI-free.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/shared_state.h"
#include "core/thread_string_list.h"

namespace quorlen {

inline constexpr const char* kAccessFileName = "Quorlen.sec";
inline constexpr std::string_view kActiveCell = "    Y";
inline constexpr std::string_view kInactiveCell = "    N";

// An address as the sockets layer reads and prints it: the first 15
// characters through inet_addr and back through inet_ntoa; text that is no
// address becomes "255.255.255.255".
std::string NormalizedAddress(std::string_view text);
// A peer address as a listener reports it: an IPv4-mapped IPv6 address
// ("::ffff:a.b.c.d") becomes the dotted IPv4 address.
std::string PeerAddress(std::string_view text);

// The fields of a line: the runs of characters between commas.
std::vector<std::string> AccessFields(std::string_view line);

// Rebuilds the list of admitted addresses: with SecurityActive on, the
// second field of every line of WorkDir's "Quorlen.sec" whose first field is
// exactly "X".
// A file there that cannot be read is named in the error log: no one is
// admitted then.
void LoadIpAddressList(const Settings& settings, SharedState& state, StringList& AccessList);

// The access check of a client's dotted address: with SecurityActive on only
// an address in the list is admitted (an empty list admits no one).
bool AccessAllowed(const Settings& settings, const StringList& AccessList,
                   const std::string& address);

// The dialog's grid and input panel.
struct AccessRow {
  std::string active;  // "    Y", "    N" or empty
  std::string address;
  std::string description;
};

class AccessListModel {
 public:
  enum class Mode { None, New, Edit, Delete };

  // The grid from WorkDir's "Quorlen.sec" (one empty row when there is
  // none) and the check box from SecurityActive.
  AccessListModel(Settings& settings, SharedState& state);

  std::vector<AccessRow>& rows() { return rows_; }
  int current = 0;  // the current data row, 0-based
  bool securityActive = false;

  // Double click or a character key: the current row's flag toggles.
  void Toggle();
  // The input panel: opened by New, Edit or Delete with the edits' texts.
  void Open(Mode mode, std::string& address, std::string& description);
  Mode mode() const { return mode_; }
  // The panel's OK with the edits' texts; the panel closes.
  void PanelOk(const std::string& address, const std::string& description);
  void PanelCancel() { mode_ = Mode::None; }
  // The dialog's OK: the file is rewritten (atomically) and SecurityActive
  // stored. Returns a warning to show, or empty: with the check on and no
  // active entry, every client will be refused.
  std::string Save();

 private:
  Settings& settings_;
  SharedState& state_;
  std::vector<AccessRow> rows_;
  Mode mode_ = Mode::None;
};

}  // namespace quorlen
