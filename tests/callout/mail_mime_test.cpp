#include "callout/mail_mime.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace quorlen {
namespace {

TEST(MailMime, HeaderTextOutsideAsciiBecomesEncodedWords) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"Urgent Alarm : NORTH at 09:30:15", "Urgent Alarm : NORTH at 09:30:15"},
      {"Urgent Alarm : Z\xFCrich Nord at 09:30",
       "Urgent Alarm : =?ISO-8859-1?Q?Z=FCrich?= Nord at 09:30"},
      // The blanks between two such words are inside the encoded run.
      {"Z\xFCrich N\xF6rd at", "=?ISO-8859-1?Q?Z=FCrich_N=F6rd?= at"},
      // Text a reader would decode is encoded too, so it reads as written.
      {"site =?x?q?y?= down", "site =?ISO-8859-1?Q?=3D=3Fx=3Fq=3Fy=3F=3D?= down"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodedHeaderText(c.text), c.expected) << c.text;

  // A long name: several words of at most 75 characters, one a line.
  const std::string folded = EncodedHeaderText("A " + std::string(60, '\xE9') + " B");
  std::istringstream lines(folded);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string word = line.substr(line.find("=?"), line.find("?=") + 2 - line.find("=?"));
    EXPECT_LE(word.size(), 75u) << folded;
    ++count;
  }
  EXPECT_EQ(count, 4) << folded;
  EXPECT_EQ(folded.rfind(" B"), folded.size() - 2);
}

TEST(MailMime, MailboxKeepsItsAddressAndGetsAReadableName) {
  const struct {
    std::string mailbox, expected;
  } cases[] = {
      {"ann@x.org", "ann@x.org"},
      {" <ann@x.org> ", "<ann@x.org>"},
      {"Ann Smith <ann@x.org>", "Ann Smith <ann@x.org>"},
      {"Quorlen W\xE4"
       "chter <q@site>",
       "=?ISO-8859-1?Q?Quorlen_W=E4chter?= <q@site>"},
      {"\"M\xFCller, J\xF6rg\" <jm@x.org>", "=?ISO-8859-1?Q?M=FCller=2C_J=F6rg?= <jm@x.org>"},
      // Characters that would split the name or end it are quoted.
      {"Smith, John <js@x.org>", "\"Smith, John\" <js@x.org>"},
      {"J. \"Jo\" Smith <js@x.org>", "\"J. \\\"Jo\\\" Smith\" <js@x.org>"},
      {"\"Smith, John\" <js@x.org>", "\"Smith, John\" <js@x.org>"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodedMailbox(c.mailbox), c.expected) << c.mailbox;
}

TEST(MailMime, QuotedPrintableKeepsLinesShortAndEveryByteReadable) {
  EXPECT_EQ(QuotedPrintable({"J\xF6rg M\xFCller", "a=b ", ".end", ""}),
            "J=F6rg M=FCller\r\na=3Db=20\r\n=2Eend\r\n\r\n");
  const std::string qp = QuotedPrintable({std::string(100, 'x') + "\xE4"});
  EXPECT_EQ(qp, std::string(75, 'x') + "=\r\n" + std::string(25, 'x') + "=E4\r\n");
  // An encoded byte is never split by a soft line break.
  const std::string edge = QuotedPrintable({std::string(74, 'x') + "\xE4y"});
  EXPECT_EQ(edge, std::string(74, 'x') + "=\r\n=E4y\r\n");
}

TEST(MailMime, MessageIdsAreUniqueAndTakeTheSendersDomain) {
  const std::string a = NewMessageId("<q@site.example>");
  const std::string b = NewMessageId("<q@site.example>");
  EXPECT_TRUE(std::regex_match(a, std::regex("<[0-9a-f]{32}@site\\.example>"))) << a;
  EXPECT_NE(a, b);
  for (const char* sender : {"", "<>", "q@", "q@bad domain", "q@a..b"}) {
    EXPECT_TRUE(std::regex_match(NewMessageId(sender), std::regex("<[0-9a-f]{32}@localhost>")))
        << sender;
  }
}

}  // namespace
}  // namespace quorlen
