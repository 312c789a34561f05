/*
 * Turns a key and its modifiers into a command for either the terminal face or the viewer face.
 * MapKey picks the face's mapper, and each mapper falls back to CommonCommand for keys it leaves
 * alone. In the terminal face, a Shift break key also fills the outcome's break text, echo and
 * beep value. RegisteredCommandName gives the menu item name for the commands that have a menu
 * item.
 */
#include "mainwindow/key_command_map.h"

#include <array>

#include "core/menu_items.h"

namespace quorlen {
namespace {

// text goes to the exchange after the break. echo and beep are copied into the outcome unchanged.
struct BreakKey {
  Key key;
  const char* text;
  bool echo;
  std::uint32_t beep;
};
// Shift+F1..F5 in both faces' live use: a break, then a text to the exchange.
constexpr std::array<BreakKey, 5> kBreakKeys = {{
    {Key::F1, "NORVEX;", false, 0x40},
    {Key::F2, "NORVEX-A;", true, 0x30},
    {Key::F3, "NORVEX-B;", true, 0x20},
    {Key::F4, "INIT-A;", true, 0x10},
    {Key::F5, "INIT-B;", true, 0},
}};

// F1..F5 without Shift mean the same in both faces.
KeyCommand CommonCommand(Key key, KeyMods mods, const KeyState& s) {
  // F1, F3 and F5 map the same under any modifier, including Other. F2 maps only unmodified, and
  // only with a server supported and not in multi use. F4 maps under any modifier but Alt.
  switch (key) {
    case Key::F1:
      return KeyCommand::HelpContents;
    case Key::F2:
      return mods == KeyMods::None && s.supportServer && !s.useMulti ? KeyCommand::ServerFilter
                                                                     : KeyCommand::None;
    case Key::F3:
      return KeyCommand::SelectFilter;
    case Key::F4:
      return mods == KeyMods::Alt ? KeyCommand::None : KeyCommand::SelectExchange;
    case Key::F5:
      return KeyCommand::DateTimeJump;
    default:
      return KeyCommand::None;
  }
}

KeyCommand TerminalCommand(Key key, KeyMods mods, const KeyState& s, KeyOutcome& out) {
  // This is true only for Shift alone. Ctrl+Shift+F1 is Other, so it sends no break and falls
  // through to CommonCommand, giving HelpContents.
  const bool shift = mods == KeyMods::Shift;
  if (shift) {
    for (const BreakKey& b : kBreakKeys) {
      if (b.key == key) {
        out.breakText = b.text;
        out.echo = b.echo;
        out.beep = b.beep;
        return KeyCommand::SendBreak;
      }
    }
  }
  switch (key) {
    // Ctrl or Alt with F6 opens import control. No modifier, Shift or Other enters the viewer.
    case Key::F6:
      return mods == KeyMods::Ctrl || mods == KeyMods::Alt ? KeyCommand::ImportControl
                                                           : KeyCommand::EnterViewer;
    case Key::F7:
      return shift ? KeyCommand::None : KeyCommand::Search;
    case Key::F8:
    case Key::F9:
      // Shift+F8 and Shift+F9 send a break with no text. Any other modifier state gives Prior.
      return shift ? KeyCommand::BareBreak : KeyCommand::Prior;
    case Key::F12:
    case Key::Left:
      return KeyCommand::PaperControl;
    case Key::V:
      return mods == KeyMods::Ctrl ? KeyCommand::PasteImport : KeyCommand::None;
    default:
      return CommonCommand(key, mods, s);
  }
}

// The viewer face has no break keys. Ctrl+F2 compresses, and every other F2 goes to CommonCommand.
KeyCommand ViewerCommand(Key key, KeyMods mods, const KeyState& s) {
  switch (key) {
    case Key::F2:
      return mods == KeyMods::Ctrl ? KeyCommand::Compress1567 : CommonCommand(key, mods, s);
    case Key::F6:
      return mods == KeyMods::Ctrl ? KeyCommand::ImportControl : KeyCommand::None;
    case Key::F7:
      return mods == KeyMods::Alt ? KeyCommand::StopSearch : KeyCommand::Search;
    case Key::F8:
      return KeyCommand::Prior;
    case Key::F9:
      return KeyCommand::Next;
    case Key::F11:
      return mods == KeyMods::Alt ? KeyCommand::FlatFileNow : KeyCommand::None;
    case Key::F12:
      return KeyCommand::PaperControl;
    case Key::Up:
      return KeyCommand::ScrollLineUp;
    case Key::Down:
      return KeyCommand::ScrollLineDown;
    case Key::PageUp:
      return KeyCommand::ScrollPageUp;
    case Key::PageDown:
      return KeyCommand::ScrollPageDown;
    case Key::Left:
      return KeyCommand::ScrollPageLeft;
    case Key::Right:
      return KeyCommand::ScrollPageRight;
    case Key::Home:
      return KeyCommand::ScrollHome;
    case Key::End:
      return KeyCommand::ScrollEnd;
    // Alt+P and Alt+O are the print items' own shortcuts; Ctrl+P and Ctrl+O
    // come here (a hidden menu item's shortcut never fires).
    case Key::P:
      return (mods == KeyMods::Ctrl || mods == KeyMods::Alt) && s.printAllowed ? KeyCommand::Print
                                                                               : KeyCommand::None;
    case Key::O:
      return (mods == KeyMods::Ctrl || mods == KeyMods::Alt) && s.printAllowed
                 ? KeyCommand::PrintJob
                 : KeyCommand::None;
    // Only plain C or Shift+C copies, so Ctrl+C maps to nothing here.
    case Key::C:
      return mods == KeyMods::None || mods == KeyMods::Shift ? KeyCommand::CopySelection
                                                             : KeyCommand::None;
    case Key::F:
      return mods == KeyMods::Ctrl ? KeyCommand::Search : KeyCommand::None;
    case Key::Escape:
      return mods == KeyMods::None ? KeyCommand::LeaveViewer : KeyCommand::None;
    default:
      return CommonCommand(key, mods, s);
  }
}

}  // namespace

// Meta, or more than one modifier, gives Other, so only a single Shift, Ctrl or Alt is matched
// exactly. For example, Shift+Ctrl gives Other and Ctrl alone gives Ctrl.
KeyMods ExactMods(bool shift, bool ctrl, bool alt, bool meta) {
  const int count = int{shift} + int{ctrl} + int{alt} + int{meta};
  if (count == 0) return KeyMods::None;
  if (count > 1 || meta) return KeyMods::Other;
  if (shift) return KeyMods::Shift;
  return ctrl ? KeyMods::Ctrl : KeyMods::Alt;
}

const char* RegisteredCommandName(KeyCommand command) {
  switch (command) {
    case KeyCommand::ServerFilter:
      return menu_item::ServerFilter;
    case KeyCommand::SelectFilter:
      return menu_item::F3Filter1;
    case KeyCommand::SelectExchange:
      return menu_item::F4Exch1;
    case KeyCommand::PaperControl:
      return menu_item::PaperKey;
    case KeyCommand::FlatFileNow:
      return menu_item::FlatFileNow;
    case KeyCommand::Print:
      return menu_item::Print1;
    case KeyCommand::PrintJob:
      return menu_item::PrintJob1;
    // Every command without a menu item gives nullptr.
    default:
      return nullptr;
  }
}

KeyOutcome MapKey(KeyFace face, Key key, KeyMods mods, const KeyState& state) {
  KeyOutcome out;
  // Only the terminal face writes the break fields. For viewer keys they keep their defaults.
  out.command = face == KeyFace::Terminal ? TerminalCommand(key, mods, state, out)
                                          : ViewerCommand(key, mods, state);
  // Swallowing depends on the key alone: F4 is passed on even when it maps to SelectExchange, and
  // so is Tab.
  out.swallow = key != Key::Tab && key != Key::F4;
  return out;
}

}  // namespace quorlen
