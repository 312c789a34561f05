#pragma once
// The main window's menu bar as data: every item with its name, caption,
// shortcut and place. The commands of the items whose windows other parts of
// the program own are registered with the ServiceRegistry; an item without
// a command is shown disabled.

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

}  // namespace quorlen
