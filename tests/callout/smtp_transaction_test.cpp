/*
 * Tests the SMTP side of the call-out in two parts. SmtpReplyReader turns received bytes, in any
 * split, into whole replies, and stops for good once a line or a reply grows past its bound.
 * SmtpTransaction is driven by Converse, which feeds it canned replies one at a time and records
 * each command or message it answers with. Those records show which commands follow a refusal, how
 * refused recipients are named, and that addresses holding control characters never reach a
 * command.
 */
#include "callout/smtp_transaction.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(SmtpReplyReader, WholeRepliesOfOneOrSeveralLinesInAnyPieces) {
  SmtpReplyReader r;
  // The pieces end mid-reply, so nothing is complete yet and the reader must keep the partial
  // lines for the next Feed.
  EXPECT_TRUE(r.Feed("250-sink.test\r\n250-8BIT").empty());
  std::vector<SmtpReply> got = r.Feed("MIME\r\n250 HELP\r\n550 5.1.1 no\r\n35");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 250);
  // The lines of a multi-line reply are joined with single spaces, and the first line's code is
  // the reply's code.
  EXPECT_EQ(got[0].text, "250-sink.test 250-8BITMIME 250 HELP");
  EXPECT_EQ(got[1].code, 550);
  EXPECT_EQ(got[1].text, "550 5.1.1 no");
  // The buffered "35" and this "4" join into 354, and a bare LF also ends a line.
  got = r.Feed("4\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 354);
  EXPECT_TRUE(OffersEightBitMime({"250-sink.test", "250-8bitmime", "250 HELP"}));
  EXPECT_TRUE(OffersEightBitMime({"250 8BITMIME"}));
  // Only the exact keyword counts, in any letter case: "8BITMIMEX" does not offer 8BITMIME.
  EXPECT_FALSE(OffersEightBitMime({"250-sink.test", "250-8BITMIMEX", "250 HELP"}));
  // Each leading dot is doubled, a missing final CRLF is added, and the end-of-data line is
  // appended.
  EXPECT_EQ(DotStuffed(".a\r\nb\r\n..c"), "..a\r\nb\r\n...c\r\n.\r\n");
}

TEST(SmtpReplyReader, AReplyThatNeverEndsStopsTheReaderAtItsBound) {
  const struct {
    const char* name;
    std::string start;
    std::string line;  // repeated without end
    std::string failure;
  } cases[] = {
      {"one line", "250 ", "x", "the server's reply line is longer than 2048 characters"},
      {"lines of one reply", "250-first\r\n", "250-more\r\n",
       "the server's reply is longer than 65536 characters"},
  };
  for (const auto& c : cases) {
    SmtpReplyReader r;
    EXPECT_TRUE(r.Feed(c.start).empty());
    std::size_t fed = 0;
    // The loop stops as soon as the reader reports a failure; the million-byte cap only keeps a
    // reader that never fails from running forever.
    while (r.Failure().empty() && fed < 1000000) {
      EXPECT_TRUE(r.Feed(c.line).empty()) << c.name;
      fed += c.line.size();
    }
    EXPECT_EQ(r.Failure(), c.failure) << c.name;
    // The failure must come within twice the reply bound of input, so the reader cannot buffer
    // without limit.
    EXPECT_LE(fed, 2 * SmtpReplyReader::kMaxReply) << c.name;
    // Nothing more is read, not even a whole reply.
    EXPECT_TRUE(r.Feed("\r\n250 OK\r\n").empty()) << c.name;
  }
  // A long line within the bound is a reply like any other.
  SmtpReplyReader r;
  // Four code characters plus 2044 make a 2048-character line, exactly the line bound, which is
  // still accepted.
  const std::vector<SmtpReply> got = r.Feed("250 " + std::string(2044, 'x') + "\r\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 250);
  EXPECT_EQ(r.Failure(), "");
}

// The commands a transaction sends for the given replies, the message as
// "<message>", and how it ended.
struct Dialogue {
  std::vector<std::string> sent;
  bool sentMail = false;
  std::vector<RefusedRecipient> refused;
  std::string failure;
  int code = 0;
};

// Converse stops feeding replies once the transaction is Done, and it expects the reply list to be
// long enough to reach Done.
Dialogue Converse(std::vector<std::string> rcpt, const std::vector<SmtpReply>& replies,
                  bool eightBit = false) {
  SmtpTransaction t("<q@site>", std::move(rcpt), "Subject: x\r\n\r\n.hi\r\n", eightBit);
  Dialogue run;
  SmtpTransaction::Output out = t.Start();
  for (const SmtpReply& reply : replies) {
    if (t.Done()) break;
    // An empty command means the step sent the message body, which is recorded between angle
    // brackets.
    run.sent.push_back(out.command.empty() ? "<" + out.message + ">" : out.command);
    out = t.OnReply(reply);
  }
  EXPECT_TRUE(t.Done());
  run.sentMail = t.Sent();
  run.refused = t.Refused();
  run.failure = t.Failure();
  run.code = t.FailureCode();
  return run;
}

TEST(SmtpTransaction, ARefusedRecipientIsNamedAndTheOthersGetTheMail) {
  // The recipients are given bare, in angle brackets, and with a display name; each becomes a
  // plain RCPT TO:<address>.
  const Dialogue run = Converse({"a@x.org", "<stale@old.org>", "Bob <b@y.org>"},
                                {{250, "250 OK"},
                                 {250, "250 OK"},
                                 {550, "550 5.1.1 unknown"},
                                 {250, "250 OK"},
                                 {354, "354 go"},
                                 {250, "250 queued"},
                                 {221, "221 bye"}},
                                true);
  // A 550 for one recipient does not stop the DATA step, because at least one recipient was
  // accepted. The ".hi" body line is sent dot-stuffed.
  EXPECT_EQ(run.sent,
            (std::vector<std::string>{"MAIL FROM:<q@site> BODY=8BITMIME", "RCPT TO:<a@x.org>",
                                      "RCPT TO:<stale@old.org>", "RCPT TO:<b@y.org>", "DATA",
                                      "<Subject: x\r\n\r\n..hi\r\n.\r\n>", "QUIT"}));
  EXPECT_TRUE(run.sentMail);
  EXPECT_EQ(run.refused, (std::vector<RefusedRecipient>{{"stale@old.org", "550 5.1.1 unknown"}}));
  EXPECT_EQ(run.failure, "");
}

TEST(SmtpTransaction, WhatTheServerRefusesEndsTheMailWithItsAnswer) {
  const struct {
    const char* name;
    std::vector<SmtpReply> replies;
    std::vector<std::string> sent;
    std::string failure;
    int code;
  } cases[] = {
      {"every recipient",
       {{250, "250 OK"}, {550, "550 no a"}, {451, "451 later"}, {221, "221"}},
       {"MAIL FROM:<q@site>", "RCPT TO:<a@x>", "RCPT TO:<b@y>", "QUIT"},
       "every recipient was refused",
       451},
      {"the sender",
       {{553, "553 not you"}, {221, "221"}},
       {"MAIL FROM:<q@site>", "QUIT"},
       "the sender was refused: 553 not you",
       553},
      {"the message",
       {{250, "250"}, {250, "250"}, {250, "250"}, {354, "354"}, {554, "554 spam"}, {221, "221"}},
       {"MAIL FROM:<q@site>", "RCPT TO:<a@x>", "RCPT TO:<b@y>", "DATA",
        "<Subject: x\r\n\r\n..hi\r\n.\r\n>", "QUIT"},
       "the message was refused: 554 spam",
       554},
      // A server that closes the session is not asked anything more.
      {"the session",
       {{250, "250"}, {421, "421 shutting down"}},
       {"MAIL FROM:<q@site>", "RCPT TO:<a@x>"},
       "the server ended the session: 421 shutting down",
       421},
  };
  for (const auto& c : cases) {
    // Each case has two recipients, so its replies cover both RCPT commands unless the mail ends
    // earlier.
    const Dialogue run = Converse({"a@x", "b@y"}, c.replies);
    EXPECT_EQ(run.sent, c.sent) << c.name;
    EXPECT_FALSE(run.sentMail) << c.name;
    EXPECT_EQ(run.failure, c.failure) << c.name;
    EXPECT_EQ(run.code, c.code) << c.name;
  }
}

TEST(SmtpTransaction, NoAddressWithAControlCharacterReachesACommand) {
  const std::string answer = kControlCharacterAnswer;
  // The recipient is refused without asking the server; the others get
  // the mail.
  Dialogue run = Converse({"a@x\r\nDATA", "b@y", std::string("<c@z\0>", 6)},
                          {{250, "250"}, {250, "250"}, {354, "354"}, {250, "250"}, {221, "221"}});
  EXPECT_EQ(run.sent, (std::vector<std::string>{"MAIL FROM:<q@site>", "RCPT TO:<b@y>", "DATA",
                                                "<Subject: x\r\n\r\n..hi\r\n.\r\n>", "QUIT"}));
  EXPECT_TRUE(run.sentMail);
  // Control characters are shown in caret form (CR LF as ^M^J, NUL as ^@), and the refusal text is
  // the local kControlCharacterAnswer, not a server reply.
  EXPECT_EQ(run.refused,
            (std::vector<RefusedRecipient>{{"a@x^M^JDATA", answer}, {"c@z^@", answer}}));
  // Every one of them: nothing to send.
  run = Converse({"a@x\nRSET"}, {{250, "250"}, {221, "221"}});
  EXPECT_EQ(run.sent, (std::vector<std::string>{"MAIL FROM:<q@site>", "QUIT"}));
  EXPECT_EQ(run.failure, "every recipient was refused");
  // Recipients refused locally give the code 501, since the server never answered them.
  EXPECT_EQ(run.code, 501);
  // A sender with one: no mail at all.
  SmtpTransaction t("<q@site\r\nRSET>", {"a@x"}, "m", false);
  // A sender address with a control character skips MAIL FROM entirely, and the first command is
  // already QUIT.
  EXPECT_EQ(t.Start().command, "QUIT");
  EXPECT_EQ(t.Failure(), "the sender address holds a control character: <q@site^M^JRSET>");
  EXPECT_EQ(t.FailureCode(), 501);
  t.OnReply({221, "221"});
  EXPECT_TRUE(t.Done());
  EXPECT_FALSE(t.Sent());
}

}  // namespace
}  // namespace quorlen
