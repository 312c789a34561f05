/*
 * Checks the links subsystem on its own, each test with a fresh clock, context and subsystem. The
 * start-up reset, run through the registry, must set every exchange and group forwarding flag back
 * to 1 and turn double paging on. Loading files must read the overflow command list only when its
 * folder setting is non-empty, and closing must empty that list.
 */
#include "links/links_subsystem.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(LinksSubsystem, StartUpSwitchesForwardingOnForEveryExchangeAndGroup) {
  FakeClock clock;
  ProgramContext ctx(clock);
  LinksSubsystem links(ctx, ctx.registry);
  // One exchange flag, one group flag and double paging are cleared so the reset has something to
  // undo.
  links.state().ExchangeFlags[3] = 0;
  links.state().GroupFlags[40] = 0;
  links.state().DoublePagingOn = false;
  ctx.registry.ForEachSubsystem([](Subsystem& s) { s.ResetForStartup(); });
  for (auto f : links.state().ExchangeFlags) EXPECT_EQ(f, 1);
  for (auto f : links.state().GroupFlags) EXPECT_EQ(f, 1);
  EXPECT_TRUE(links.state().DoublePagingOn);
}

TEST(LinksSubsystem, OverflowCommandsAreLoadedOnlyWithTheirFolderSet) {
  struct Case {
    const char* name;
    const char* dir;
    const char* file;  // nullptr: no file
    bool active;
    std::vector<std::string> lines;
  } cases[] = {
      {"no folder set", "", "A\r\n", false, {}},
      {"file missing", "/srv/x", nullptr, true, {}},
      {"CR LF and a last line without end",
       "/srv/x",
       "CMD1\r\nCMD2\nCMD3",
       true,
       {"CMD1", "CMD2", "CMD3"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    FakeClock clock;
    ProgramContext ctx(clock);
    LinksSubsystem links(ctx, ctx.registry);
    ctx.state.WorkDir = dir.path();
    ctx.settings.multiPort.CallOverFlowDir = c.dir;
    // The file goes in the work folder, while the setting names "/srv/x", so loading reads from
    // the work folder and the setting only has to be non-empty.
    if (c.file != nullptr) dir.WriteFile("cmd7703list.TXT", c.file);  // any case
    links.LoadFiles();
    EXPECT_EQ(links.state().CallOverFlowActive, c.active) << c.name;
    const StringList& list = links.state().Cmd7703List;
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.lines) << c.name;
    // A confirmed close forgets the targets: no request goes out after it.
    links.Closing();
    // list is a reference into the state, so it sees the clearing done by Closing.
    EXPECT_TRUE(list.empty()) << c.name;
  }
}

}  // namespace
}  // namespace quorlen
