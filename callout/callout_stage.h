#pragma once
// Where a call-out stands: the state word of the call-out engine. The
// values are the numbers the rest of the program reads (the idle pass steps
// the engine only below 1000) and must not change. Below 1000 a state is a
// step, done once by the next idle pass; from 1000 on it is a wait, ended by
// the one-second timer, the line, the mail sender or a companion program.

#include <cstdint>

namespace quorlen {

enum class CallOutStage : std::uint16_t {
  // --- steps: the start, the modem and the e-mail ---
  Idle = 0,                  // nothing runs; with a call-out stored: start with the e-mail
  NobodyAnswered = 9,        // every number tried: hang up, give the modem back, end
  TakeModem = 100,           // borrow the modem from the modem-sharing program when needed
  DialUp = 200,              // start the dial-up program for the e-mail when it is used
  ConnectDialUp = 201,       // ask the dial-up program to connect
  SendMail = 210,            // the e-mail to all destinations, or to the help desk only
  SendCompressedMail = 211,  // the second, shortened e-mail when it has an address
  MailsSent = 219,           // both e-mails done
  HangUpDialUp = 220,        // start the dial-up program again to hang its connection up
  DisconnectDialUp = 221,    // ask the dial-up program to disconnect
  DialUpDisconnected = 230,  // sets the pause after the disconnect

  // --- steps: the other PC and the pager ---
  DialOtherPc = 231,       // dial the other PC, or skip it
  OtherPcConnected = 233,  // the other PC answered: its first report
  SendToOtherPc = 234,     // one line to the other PC; the next report when all went
  OtherPcSent = 235,       // hang up once the output has gone
  DialPager = 250,         // dial the pager, or skip it
  HangUpPager = 260,       // end the pager's call
  StartVoiceCalls = 270,   // start the voice calls, or end the call-out

  // --- steps: the four numbers of the voice calls, in the order of the failures ---
  DialPerson1Number = 300,   // person 1's first number
  DialPerson1Standby = 312,  // person 1's standby number
  DialPerson2Number = 321,   // person 2's first number
  DialPerson2Standby = 322,  // person 2's standby number

  // --- steps: the spoken key menu of an answered call ---
  PlayIntro = 400,          // the call was answered (key 0): the intro starts the dialogue
  PlayName = 401,           // key 1: the name of the person called
  PlayExplain = 402,        // key 2: the keys explained
  PlayIntroAgain = 403,     // the intro again after the explanation
  PlayExchange = 499,       // key 3: the exchange of the current report
  PlayErrorReceived = 500,  // "an error was received" before its number
  PlayRrnDigit1 = 501,      // the report's number, digit 1 of 4
  PlayRrnDigit2 = 502,      // digit 2 of 4
  PlayRrnDigit3 = 503,      // digit 3 of 4
  PlayRrnDigit4 = 504,      // digit 4 of 4
  FirstReport = 505,        // key 4: to the first voice-pending report
  PreviousReport = 506,     // key 5: to the previous one, or say there is none
  NextReport = 507,         // key 6: to the next one, or say there is none
  EndCallAsked = 508,       // key 7 once
  EndPersonCall = 509,      // key 7 twice, or both persons done: the person's call ends
  PlayReportCount = 510,    // key 8: how many reports are pending
  PlayCountDigit1 = 511,    // the count, digit 1 of 4
  PlayCountDigit2 = 512,    // digit 2 of 4
  PlayCountDigit3 = 513,    // digit 3 of 4
  PlayCountDigit4 = 514,    // digit 4 of 4
  KeyNine = 530,            // key 9: nothing is said, the next key is waited for

  // --- waits: the other PC and the pager ---
  WaitOtherPcCarrier = 2231,  // the other PC's carrier, 60 seconds an attempt
  WaitAfterOtherPc = 2235,    // 10 seconds after the transfer's hang-up
  WaitPager = 2250,           // the pager's call, its delay and 30 seconds
  WaitAfterPager = 2260,      // 10 seconds after the pager's hang-up

  // --- waits: the answer of a voice call ---
  AnswerPerson1Number = 3110,   // of person 1's first number
  AnswerPerson1Standby = 3120,  // of person 1's standby number
  AnswerPerson2Number = 3210,   // of person 2's first number
  AnswerPerson2Standby = 3220,  // of person 2's standby number

  // --- waits: the end of a prompt, or a key ---
  IntroPlaying = 4001,          // the intro's end, then the name
  NamePlaying = 4002,           // the name's end, then the explanation
  ExplainPlaying = 4003,        // the explanation's end, then the intro again
  ExchangePlaying = 4999,       // the exchange's end, then "error received"
  ErrorReceivedPlaying = 5000,  // its end, then the number's first digit
  RrnDigit1Playing = 5001,      // digit 1's end, then digit 2
  RrnDigit2Playing = 5002,      // digit 2's end, then digit 3
  RrnDigit3Playing = 5003,      // digit 3's end, then digit 4
  RrnDigit4Playing = 5004,      // digit 4's end, then a key
  NoPreviousPlaying = 5006,     // "no previous report": a key
  NoNextPlaying = 5007,         // "no next report": a key
  EndCallWait = 5008,           // a second 7 ends the call; another key goes on
  ReportCountPlaying = 5010,    // the count's prompt, then its first digit that is not 0
  CountDigit1Playing = 5011,    // digit 1's end, then digit 2
  CountDigit2Playing = 5012,    // digit 2's end, then digit 3
  CountDigit3Playing = 5013,    // digit 3's end, then digit 4
  CountDigit4Playing = 5014,    // digit 4's end, then a key
  CountSaid = 5015,             // the count was said: a key
  ReportSaid = 5020,            // the report's number was said: a key

  // --- waits: the companion programs and the e-mail ---
  WaitModemRelease = 6100,      // the modem-sharing program's reply; asked again every 120 s
  WaitDialUpConnect = 6201,     // the dial-up program's connect; asked again every 120 s
  WaitMail = 6210,              // the e-mail's session, two minutes at most
  WaitCompressedMail = 6211,    // the second e-mail's session, two minutes at most
  WaitDialUpDisconnect = 6221,  // the dial-up program's disconnect; asked again after 120 s
  PauseAfterDialUp = 6230,      // 15 seconds after the disconnect

  // --- waits: the time between two attempts at a number ---
  RetryPerson1Number = 7300,   // then person 1's first number again
  RetryPerson1Standby = 7312,  // then person 1's standby number
  RetryPerson2Number = 7321,   // then person 2's first number
  RetryPerson2Standby = 7322,  // then person 2's standby number

  // --- wait: the modem-sharing program makes the voice call itself ---
  ModemSharingCalls = 9999,  // its final reply; no time limit
};

}  // namespace quorlen
