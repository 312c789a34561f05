/*
 * Exercises ServerFilter, which turns the checked exchange and group lists into SETEXCHSTATUS,
 * SETGROUPSTATUS, RESETSERVER and GIVESTATUS commands for the main port. The first command of a
 * sequence goes out at once and the later ones on Tick as the fake clock advances. FilterRig
 * records every line the port accepted, and portTakes lets a test make the port refuse.
 */
#include "links/server_filter.h"

#include <gtest/gtest.h>

#include "core/program_context.h"

namespace quorlen {
namespace {

// A filter on a recording main port, on the fake clock.
struct FilterRig {
  FilterRig() {
    state.ExchangeFlags.fill(1);
    state.GroupFlags.fill(1);
    ctx.tables.ExchangeNames[2] = "NORTH";
    ctx.tables.GroupNames[40] = "TRAFFIC";
    // ReloadData builds the lists from the flags and names set just above, so those must be in
    // place first.
    filter.ReloadData();
  }
  // Sent so far, taken out.
  std::vector<std::string> Take() { return std::exchange(sent, {}); }
  // Advances in 55 ms ticks, rounding up: Run(495) makes 9 ticks and Run(550) makes 10.
  void Run(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 55) {
      clock.AdvanceMs(55);
      filter.Tick();
    }
  }
  FakeClock clock;
  ProgramContext ctx{clock};
  LinksState state;
  bool portTakes = true;
  std::vector<std::string> sent;
  ServerFilter filter{ctx.clock, ctx.tables, state,
                      CommandPort{[this] { return portTakes; },
                                  [this](std::string_view s) { sent.emplace_back(s); }}};
};

std::string Ones(int n) {
  return std::string(static_cast<std::size_t>(n), '1');
}

TEST(ServerFilter, SaveStatesSendsBothMasksAndAsksForTheStatusInTimedSteps) {
  FilterRig r;
  // List index i shows exchange i + 1 as a two-digit number and the name table entry of that
  // number.
  EXPECT_EQ(r.filter.exchanges()[1].text, "02 : NORTH");
  EXPECT_EQ(r.filter.groups()[39].text, "40 : TRAFFIC");
  r.filter.CheckExchange(1, false);  // exchange 2
  r.filter.CheckExchange(4, false);  // exchange 5
  r.filter.CheckGroup(39, false);    // group 40
  EXPECT_EQ(r.filter.savedText(), "Not Saved");

  r.filter.SaveStates();
  // The mask opens with a fixed '1' and then exchange 1 onward. With exchanges 2 and 5 unchecked
  // it begins 110110, and the 59 other exchanges fill out the 65 characters. The local flags take
  // the new values at once.
  EXPECT_EQ(r.Take(), std::vector<std::string>{"SETEXCHSTATUS=110110" + Ones(59) + "\r"});
  EXPECT_EQ(r.filter.updatingText(), "Not Updated");
  EXPECT_EQ(r.state.ExchangeFlags[2], 0);
  EXPECT_EQ(r.state.ExchangeFlags[5], 0);
  EXPECT_EQ(r.state.ExchangeFlags[3], 1);
  // The group mask is due 10 ticks (550 ms) after the exchange mask, and GIVESTATUS another 20
  // ticks (1100 ms) after that.
  r.Run(495);  // 9 ticks: the group mask is not yet due
  EXPECT_TRUE(r.Take().empty());
  r.Run(55);
  EXPECT_EQ(r.Take(), std::vector<std::string>{"SETGROUPSTATUS=1" + Ones(39) + "0\r"});
  // Saved shows only once both masks have gone out.
  EXPECT_EQ(r.filter.savedText(), "Saved");
  EXPECT_EQ(r.state.GroupFlags[40], 0);
  r.Run(1045);
  EXPECT_TRUE(r.Take().empty());
  r.Run(55);
  EXPECT_EQ(r.Take(), std::vector<std::string>{"GIVESTATUS\r"});
  EXPECT_FALSE(r.filter.stepsPending());
}

TEST(ServerFilter, ActivateAndDeactivateAll) {
  FilterRig r;
  r.filter.CheckGroup(0, false);
  // Zeros are sent for every exchange whatever the list shows, but the group mask follows the
  // checks, so group 1 goes out as 0.
  r.filter.DeactivateAll();
  // Every exchange off, the groups as checked.
  EXPECT_EQ(r.Take(), std::vector<std::string>{"SETEXCHSTATUS=1" + std::string(64, '0') + "\r"});
  r.Run(550);
  EXPECT_EQ(r.Take(), std::vector<std::string>{"SETGROUPSTATUS=10" + Ones(39) + "\r"});
  r.Run(1100);
  r.Take();

  // RESETSERVER stands in for both masks, so the status request follows 1100 ms later with no
  // group step between.
  r.filter.ActivateAll();
  EXPECT_EQ(r.Take(), std::vector<std::string>{"RESETSERVER\r"});
  // The lists change only when the status report arrives.
  EXPECT_FALSE(r.filter.exchanges()[0].checked);
  r.Run(1100);
  EXPECT_EQ(r.Take(), std::vector<std::string>{"GIVESTATUS\r"});
}

TEST(ServerFilter, NothingLeavesWithoutAConnectedTcpMainPort) {
  FilterRig r;
  // While the port refuses, none of these calls sends anything, the local flags stay as they were
  // and no update is shown.
  r.portTakes = false;
  r.filter.GetNamesAndStates();
  r.filter.SaveStates();
  r.filter.ActivateAll();
  r.Run(3000);
  EXPECT_TRUE(r.Take().empty());
  EXPECT_EQ(r.filter.updatingText(), "Not Updated");
  EXPECT_EQ(r.state.ExchangeFlags[1], 1);

  // A port lost between the steps takes nothing more of the sequence.
  r.portTakes = true;
  r.filter.SaveStates();
  EXPECT_EQ(r.Take().size(), 1u);
  // The port refuses when the group mask falls due; that step and the status request after it are
  // dropped, not held until the port returns.
  r.portTakes = false;
  r.Run(550);
  r.portTakes = true;
  r.Run(3000);
  EXPECT_TRUE(r.Take().empty());
}

TEST(ServerFilter, AStatusReportEnablesSavingAndShowsTheServersFlags) {
  FilterRig r;
  EXPECT_FALSE(r.filter.saveEnabled());
  // Saving stays off until a status report has arrived.
  EXPECT_EQ(r.filter.updatingText(), "Not updated");
  // What the status step took from the report.
  r.state.ExchangeFlags[7] = 0;
  r.ctx.tables.ExchangeNames[7] = "SOUTH";
  r.filter.StatusArrived();
  EXPECT_TRUE(r.filter.saveEnabled());
  EXPECT_EQ(r.filter.updatingText(), "Updated");
  // The rebuilt list shows exchange 7 named SOUTH and unchecked, while exchange 6 stays checked.
  EXPECT_EQ(r.filter.exchanges()[6].text, "07 : SOUTH");
  EXPECT_FALSE(r.filter.exchanges()[6].checked);
  EXPECT_TRUE(r.filter.exchanges()[5].checked);
}

}  // namespace
}  // namespace quorlen
