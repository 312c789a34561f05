#include <gtest/gtest.h>

#include "callout/alarm_center.h"
#include "callout_fakes.h"

namespace quorlen {
namespace {

using testing::EngineRig;

// A call-out waiting in 6100 for the modem-sharing program to release the
// modem, with voice-pending reports of the given line counts.
struct Sharing {
  explicit Sharing(std::vector<int> reports = {3, 2}) {
    t.companions.kelpo = true;
    t.settings().DoEmails = false;
    for (int lines : reports) {
      std::vector<std::string> text;
      for (int i = 0; i < lines; ++i) text.push_back("line " + std::to_string(i));
      t.Store(text);
    }
    t.Pump();
  }
  std::vector<std::string> Frames(std::uint32_t code) const {
    std::vector<std::string> texts;
    for (const auto& s : t.companions.sent) {
      if (s.title == kModemSharingTitle && s.code == code) texts.push_back(s.text);
    }
    return texts;
  }
  // Idle passes with the stream running (bounded).
  void Idle(int passes = 100) {
    for (int i = 0; i < passes && t.engine->IdleWork(); ++i) {
    }
  }
  EngineRig t;
};

TEST(ModemSharing, ReleaseIsAskedBeforeTheWaitAndRepeatedEveryTwoMinutes) {
  Sharing s;
  EXPECT_EQ(s.t.engine->CallOutState(), 6100);
  ASSERT_EQ(s.Frames(1), std::vector<std::string>{"From Quorlen : Release Modem"});
  CopyDataPayload p;
  p.Code = 1;
  p.Text = "From Quorlen : Release Modem";
  const std::string block = p.EncodeAsString();
  EXPECT_EQ(block[0], 0x1C);
  EXPECT_EQ(block.substr(256), std::string("\x01\x00\x00\x00", 4));
  s.t.Reply(kModemSharingMessage, 10);  // not in 6100: nothing
  EXPECT_EQ(s.t.engine->CallOutState(), 6100);
  s.t.Tick(119);
  EXPECT_EQ(s.Frames(1).size(), 1u);
  s.t.Tick();
  EXPECT_EQ(s.Frames(1).size(), 2u);
}

TEST(ModemSharing, CodeFourStreamsEveryVoicePendingLineThenEnds) {
  Sharing s;
  s.t.Reply(kModemSharingMessage, 4);
  s.Idle();
  EXPECT_EQ(s.Frames(100).size(), 5u);
  EXPECT_EQ(s.t.engine->CallOutState(), 0);
  EXPECT_FALSE(s.t.shared.CallOutBusy);
  EXPECT_EQ(s.t.Mask(0) & kMaskVoice, 0);
  EXPECT_EQ(s.t.Mask(1) & kMaskVoice, 0);
}

// The other program makes the voice call for the alarms pending when it
// takes it (code 5); an alarm stored after that gets a call-out of its own
// when its code 10 ends this one.
TEST(ModemSharing, AnAlarmStoredAfterTheHandOverStaysPendingForTheVoiceCall) {
  Sharing s({2});
  s.t.Reply(kModemSharingMessage, 5);
  s.t.Store({"later"});
  s.t.Reply(kModemSharingMessage, 10);
  EXPECT_EQ(s.t.Mask(0) & kMaskVoice, 0);
  EXPECT_EQ(s.t.Mask(1) & kMaskVoice, kMaskVoice);
  EXPECT_NE(s.t.Log().find(" Report set to Voice send, 20240310 000"), std::string::npos);
  EXPECT_EQ(s.t.Log().find("Voice send, 20240310 001"), std::string::npos) << s.t.Log();
  // The next call-out is under way: it asks for the modem again.
  EXPECT_TRUE(s.t.shared.CallOutBusy);
  s.t.Pump();
  EXPECT_EQ(s.t.engine->CallOutState(), 6100);
  EXPECT_EQ(s.Frames(1).size(), 2u);
}

TEST(ModemSharing, AReplyDuringTheStreamStopsItAtTheDialUp) {
  Sharing s;
  s.t.Reply(kModemSharingMessage, 4);
  s.t.engine->IdleWork();
  s.t.engine->IdleWork();
  s.t.Reply(kModemSharingMessage, 2);
  s.Idle();
  EXPECT_EQ(s.Frames(100).size(), 2u);
  EXPECT_EQ(s.t.engine->CallOutState(), 200);
  EXPECT_EQ(s.t.Mask(0) & kMaskVoice, kMaskVoice);
}

TEST(ModemSharing, UnexpectedCodesAndOtherStates) {
  Sharing s;
  s.t.Reply(kModemSharingMessage, 11);
  EXPECT_EQ(s.t.terminal, "Program Error, wrong state : 011\r\n");
  EXPECT_EQ(s.t.engine->CallOutState(), 6100);
  s.t.Reply(kModemSharingMessage, 300);  // above 255: ignored whole
  s.t.engine->HandleCopyDataMessage(kModemSharingMessage, "short");
  EXPECT_EQ(s.t.terminal, "Program Error, wrong state : 011\r\n");  // nothing more
  s.t.Reply(kModemSharingMessage, 5);                               // the other program calls
  EXPECT_EQ(s.t.engine->CallOutState(), 9999);
  s.t.Reply(kModemSharingMessage, 10);
  EXPECT_EQ(s.t.engine->CallOutState(), 0);
  EXPECT_FALSE(s.t.shared.CallOutBusy);
}

TEST(ModemSharing, MessagesInOtherStatesChangeNothing) {
  Sharing s;
  s.t.Reply(kModemSharingMessage, 2);                      // released: on to the dial-up part
  s.t.engine->SetState(CallOutStage::RetryPerson1Number);  // a wait of its own
  for (std::uint32_t code : {2u, 4u, 5u, 10u, 11u}) s.t.Reply(kModemSharingMessage, code);
  s.t.Reply(kDialUpMessage, 1);
  s.t.Reply(kDialUpMessage, 2);
  EXPECT_EQ(s.t.engine->CallOutState(), 7300);
  EXPECT_TRUE(s.t.shared.CallOutBusy);
  EXPECT_EQ(s.t.terminal, "");
}

TEST(ModemSharing, DialUpCodeThreeEndsTheCallOutAnywhere) {
  Sharing s;
  s.t.Reply(kModemSharingMessage, 2);  // released: on to the dial-up part
  s.t.engine->SetState(CallOutStage::WaitMail);
  s.t.Reply(kDialUpMessage, 3);
  EXPECT_EQ(s.t.engine->CallOutState(), 0);
  EXPECT_FALSE(s.t.shared.CallOutBusy);
  EXPECT_EQ(s.Frames(9).back(), "From Ras-Dail(through Quorlen): Start using Modem again");
}

}  // namespace
}  // namespace quorlen
