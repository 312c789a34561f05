/*
 * Holds the main menu as one static table, built on first use and looked up by item name. Entries
 * follow menu order. Each top item (parent nullptr) comes before its items, and the sub-menus
 * Printer1 and Fonts1 come before their own. The fifth field marks the items hidden when the
 * window is made, and the sixth, set only on Exit, puts a separator before it.
 */
#include "mainwindow/menu_model.h"

#include "core/menu_items.h"

namespace quorlen {

const std::vector<MenuItemDef>& MainMenuItems() {
  // Built once on the first call and returned by reference, so the pointers FindMenuItem returns
  // stay valid for the program's life. Exit shows Alt-F4 only in its caption; its shortcut field
  // is empty. Print and PrintJob each appear twice: the visible entries carry the Alt shortcuts,
  // and the hidden ones carry no shortcut and stand for the viewer's Ctrl keys.
  static const std::vector<MenuItemDef> items = {
      {menu_item::Menu1, "&Menu", nullptr, "F10", true},
      {menu_item::About1, "&About", menu_item::Menu1, "", true},
      {menu_item::ParametersAltP2, "&Parameters", menu_item::Menu1, "", true},
      {menu_item::CopyFunction1, "&Copy", menu_item::Menu1, "", true},
      {menu_item::RrnToGroup, "&Rrn to Group", menu_item::Menu1, "", true},
      {menu_item::Filters, "&Filters", menu_item::Menu1, "", true},
      {menu_item::Exchanges, "&Exchanges", menu_item::Menu1, "", true},
      {menu_item::Delete, "&Delete Times", menu_item::Menu1, "", true},
      {menu_item::Preferences, "Preference&s", menu_item::Menu1, "", true},
      {menu_item::DoublePaging2, "Double Paging", menu_item::Menu1, "", false},
      {menu_item::CallOut11, "Call-Out", menu_item::Menu1, "", true},
      {menu_item::Server11, "Server", menu_item::Menu1, "", true},
      {menu_item::FlatFile2, "Flat File", menu_item::Menu1, "", true},
      {menu_item::Printer1, "Pr&inter", menu_item::Menu1, "", true},
      {menu_item::Type1, "Select", menu_item::Printer1, "", true},
      {menu_item::PrinterFonts, "Fonts", menu_item::Printer1, "", true},
      {menu_item::Fonts1, "F&onts", menu_item::Menu1, "", true},
      {menu_item::Online1, "Online", menu_item::Fonts1, "", true},
      {menu_item::Viewing, "Viewing", menu_item::Fonts1, "", true},
      {menu_item::Colors1, "Colors", menu_item::Fonts1, "", true},
      {menu_item::ExitF41, "E&xit             Alt-F4", menu_item::Menu1, "", true, true},
      {menu_item::Search1, "&Search", nullptr, "", true},
      {menu_item::F3Filter1, "F&ilter", menu_item::Search1, "F3", true},
      {menu_item::F4Exch1, "&Exch", menu_item::Search1, "F4", true},
      {menu_item::F5Time1, "&Time", menu_item::Search1, "F5", true},
      {menu_item::F7Find1, "&Find", menu_item::Search1, "F7", true},
      {menu_item::ExcludeRRN1, "Exclude RRN", menu_item::Search1, "", true},
      {menu_item::Print1, "Print", menu_item::Search1, "Alt+P", true},
      {menu_item::Print, "Print", menu_item::Search1, "", false},  // Ctrl+P: a key of the viewer
      {menu_item::PrintJob1, "Print Job", menu_item::Search1, "Alt+O", true},
      {menu_item::PrintJob, "Print Job", menu_item::Search1, "",
       false},  // Ctrl+O: a key of the viewer
      {menu_item::Break1, "Break", menu_item::Search1, "Shift+F9", true},
      {menu_item::testflag1, "testflag", menu_item::Search1, "", false},
      {menu_item::F8prior2, "F8:Prior", nullptr, "", true},
      {menu_item::F9Next2, "F9:Next", nullptr, "", true},
      {menu_item::Help, "Help", nullptr, "", true},
      {menu_item::Help1, "&Help", menu_item::Help, "", true},
      {menu_item::HelponRRN1, "Help on RRN", menu_item::Help, "", true},
      {menu_item::HelpSetup1, "Help Setup", menu_item::Help, "", true},
      {menu_item::Esc1, "Esc", nullptr, "", true},
      {menu_item::ResetCallout1, "Reset Callout", nullptr, "", true},
      {menu_item::CallOutWindow1, "Call-Out Log", nullptr, "", true},
      {menu_item::PopUp1, "PopUp", nullptr, "", true},
      {menu_item::Behavior1, "Behavior", nullptr, "", true},
      {menu_item::ExpandN71, "Expand N7", nullptr, "", false},
      {menu_item::Resort1, "Resort", nullptr, "", false},
      {menu_item::Defrag1, "Defrag", nullptr, "", false},
      {menu_item::ReportMonitor1, "Report Monitor", nullptr, "", false},
  };
  return items;
}

// A linear search in menu order; the first item with the name wins, and an unknown name gives
// nullptr.
const MenuItemDef* FindMenuItem(const std::string& name) {
  for (const MenuItemDef& item : MainMenuItems()) {
    // A std::string compared with a const char* compares the characters, so the match is exact and
    // case-sensitive, not by pointer.
    if (name == item.name) return &item;
  }
  return nullptr;
}

}  // namespace quorlen
