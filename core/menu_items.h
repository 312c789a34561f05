#pragma once
// The items of the main menu and the registry's commands, named by constants:
// the code that registers, runs, shows, hides or enables an item names it
// here, so that a misspelt name does not compile. Each value is the item's name in the window (also
// its object name); captions and keys are the menu's own
// (mainwindow/menu_model.cpp). Only the statistics programs' items, made at
// run time, are named by a text of their own (their captions).

namespace quorlen::menu_item {

inline constexpr const char* Menu1 = "Menu1";
inline constexpr const char* About1 = "About1";
inline constexpr const char* ParametersAltP2 = "ParametersAltP2";
inline constexpr const char* CopyFunction1 = "CopyFunction1";
inline constexpr const char* RrnToGroup = "RrnToGroup";
inline constexpr const char* Filters = "Filters";
inline constexpr const char* Exchanges = "Exchanges";
inline constexpr const char* Delete = "Delete";
inline constexpr const char* Preferences = "Preferences";
inline constexpr const char* DoublePaging2 = "DoublePaging2";
inline constexpr const char* CallOut11 = "CallOut11";
inline constexpr const char* Server11 = "Server11";
inline constexpr const char* FlatFile2 = "FlatFile2";
inline constexpr const char* Printer1 = "Printer1";
inline constexpr const char* Type1 = "Type1";
inline constexpr const char* PrinterFonts = "PrinterFonts";
inline constexpr const char* Fonts1 = "Fonts1";
inline constexpr const char* Online1 = "Online1";
inline constexpr const char* Viewing = "Viewing";
inline constexpr const char* Colors1 = "Colors1";
inline constexpr const char* ExitF41 = "ExitF41";
inline constexpr const char* Search1 = "Search1";
inline constexpr const char* F3Filter1 = "F3Filter1";
inline constexpr const char* F4Exch1 = "F4Exch1";
inline constexpr const char* F5Time1 = "F5Time1";
inline constexpr const char* F7Find1 = "F7Find1";
inline constexpr const char* ExcludeRRN1 = "ExcludeRRN1";
inline constexpr const char* Print1 = "Print1";
inline constexpr const char* Print = "Print";
inline constexpr const char* PrintJob1 = "PrintJob1";
inline constexpr const char* PrintJob = "PrintJob";
inline constexpr const char* Break1 = "Break1";
inline constexpr const char* testflag1 = "testflag1";
inline constexpr const char* F8prior2 = "F8prior2";
inline constexpr const char* F9Next2 = "F9Next2";
inline constexpr const char* Help = "Help";
inline constexpr const char* Help1 = "Help1";
inline constexpr const char* HelponRRN1 = "HelponRRN1";
inline constexpr const char* HelpSetup1 = "HelpSetup1";
inline constexpr const char* Esc1 = "Esc1";
inline constexpr const char* ResetCallout1 = "ResetCallout1";
inline constexpr const char* CallOutWindow1 = "CallOutWindow1";
inline constexpr const char* PopUp1 = "PopUp1";
inline constexpr const char* Behavior1 = "Behavior1";
inline constexpr const char* ExpandN71 = "ExpandN71";
inline constexpr const char* Resort1 = "Resort1";
inline constexpr const char* Defrag1 = "Defrag1";
inline constexpr const char* ReportMonitor1 = "ReportMonitor1";

// Commands the registry carries for keys alone, without an item in the menu.
inline constexpr const char* ServerFilter = "ServerFilter";
inline constexpr const char* PaperKey = "PaperKey";
inline constexpr const char* FlatFileNow = "FlatFileNow";

}  // namespace quorlen::menu_item
