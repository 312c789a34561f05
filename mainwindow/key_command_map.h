#pragma once
// What a key does in the two faces of the main window (the live terminal and
// the report viewer), as one table: the key, its exact modifier set and the
// few states that decide, in; the command and whether the key is swallowed,
// out. The windows translate their key codes and carry the command out.

#include <cstdint>
#include <string>

namespace quorlen {

enum class KeyFace { Terminal, Viewer };

// The keys the table knows; every other key is Other.
enum class Key {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Tab,
  Escape,
  C,
  F,
  O,
  P,
  V,
  Other,
};

// Modifier sets compared as a whole: Shift means Shift alone.
enum class KeyMods { None, Shift, Ctrl, Alt, Other };
// Keypad and group-switch flags are not modifiers here.
KeyMods ExactMods(bool shift, bool ctrl, bool alt, bool meta);

enum class KeyCommand {
  None,
  HelpContents,
  SendBreak,       // with the outcome's text, echo and beep
  BareBreak,       // a line break of 5 ticks alone
  ServerFilter,    // the report server's filter window
  SelectFilter,    // F3
  SelectExchange,  // F4
  DateTimeJump,    // F5
  ImportControl,   // Ctrl+F6 (and Alt+F6 live)
  EnterViewer,     // F6 live
  Search,          // F7, Ctrl+F
  StopSearch,      // Alt+F7 in the viewer
  Prior,           // F8
  Next,            // F9
  PaperControl,    // F12 (and Left live)
  PasteImport,     // Ctrl+V live
  Compress1567,    // Ctrl+F2 in the viewer
  FlatFileNow,     // Alt+F11 in the viewer
  ScrollLineUp,
  ScrollLineDown,
  ScrollPageUp,
  ScrollPageDown,
  ScrollPageLeft,
  ScrollPageRight,
  ScrollHome,  // 8 pages up
  ScrollEnd,   // 8 pages down, 1 up
  Print,
  PrintJob,
  CopySelection,
  LeaveViewer,  // Esc in the viewer
};

// The states the table looks at.
struct KeyState {
  bool supportServer = false;
  bool useMulti = false;
  // A printer is found or printing goes to a file, and the viewer shows.
  bool printAllowed = false;
};

struct KeyOutcome {
  KeyCommand command = KeyCommand::None;
  // The key goes no further (the terminal or the report box does nothing
  // with it); false only for Tab and F4, which keep their own meaning.
  bool swallow = true;
  // For SendBreak.
  std::string breakText;
  bool echo = false;
  std::uint32_t beep = 0;
};

KeyOutcome MapKey(KeyFace face, Key key, KeyMods mods, const KeyState& state);

// The menu command a key's command runs through the service registry (the
// print commands, the paper key, the filter and exchange choices, the
// server filter, the flat-file export), by its registered name; null for
// the commands the window carries out itself.
const char* RegisteredCommandName(KeyCommand command);

// The hint while Shift is held in the live view.
inline constexpr const char* kShiftHint = " Shift-F9 = Start Man-Machine!!";

}  // namespace quorlen
