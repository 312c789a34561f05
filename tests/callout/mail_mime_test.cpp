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

  // A long name: several words of at most 75 characters.
  const std::string words = EncodedHeaderText("A " + std::string(60, '\xE9') + " B");
  std::istringstream split(words);
  std::string word;
  int count = 0;
  while (split >> word) {
    EXPECT_LE(word.size(), 75u) << words;
    ++count;
  }
  EXPECT_EQ(count, 6) << words;  // A, four encoded words, B
}

// The lines of a header field without their CR LF.
std::vector<std::string> Lines(const std::string& field) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < field.size()) {
    const std::size_t eol = field.find("\r\n", start);
    if (eol == std::string::npos) {
      ADD_FAILURE() << "no CR LF at the end: " << field;
      break;
    }
    lines.push_back(field.substr(start, eol - start));
    start = eol + 2;
  }
  return lines;
}

TEST(MailMime, HeaderFieldsAreFoldedAtBlanksWithinTheirLimits) {
  const std::string x120(120, 'x');
  const struct {
    std::string value;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", {"Subject: short"}},
      {"a\r\nBcc: b\x01  ", {"Subject: a  Bcc: b"}},
      // Greedy: as much as fits in 78 characters, then the next blank.
      {std::string(55, 'a') + " " + std::string(10, 'b') + " " + std::string(10, 'c'),
       {"Subject: " + std::string(55, 'a') + " " + std::string(10, 'b'),
        " " + std::string(10, 'c')}},
      // A word longer than a line stands alone on its line.
      {"a " + x120 + " b", {"Subject: a", " " + x120, " b"}},
      {x120 + " b", {"Subject: " + x120, " b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(HeaderField("Subject", c.value)), c.lines) << c.value;
  }
  // No blank in 2000 characters: broken at 998, never longer.
  const std::vector<std::string> hard = Lines(HeaderField("Subject", std::string(2000, 'y')));
  ASSERT_EQ(hard.size(), 3u);
  EXPECT_EQ(hard[0].size(), 998u);
  EXPECT_EQ(hard[1], " " + std::string(997, 'y'));
  EXPECT_EQ(hard[2], " " + std::string(2000 - 998 + 9 - 997, 'y'));
}

TEST(MailMime, ALongAccentedSenderKeepsEveryLineWithin76) {
  // 255 characters of name, as a settings line may hold them.
  std::string name;
  while (name.size() < 255)
    name +=
        "J\xF6rg M\xFC"
        "ller-\xC5"
        "berg ";
  name.resize(255);
  const std::string field = HeaderField("From", EncodedMailbox(name + " <q@site.test>"));
  std::string unfolded;
  // Lines with encoded words have 76 characters at most.
  for (const std::string& line : Lines(field)) {
    EXPECT_LE(line.size(), 76u) << line;
    unfolded += line;
  }
  EXPECT_EQ(unfolded, "From: " + EncodedMailbox(name + " <q@site.test>"));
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
      // A name a reader would decode is encoded, so it reads as written.
      {"=?ISO-8859-1?Q?x?= <q@site>", "=?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?= <q@site>"},
      {"\"=?x?q?y?=\" <q@site>", "=?ISO-8859-1?Q?=3D=3Fx=3Fq=3Fy=3F=3D?= <q@site>"},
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
