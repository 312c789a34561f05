/*
 * These tests check MapKey, which turns a face (live terminal or viewer), a key, an exact modifier
 * set and a KeyState into a KeyOutcome. The outcome holds a command and whether the key is
 * swallowed, and for Shift+F1 to Shift+F5 also a break text, an echo flag and a beep kind. Other
 * tests require each menu shortcut to be visible, bound once, clear of Alt+M and Alt+S, and
 * different from the window's own Ctrl+F6 and F10. The last test parses the key table of the help
 * page with regular expressions and requires a named key for every command MapKey can reach in
 * each face, and for every visible shortcut. A change to that table's markup therefore affects the
 * test.
 */
#include "mainwindow/key_command_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
  // The KeyState flags are positional. The F2 rows show that the first flag alone gives
  // ServerFilter while the first and second together give None; print sets only the third flag,
  // which is what Ctrl+P and Ctrl+O in the viewer need.
  const KeyState server{true, false, false};
  const KeyState serverMulti{true, true, false};
  const KeyState print{false, false, true};
  // A swallow of false leaves the key to the window, as with Alt+F4, Tab and plain F4, even though
  // plain F4 also selects an exchange.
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
    // The face, key and modifiers are printed as integers so a failing row can be identified.
    EXPECT_EQ(out.command, c.command) << int(c.face) << " " << int(c.key) << " " << int(c.mods);
    EXPECT_EQ(out.swallow, c.swallow) << int(c.key);
  }
}

TEST(KeyCommandMap, ShiftFunctionKeysSendBreakTexts) {
  // Each row gives the key, the expected break text, the echo flag and the beep kind; only
  // Shift+F1 sends without echo.
  const std::tuple<Key, const char*, bool, std::uint32_t> cases[] = {
      {Key::F1, "NORVEX;", false, 0x40},
      {Key::F2, "NORVEX-A;", true, 0x30},
      {Key::F3, "NORVEX-B;", true, 0x20},
      {Key::F4, "INIT-A;", true, 0x10},
      {Key::F5, "INIT-B;", true, 0}};
  for (const auto& [key, text, echo, beep] : cases) {
    // An empty KeyState is enough, since Shift+F1 to Shift+F5 map to SendBreak without the server
    // or print flags.
    const KeyOutcome out = MapKey(T, key, KeyMods::Shift, {});
    EXPECT_EQ(out.command, C::SendBreak);
    EXPECT_EQ(out.breakText, text);
    EXPECT_EQ(out.echo, echo);
    EXPECT_EQ(out.beep, beep);
  }
}

TEST(KeyCommandMap, ModifiersCountAsAWholeSet) {
  // Only the first flag on its own gives Shift; a pair such as the first two, or the fourth flag
  // alone, gives Other, so Ctrl+Shift never counts as plain Shift.
  EXPECT_EQ(ExactMods(true, false, false, false), KeyMods::Shift);
  EXPECT_EQ(ExactMods(true, true, false, false), KeyMods::Other);
  EXPECT_EQ(ExactMods(false, false, false, true), KeyMods::Other);
  EXPECT_EQ(ExactMods(false, false, false, false), KeyMods::None);
}

TEST(MainMenuShortcuts, EachKeyHasOneRouteClearOfTheMnemonics) {
  // The set starts with the window's own shortcuts, so a menu item that reuses one of them fails
  // the insert below.
  std::set<std::string> seen = {"Ctrl+F6", "F10"};  // the window's own shortcuts
  for (const MenuItemDef& item : MainMenuItems()) {
    const std::string key = item.shortcut;
    // Items with no shortcut and top-level items (those with a null parent) are not checked.
    if (key.empty() || item.parent == nullptr) continue;
    EXPECT_TRUE(item.visible) << item.name << ": a hidden action's shortcut never fires";
    // insert returns false in .second when the key is already in the set, which marks a shortcut
    // bound twice.
    EXPECT_TRUE(seen.insert(key).second) << key << " bound twice";
    EXPECT_NE(key, "Alt+M");
    EXPECT_NE(key, "Alt+S");
  }
}

// The keys the help page's key table names, each as (key, modifiers), for
// the live terminal and for the viewer (a row's cell for the face not
// empty). Names as the table writes them: "Alt+P, Ctrl+P", "F8 / F9",
// "Shift+F1 .. Shift+F5", "Left arrow".
struct NamedKeys {
  // Each face's set holds (key, modifiers) pairs, so Ctrl+F6 and F6 count as different entries.
  std::set<std::pair<Key, KeyMods>> live, viewer;
  std::set<std::string> names;  // every name, as written
};

NamedKeys KeysNamedInTheHelp() {
  // QUORLEN_DATA_DIR must expand to a string literal so it joins the path literal at compile time.
  std::ifstream in(QUORLEN_DATA_DIR "help/index.html");
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  const std::size_t from = page.find("<h2 id=\"keys\">");
  // The table text runs from the keys heading to the first closing table tag after it.
  const std::string table = page.substr(from, page.find("</table>", from) - from);
  // Only names found in this map become keys; any other name stays in names alone and is skipped
  // for both faces.
  const std::map<std::string, Key> keys = {{"F1", Key::F1},
                                           {"F2", Key::F2},
                                           {"F3", Key::F3},
                                           {"F4", Key::F4},
                                           {"F5", Key::F5},
                                           {"F6", Key::F6},
                                           {"F7", Key::F7},
                                           {"F8", Key::F8},
                                           {"F9", Key::F9},
                                           {"F10", Key::F10},
                                           {"F11", Key::F11},
                                           {"F12", Key::F12},
                                           {"Up", Key::Up},
                                           {"Down", Key::Down},
                                           {"Left arrow", Key::Left},
                                           {"Right arrow", Key::Right},
                                           {"Page Up", Key::PageUp},
                                           {"Page Down", Key::PageDown},
                                           {"Home", Key::Home},
                                           {"End", Key::End},
                                           {"Esc", Key::Escape},
                                           {"C", Key::C},
                                           {"F", Key::F},
                                           {"O", Key::O},
                                           {"P", Key::P},
                                           {"V", Key::V}};
  // std::map visits the prefixes in alphabetical order (Alt+, Ctrl+, Shift+); each matching prefix
  // is cut from the name and sets mod.
  const std::map<std::string, KeyMods> mods = {
      {"Shift+", KeyMods::Shift}, {"Ctrl+", KeyMods::Ctrl}, {"Alt+", KeyMods::Alt}};
  NamedKeys named;
  const std::regex row(
      R"(<tr><td>([^<]*)</td>(<td colspan="2">|<td>)([^<]*)</td>(<td>([^<]*)</td>)?)");
  for (std::sregex_iterator r(table.begin(), table.end(), row), end; r != end; ++r) {
    std::string cell = (*r)[1];
    // Newlines inside a cell become spaces so a name split across lines still matches.
    for (std::size_t at; (at = cell.find('\n')) != std::string::npos;) cell[at] = ' ';
    const bool both = (*r)[2] == "<td colspan=\"2\">";
    // A face counts when its cell is not empty or the row spans both faces.
    const bool live = both || !(*r)[3].str().empty();
    const bool viewer = both || !(*r)[5].str().empty();
    // "Shift+F1 .. Shift+F5": the keys between too.
    const std::regex range(R"((\w+\+)?F(\d+) \.\. (\w+\+)?F(\d+))");
    std::smatch m;
    if (std::regex_match(cell, m, range)) {
      std::string list;
      // A range such as "Shift+F1 .. Shift+F5" becomes "Shift+F1, Shift+F2, Shift+F3, Shift+F4,
      // Shift+F5", using the first prefix (m[1]) for every key.
      for (int f = std::stoi(m[2]); f <= std::stoi(m[4]); ++f) {
        list += (list.empty() ? "" : ", ") + m[1].str() + "F" + std::to_string(f);
      }
      cell = list;
    }
    // The test is <= so that an empty cell or a final piece is still handled once; after the last
    // piece start passes the end and the loop stops.
    for (std::size_t start = 0; start <= cell.size();) {
      // The earlier separator wins, and a missing one returns npos, the largest value, so it never
      // wins against a real position.
      std::size_t stop = std::min(cell.find(", ", start), cell.find(" / ", start));
      if (stop == std::string::npos) stop = cell.size();
      std::string name = cell.substr(start, stop - start);
      // start skips 2 characters for ", " and 3 for " / "; for "F8 / F9", stop is 2 and the next
      // start is 5, which gives "F9".
      start = stop + (stop < cell.size() ? (cell[stop] == ',' ? 2 : 3) : 1);
      named.names.insert(name);
      KeyMods mod = KeyMods::None;
      for (const auto& [prefix, m] : mods) {
        if (name.starts_with(prefix)) {
          mod = m;
          name = name.substr(prefix.size());
        }
      }
      const auto key = keys.find(name);
      // Names that are not keys end here, after being kept in names for the shortcut check.
      if (key == keys.end()) continue;
      if (live) named.live.insert({key->second, mod});
      if (viewer) named.viewer.insert({key->second, mod});
    }
  }
  return named;
}

// The help's key table names a key for everything a key does in each face,
// and every shortcut of the menu: a user reading it finds F12, Alt+P and
// Alt+O.
TEST(KeyCommandMap, TheHelpsKeyTableNamesAKeyForEveryCommand) {
  const NamedKeys named = KeysNamedInTheHelp();
  // The first and third flags are set so the server and print commands are reachable; the second
  // flag is left off because, with the first, it turns F2 into None.
  const KeyState state{true, false, true};
  for (const KeyFace face : {T, V}) {
    const auto& keys = face == T ? named.live : named.viewer;
    std::set<KeyCommand> reached, documented;
    // Every Key value before Key::Other is tried.
    for (int k = 0; k < static_cast<int>(Key::Other); ++k) {
      // KeyMods::Other is not tried, so only unmodified and single-modifier keys need a place in
      // the help.
      for (const KeyMods mods : {KeyMods::None, KeyMods::Shift, KeyMods::Ctrl, KeyMods::Alt}) {
        const KeyCommand c = MapKey(face, static_cast<Key>(k), mods, state).command;
        if (c == C::None) continue;
        reached.insert(c);
        // A command counts as documented if any key that reaches it in this face is named for that
        // face.
        if (keys.count({static_cast<Key>(k), mods}) != 0) documented.insert(c);
      }
    }
    for (const KeyCommand c : reached) {
      EXPECT_TRUE(documented.count(c) != 0) << (face == T ? "live" : "viewer") << ": command "
                                            << static_cast<int>(c) << " has no key in the help";
    }
  }
  for (const MenuItemDef& item : MainMenuItems()) {
    // shortcut is a C string here, so an empty one starts with the null character; hidden items
    // are skipped as well.
    if (*item.shortcut == '\0' || !item.visible) continue;
    EXPECT_TRUE(named.names.count(item.shortcut) != 0) << item.shortcut << " not in the help";
  }
  // The window's own shortcuts are not menu items, so they are checked by name on their own.
  EXPECT_TRUE(named.names.count("Ctrl+F6") != 0);  // the window's own shortcuts
  EXPECT_TRUE(named.names.count("F10") != 0);
}

}  // namespace
}  // namespace quorlen
