/*
 * Tests the key-driven voice dialogue of a call-out, using an EngineRig with only voice call-out
 * switched on and Ann (111) and Bob (333) as the persons. Answered dials the first number and
 * takes the call. PlayOn then reports the end of each prompt in turn until the dialogue stops in a
 * state where it waits for a key. The tests check which wave prompts are played, in order, and
 * which call-out state the engine ends in.
 */
#include <gtest/gtest.h>

#include "callout/alarm_center.h"
#include "callout_fakes.h"

namespace quorlen {
namespace {

using testing::EngineRig;

class VoiceDialogue : public ::testing::Test {
 protected:
  VoiceDialogue() {
    t.settings().DoEmails = t.settings().DoPaging = t.settings().SendToOtherPC = false;
    t.settings().DoVoiceCallOut = true;
    for (const char* name : {"Intro", "Ann", "Explain", "EXB", "ErrorReceived", "PlayNbrReports",
                             "NoNextReport", "NoPrevReport", "Play0", "Play1", "Play2", "Play4"}) {
      // Each prompt file only needs to exist; its content is just a "RIFF" marker.
      t.dir.WriteFile(std::string("wave/") + name + ".wav", "RIFF");
    }
    t.Persons({"Ann", "111", "", ""}, {"Bob", "333", "", ""});
  }
  // A call-out whose first number answers.
  void Answered(int reports = 1) {
    for (int i = 0; i < reports; ++i) t.Store();
    t.Pump();
    // 3110 is the state while the first number is being dialled, and it must be reached before the
    // call can be answered.
    ASSERT_EQ(t.engine->CallOutState(), 3110);
    t.line.Answer();
    t.Pump();
  }
  // Every prompt plays to its end until the dialogue waits for a key.
  void PlayOn(int prompts = 20) {
    for (int i = 0; i < prompts; ++i) {
      const int s = t.engine->CallOutState();
      // Below 4001 no dialogue is running, and the listed states wait for a key, so reporting the
      // end of a prompt there would be meaningless.
      if (s < 4001 || s == 5008 || s == 5015 || s == 5020 || s == 5006 || s == 5007) return;
      t.line.events->TapiDevice1TapiWaveNotify1();
      t.Pump();
    }
  }
  void Key(char k) {
    t.line.events->TapiDevice1TapiDTMF1(k);
    t.Pump();
    PlayOn();
  }
  EngineRig t;
};

TEST_F(VoiceDialogue, WithoutAKeyTheIntroRepeatsUntilTheCallIsGivenUp) {
  Answered();
  // The first prompt started when the call was answered, so five prompt ends give six prompts: the
  // intro sequence twice.
  PlayOn(5);
  EXPECT_EQ(t.line.prompts, (std::vector<std::string>{"Intro.wav", "Ann.wav", "Explain.wav",
                                                      "Intro.wav", "Ann.wav", "Explain.wav"}));
  t.line.actions.clear();
  // After 179 seconds without a key the call is still up; the 180th tick cancels it and the engine
  // moves to 7300.
  t.Tick(179);
  EXPECT_TRUE(t.line.actions.empty() || std::find(t.line.actions.begin(), t.line.actions.end(),
                                                  "cancel") == t.line.actions.end());
  t.Tick();
  EXPECT_NE(std::find(t.line.actions.begin(), t.line.actions.end(), "cancel"),
            t.line.actions.end());
  EXPECT_EQ(t.engine->CallOutState(), 7300);
}

TEST_F(VoiceDialogue, KeyThreeSpeaksTheExchangeAndTheRrnDigitByDigit) {
  Answered();
  t.line.prompts.clear();
  Key('3');
  // The exchange name prompt comes first, then the RRN 11 spoken as the four digits 0, 0, 1, 1.
  EXPECT_EQ(t.line.prompts, (std::vector<std::string>{"EXB.wav", "ErrorReceived.wav", "Play0.wav",
                                                      "Play0.wav", "Play1.wav", "Play1.wav"}));
  EXPECT_EQ(t.engine->CallOutState(), 5020);
  t.line.prompts.clear();
  Key('6');  // no next alarm
  EXPECT_EQ(t.line.prompts, std::vector<std::string>{"NoNextReport.wav"});
}

TEST_F(VoiceDialogue, KeyEightCountsFromTheFirstSignificantDigit) {
  Answered(42);
  t.line.prompts.clear();
  // 42 reports are spoken as 4, 2, with no leading zeros.
  Key('8');
  EXPECT_EQ(t.line.prompts,
            (std::vector<std::string>{"PlayNbrReports.wav", "Play4.wav", "Play2.wav"}));
  EXPECT_EQ(t.engine->CallOutState(), 5015);
}

TEST_F(VoiceDialogue, SevenTwiceInARowEndsTheCallAndReturnsTheModem) {
  Answered();
  Key('7');
  // Any other key between two 7s resets the count, so the third press acts as a first 7.
  Key('1');
  Key('7');
  EXPECT_EQ(t.engine->CallOutState(), 5008);  // the first 7 was forgotten
  t.companions.sent.clear();
  Key('7');
  EXPECT_FALSE(t.shared.CallOutBusy);
  // Ending the call clears the voice bit of the pending mask and frees the call-out, and companion
  // code 9 hands the modem back.
  EXPECT_EQ(t.Mask() & kMaskVoice, 0);
  ASSERT_FALSE(t.companions.sent.empty());
  EXPECT_EQ(t.companions.sent.back().code, 9u);
  EXPECT_EQ(t.companions.sent.back().text, "From Quorlen : Return modem to Kelpo");
}

TEST_F(VoiceDialogue, MissingPromptsEndAtTheNextSecondWithoutFloodingTheLog) {
  EngineRig bare;  // no wave folder at all
  bare.settings().DoEmails = false;
  bare.Persons({"Ann", "111", "", ""}, {"Bob", "333", "", ""});
  bare.Store();
  bare.Pump();
  bare.line.Answer();
  const std::size_t before = bare.Log().size();
  for (int s = 0; s < 60; ++s) {
    // Many pumps per second check that a missing prompt is retried only once per second, not once
    // per pump, which would flood the log.
    for (int i = 0; i < 50; ++i) bare.Pump();  // busy idle passes
    bare.Tick();
  }
  const std::string log = bare.Log().substr(before);
  const auto lines = std::count(log.begin(), log.end(), '\n');
  EXPECT_LE(lines, 60 + 4);  // a prompt a second, the missing files once
  EXPECT_GE(lines, 30);      // and the dialogue goes on
}

TEST_F(VoiceDialogue, KeysOutsideADialogueDoNothing) {
  t.Engine();
  t.line.events->TapiDevice1TapiDTMF1('4');  // idle
  EXPECT_EQ(t.engine->CallOutState(), 0);
  t.Store();
  t.line.events->TapiDevice1TapiDTMF1('4');  // a call-out waiting to start
  EXPECT_EQ(t.engine->CallOutState(), 0);
  t.Pump();
  // A key while the line only rings leaves the dialling state unchanged.
  t.line.events->TapiDevice1TapiDTMF1('0');  // ringing, not answered
  EXPECT_EQ(t.engine->CallOutState(), 3110);
}

TEST_F(VoiceDialogue, NamesThatAreNoPlainFileNameCountAsMissing) {
  t.dir.WriteFile("All Exchanges.wav", "");  // outside the wave folder
  t.dir.WriteFile("wave/All Exchanges.wav", "RIFF");
  // A person name with a path part is not treated as a file name in the wave folder. The log
  // reports it as not found, even though a file of that name exists one folder up.
  t.Persons({"../All Exchanges", "111", "", ""}, {"Bob", "333", "", ""});
  Answered();
  t.line.events->TapiDevice1TapiWaveNotify1();
  t.Pump();
  EXPECT_EQ(t.line.prompts.back(), "All Exchanges.wav");
  EXPECT_NE(t.Log().find("../All Exchanges.wav not found"), std::string::npos);
}

}  // namespace
}  // namespace quorlen
