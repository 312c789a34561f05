#pragma once
// The main window's menu bar as data: every item with its name, caption,
// shortcut and place, and the commands other parts of the program register
// for the items whose windows they own. An item without a command is shown
// disabled.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorlen {

struct MenuItemDef {
  const char* name;      // the item's name, also its object name in the window
  const char* caption;   // with '&' before the access letter
  const char* parent;    // the top item it belongs to; nullptr for a top item
  const char* shortcut;  // in the portable text form, "" for none
  bool visible;          // visible when the window is made
  bool separatorBefore = false;
};

// In menu order: each top item is followed by its items (a sub-menu's items
// follow it, with the sub-menu as their parent).
const std::vector<MenuItemDef>& MainMenuItems();
const MenuItemDef* FindMenuItem(const std::string& name);

// Commands of items whose windows and dialogs belong to other parts.
class MenuCommands {
 public:
  void Register(const std::string& item, std::function<void()> command);
  bool Has(const std::string& item) const { return commands_.count(item) != 0; }
  // False when no command is registered for the item.
  bool Run(const std::string& item) const;

 private:
  std::map<std::string, std::function<void()>> commands_;
};

}  // namespace quorlen
