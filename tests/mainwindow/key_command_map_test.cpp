#include "mainwindow/key_command_map.h"

#include <gtest/gtest.h>

#include <set>

#include "mainwindow/menu_model.h"

namespace quorlen {
namespace {

using C = KeyCommand;
constexpr KeyFace T = KeyFace::Terminal;
constexpr KeyFace V = KeyFace::Viewer;

TEST(KeyCommandMap, KeysOfBothFaces) {
  struct Case {
    KeyFace face;
    Key key;
    KeyMods mods;
    KeyState state;
    C command;
    bool swallow;
  };
  const KeyState none;
  const KeyState server{true, false, false};
  const KeyState serverMulti{true, true, false};
  const KeyState print{false, false, true};
  const Case cases[] = {
      {T, Key::F1, KeyMods::Shift, none, C::SendBreak, true},
      {T, Key::F1, KeyMods::Other, none, C::HelpContents, true},  // Ctrl+Shift+F1
      {T, Key::F1, KeyMods::None, none, C::HelpContents, true},
      {T, Key::F2, KeyMods::None, server, C::ServerFilter, true},
      {T, Key::F2, KeyMods::None, serverMulti, C::None, true},
      {T, Key::F2, KeyMods::None, none, C::None, true},
      {T, Key::F4, KeyMods::Alt, none, C::None, false},  // the window closes
      {V, Key::F4, KeyMods::Alt, none, C::None, false},
      {T, Key::F4, KeyMods::None, none, C::SelectExchange, false},
      {T, Key::F6, KeyMods::None, none, C::EnterViewer, true},
      {T, Key::F6, KeyMods::Alt, none, C::ImportControl, true},
      {V, Key::F6, KeyMods::Alt, none, C::None, true},
      {V, Key::F6, KeyMods::Ctrl, none, C::ImportControl, true},
      {T, Key::F7, KeyMods::Shift, none, C::None, true},
      {T, Key::F8, KeyMods::Shift, none, C::BareBreak, true},
      {T, Key::F9, KeyMods::None, none, C::Prior, true},
      {V, Key::F9, KeyMods::None, none, C::Next, true},
      {T, Key::Left, KeyMods::None, none, C::PaperControl, true},
      {V, Key::Left, KeyMods::None, none, C::ScrollPageLeft, true},
      {T, Key::V, KeyMods::Ctrl, none, C::PasteImport, true},
      {T, Key::V, KeyMods::None, none, C::None, true},
      {T, Key::Tab, KeyMods::None, none, C::None, false},
      {V, Key::Home, KeyMods::None, none, C::ScrollHome, true},
      {V, Key::End, KeyMods::Ctrl, none, C::ScrollEnd, true},
      {V, Key::F2, KeyMods::Ctrl, none, C::Compress1567, true},
      {V, Key::F7, KeyMods::Alt, none, C::StopSearch, true},
      {V, Key::F11, KeyMods::Alt, none, C::FlatFileNow, true},
      {V, Key::P, KeyMods::Ctrl, print, C::Print, true},
      {V, Key::O, KeyMods::Ctrl, print, C::PrintJob, true},
      {V, Key::P, KeyMods::Ctrl, none, C::None, true},  // no printer
      {V, Key::C, KeyMods::None, none, C::CopySelection, true},
      {V, Key::F, KeyMods::Ctrl, none, C::Search, true},
      {V, Key::Escape, KeyMods::None, none, C::LeaveViewer, true},
      {V, Key::Other, KeyMods::None, none, C::None, true},
  };
  for (const Case& c : cases) {
    const KeyOutcome out = MapKey(c.face, c.key, c.mods, c.state);
    EXPECT_EQ(out.command, c.command) << int(c.face) << " " << int(c.key) << " " << int(c.mods);
    EXPECT_EQ(out.swallow, c.swallow) << int(c.key);
  }
}

TEST(KeyCommandMap, ShiftFunctionKeysSendBreakTexts) {
  const std::tuple<Key, const char*, bool, std::uint32_t> cases[] = {
      {Key::F1, "NORVEX;", false, 0x40},
      {Key::F2, "NORVEX-A;", true, 0x30},
      {Key::F3, "NORVEX-B;", true, 0x20},
      {Key::F4, "INIT-A;", true, 0x10},
      {Key::F5, "INIT-B;", true, 0}};
  for (const auto& [key, text, echo, beep] : cases) {
    const KeyOutcome out = MapKey(T, key, KeyMods::Shift, {});
    EXPECT_EQ(out.command, C::SendBreak);
    EXPECT_EQ(out.breakText, text);
    EXPECT_EQ(out.echo, echo);
    EXPECT_EQ(out.beep, beep);
  }
}

TEST(KeyCommandMap, ModifiersCountAsAWholeSet) {
  EXPECT_EQ(ExactMods(true, false, false, false), KeyMods::Shift);
  EXPECT_EQ(ExactMods(true, true, false, false), KeyMods::Other);
  EXPECT_EQ(ExactMods(false, false, false, true), KeyMods::Other);
  EXPECT_EQ(ExactMods(false, false, false, false), KeyMods::None);
}

TEST(MainMenuShortcuts, EachKeyHasOneRouteClearOfTheMnemonics) {
  std::set<std::string> seen = {"Ctrl+F6", "F10"};  // the window's own shortcuts
  for (const MenuItemDef& item : MainMenuItems()) {
    const std::string key = item.shortcut;
    if (key.empty() || item.parent == nullptr) continue;
    EXPECT_TRUE(item.visible) << item.name << ": a hidden action's shortcut never fires";
    EXPECT_TRUE(seen.insert(key).second) << key << " bound twice";
    EXPECT_NE(key, "Alt+M");
    EXPECT_NE(key, "Alt+S");
  }
}

}  // namespace
}  // namespace quorlen
