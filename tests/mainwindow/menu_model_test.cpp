/*
 * Tests the main menu's item table: each name is unique, each parent names an item already listed
 * earlier in the table, and four items are spot-checked for caption, parent, visibility and
 * shortcut.
 */
#include "mainwindow/menu_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorlen {
namespace {

TEST(MenuModel, EveryItemOnceWithItsCaptionAndAKnownParent) {
  std::set<std::string> names;
  for (const MenuItemDef& item : MainMenuItems()) {
    // insert().second is false for a name met before, so a duplicate fails here and prints its
    // name.
    EXPECT_TRUE(names.insert(item.name).second) << item.name;
    if (item.parent != nullptr) {
      EXPECT_TRUE(names.count(item.parent)) << item.name;
    }
  }
  EXPECT_EQ(std::string(FindMenuItem("ExitF41")->caption), "E&xit             Alt-F4");
  EXPECT_EQ(std::string(FindMenuItem("Colors1")->parent), "Fonts1");
  EXPECT_FALSE(FindMenuItem("Defrag1")->visible);
  EXPECT_EQ(std::string(FindMenuItem("Break1")->shortcut), "Shift+F9");
}

}  // namespace
}  // namespace quorlen
