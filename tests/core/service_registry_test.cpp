/*
 * Tests ServiceRegistry's three services: named menu commands, periodic work ordered by a
 * schedule, and an optional report expander. Menu commands are keyed by item name, a later add
 * replaces the earlier one, and an empty function is not stored. Periodic steps registered by name
 * take their order from the SetSchedule rows and are merged with the caller's own steps for one
 * period.
 */
#include "core/service_registry.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(ServiceRegistry, MenuCommandsByItemName) {
  ServiceRegistry r;
  int ran = 0;
  r.AddMenuCommand("Filters", [&] { ++ran; });
  EXPECT_TRUE(r.HasMenuCommand("Filters"));
  EXPECT_TRUE(r.RunMenuCommand("Filters"));
  EXPECT_FALSE(r.RunMenuCommand("CopyFunction1"));
  EXPECT_EQ(ran, 1);
  r.AddMenuCommand("Filters", [&] { ran += 10; });  // the later one replaces it
  r.RunMenuCommand("Filters");
  EXPECT_EQ(ran, 11);
  r.RemoveMenuCommand("Filters");
  EXPECT_FALSE(r.HasMenuCommand("Filters"));
  // An empty std::function counts as no command, so HasMenuCommand stays false.
  r.AddMenuCommand("Empty", {});
  EXPECT_FALSE(r.HasMenuCommand("Empty"));
}

TEST(ServiceRegistry, PeriodicWorkMergesWithTheOwnStepsByOrder) {
  ServiceRegistry r;
  std::string trace;
  auto step = [&](const char* name) {
    return [&trace, name] {
      trace += name;
      return false;
    };
  };
  // Registered out of order; the schedule given later places them.
  r.AddPeriodic(Period::Idle, "b", "b", step("b"));
  r.AddPeriodic(Period::Idle, "a", "a", step("a"));
  r.AddPeriodic(Period::Idle, "c", "c", step("c"));
  r.AddPeriodic(Period::Tick1s, "x", "x", step("x"));  // another period
  // Rows give each name its order within its period: a at 5, b and c tied at 20, so the own steps
  // at 10 and 20 fall between them.
  static constexpr ScheduleRow kRows[] = {{Period::Idle, 5, "a", "test"},
                                          {Period::Idle, 20, "b", "test"},
                                          {Period::Idle, 20, "c", "test"},
                                          {Period::Tick1s, 1, "x", "test"}};
  r.SetSchedule(kRows, {});
  const PeriodicWork own[] = {{10, "1", step("1")}, {20, "2", step("2")}};
  for (const PeriodicWork* w : r.InOrder(Period::Idle, own)) w->run();
  // At the same order the own step comes first, then registration order.
  EXPECT_EQ(trace, "a12bc");
  // A period with no registered work and no own steps yields an empty list.
  EXPECT_TRUE(r.InOrder(Period::Tick60s, {}).empty());
}

TEST(ServiceRegistry, WithoutAnExpanderTheReportStaysAsItIs) {
  ServiceRegistry r;
  const std::vector<std::string> lines = {"HEAD", "BODY"};
  EXPECT_FALSE(r.HasReportExpander());
  // With no expander set, ExpandReport returns the input lines as they are.
  EXPECT_EQ(r.ExpandReport(lines, 121), lines);
  r.SetReportExpander([](std::span<const std::string> in, std::uint16_t rrn) {
    std::vector<std::string> out(in.begin(), in.end());
    out.push_back("expanded " + std::to_string(rrn));
    return out;
  });
  EXPECT_EQ(r.ExpandReport(lines, 121).back(), "expanded 121");
}

}  // namespace
}  // namespace quorlen
