#include "mainwindow/menu_model.h"

namespace quorlen {

const std::vector<MenuItemDef>& MainMenuItems() {
  static const std::vector<MenuItemDef> items = {
      {"Menu1", "&Menu", nullptr, "F10", true},
      {"About1", "&About", "Menu1", "", true},
      {"ParametersAltP2", "&Parameters", "Menu1", "", true},
      {"CopyFunction1", "&Copy", "Menu1", "", true},
      {"RrnToGroup", "&Rrn to Group", "Menu1", "", true},
      {"Filters", "&Filters", "Menu1", "", true},
      {"Exchanges", "&Exchanges", "Menu1", "", true},
      {"Delete", "&Delete Times", "Menu1", "", true},
      {"Preferences", "Preference&s", "Menu1", "", true},
      {"DoublePaging2", "Double Paging", "Menu1", "", false},
      {"CallOut11", "Call-Out", "Menu1", "", true},
      {"Server11", "Server", "Menu1", "", true},
      {"FlatFile2", "Flat File", "Menu1", "", true},
      {"Printer1", "Pr&inter", "Menu1", "", true},
      {"Type1", "Select", "Printer1", "", true},
      {"PrinterFonts", "Fonts", "Printer1", "", true},
      {"Fonts1", "F&onts", "Menu1", "", true},
      {"Online1", "Online", "Fonts1", "", true},
      {"Viewing", "Viewing", "Fonts1", "", true},
      {"Colors1", "Colors", "Fonts1", "", true},
      {"ExitF41", "E&xit             Alt-F4", "Menu1", "", true, true},
      {"Search1", "&Search", nullptr, "", true},
      {"F3Filter1", "F&ilter", "Search1", "F3", true},
      {"F4Exch1", "&Exch", "Search1", "F4", true},
      {"F5Time1", "&Time", "Search1", "F5", true},
      {"F7Find1", "&Find", "Search1", "F7", true},
      {"ExcludeRRN1", "Exclude RRN", "Search1", "", true},
      {"Print1", "Print", "Search1", "Alt+P", true},
      {"Print", "Print", "Search1", "", false},  // Ctrl+P: a key of the viewer
      {"PrintJob1", "Print Job", "Search1", "Alt+O", true},
      {"PrintJob", "Print Job", "Search1", "", false},  // Ctrl+O: a key of the viewer
      {"Break1", "Break", "Search1", "Shift+F9", true},
      {"testflag1", "testflag", "Search1", "", false},
      {"F8prior2", "F8:Prior", nullptr, "", true},
      {"F9Next2", "F9:Next", nullptr, "", true},
      {"Help", "Help", nullptr, "", true},
      {"Help1", "&Help", "Help", "", true},
      {"HelponRRN1", "Help on RRN", "Help", "", true},
      {"HelpSetup1", "Help Setup", "Help", "", true},
      {"Esc1", "Esc", nullptr, "", true},
      {"ResetCallout1", "Reset Callout", nullptr, "", true},
      {"CallOutWindow1", "Call-Out Log", nullptr, "", true},
      {"PopUp1", "PopUp", nullptr, "", true},
      {"Behavior1", "Behavior", nullptr, "", true},
      {"ExpandN71", "Expand N7", nullptr, "", false},
      {"Resort1", "Resort", nullptr, "", false},
      {"Defrag1", "Defrag", nullptr, "", false},
      {"ReportMonitor1", "Report Monitor", nullptr, "", false},
  };
  return items;
}

const MenuItemDef* FindMenuItem(const std::string& name) {
  for (const MenuItemDef& item : MainMenuItems()) {
    if (name == item.name) return &item;
  }
  return nullptr;
}

}  // namespace quorlen
