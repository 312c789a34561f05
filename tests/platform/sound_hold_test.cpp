#include "platform/sound_hold.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(SoundHold, AStormStartsOneSoundPerHoldAndItsLastIsHeard) {
  SoundHold hold(100);
  EXPECT_TRUE(hold.Request("a", 1000));  // the first is started at once
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(hold.Request("b" + std::to_string(i), 1001 + i));
  }
  EXPECT_TRUE(hold.Waiting());
  EXPECT_EQ(hold.HoldEndsMs(), 1100);
  EXPECT_EQ(hold.Due(1099), std::nullopt);  // the hold lasts
  EXPECT_EQ(hold.Due(1100), std::optional<std::string>("b49"));
  EXPECT_FALSE(hold.Waiting());
  EXPECT_EQ(hold.Due(1300), std::nullopt);  // nothing waits
  // The sound started at the hold's end begins the next hold.
  EXPECT_FALSE(hold.Request("c", 1150));
  hold.Cancel();  // the sound is stopped
  EXPECT_EQ(hold.Due(1200), std::nullopt);
  // Once the hold is over, a sound is started at once again.
  EXPECT_TRUE(hold.Request("d", 1200));
  EXPECT_FALSE(hold.Waiting());
}

}  // namespace
}  // namespace quorlen
