/*
 * Tests the alarm mail from the recipient settings through to a real SMTP conversation.
 * BuildRcptList and HeaderAddressList turn the semicolon-separated settings into envelope
 * recipients and header text, CompressMailBody tightens the report text, and AlarmMailBuilder
 * assembles a whole message from the settings and the engine's stored reports. FakeSmtp serves
 * CurlMailSender on the loopback from its own thread. SenderRig polls the sender and passes each
 * session end to the engine through MailSessionEnded, which moves the engine from its mail wait in
 * 6210 on to 211.
 */
#include "callout/alarm_mail.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "callout/qt/curl_mail_sender.h"
#include "callout/smtp_transaction.h"
#include "callout_fakes.h"

namespace quorlen {
namespace {

using testing::EngineRig;

TEST(AlarmMail, RecipientListSkipsEmptyPiecesAndDisplayNames) {
  // Pieces are split at ";", trimmed and dropped when empty. A display name is cut down to its
  // angle-bracketed address, and the three arguments keep their order in the result.
  EXPECT_EQ(
      BuildRcptList("Ann <ann@x.org>;bob@y.org", "hd@z.org", "a1@q.org; a2@q.org;"),
      (std::vector<std::string>{"<ann@x.org>", "bob@y.org", "hd@z.org", "a1@q.org", "a2@q.org"}));
  EXPECT_EQ(BuildRcptList("<a@b>;;  ; ", "", ""), std::vector<std::string>{"<a@b>"});
  EXPECT_TRUE(BuildRcptList("", "", "").empty());
}

TEST(AlarmMail, AnAddressHoldingAControlCharacterIsLeftOutAndNamed) {
  // Any piece holding a control character is left out and reported in refused, with the character
  // in caret form: CR as ^M, LF as ^J, ESC as ^[, DEL as ^? and tab as ^I. A trailing tab is not
  // trimmed away, so "e@f\t" is refused too.
  std::vector<RefusedRecipient> refused;
  EXPECT_EQ(BuildRcptList("a@b\r\nDATA;ok@x", "Ann\x1B <ann@x>", "c@d\x7F; e@f\t", &refused),
            std::vector<std::string>{"ok@x"});
  const std::string answer = kControlCharacterAnswer;
  EXPECT_EQ(refused, (std::vector<RefusedRecipient>{{"a@b^M^JDATA", answer},
                                                    {"Ann^[ <ann@x>", answer},
                                                    {"c@d^?", answer},
                                                    {"e@f^I", answer}}));
  // Nor do the headers name them.
  EXPECT_EQ(HeaderAddressList("a@b\r\nDATA;ok@x;Ann\x1B <ann@x>"), "ok@x");
}

TEST(AlarmMail, CompressedBodyKeepsTheReportTextTight) {
  std::vector<std::string> body = {"roster 1",
                                   "roster 2",
                                   "roster 3",
                                   "roster 4",
                                   "roster 5",
                                   std::string(69, '-'),
                                   "  ALARM   REPORT  ",
                                   "   ALARM TYPE:  POWER<>Site down",
                                   "  ---  ",
                                   "",
                                   "  END  "};
  std::vector<std::string> sms = body;
  // The roster lines and the 69-dash rule are dropped, runs of spaces shrink to one, edges are
  // trimmed, and lines of dashes or of nothing are left out. With the SMS flag, the closing "END"
  // goes as well.
  CompressMailBody(body, false);
  EXPECT_EQ(body,
            (std::vector<std::string>{"ALARM REPORT", "ALARM TYPE: POWER<>Site down", "END"}));
  CompressMailBody(sms, true);
  EXPECT_EQ(sms, (std::vector<std::string>{"ALARM REPORT", "ALARM TYPE: POWER<>Site down"}));
}

TEST(AlarmMail, FullMailCarriesTheRosterAndEveryPendingReport) {
  EngineRig t;
  CallOutSettings& s = t.settings();
  s.OwnEmailAddress = "Quorlen <q@site>";
  s.HelpDeskEmailAddress = "hd@z.org";
  s.AdditionalEmailDests = "secret@q.org";
  s.ExchangeName = "SITE\r\nBcc: evil@x";
  s.EmailServer = "127.0.0.1:2525";
  t.Persons({"Ann", "111", "112", "Ann <ann@x.org>"}, {"Bob", "333", "", "bob@y.org"});
  t.Store({"R1 L1", "R1 L2"});
  t.Store({"R2 L1", std::string(600, 'w')});
  AlarmMailBuilder b(s, t.engine->store());
  // Both reports stored above go into the one message; host and port come from splitting
  // EmailServer at ":".
  const std::optional<AlarmMail> m = b.SendEmail(false, false, "09:30:15/10.03.2024", "", "d");
  ASSERT_TRUE(m);
  const std::string data = MessageText(*m, true);
  EXPECT_EQ(m->host, "127.0.0.1");
  EXPECT_EQ(m->port, 2525);
  // The envelope sender is only the angle-bracketed part of OwnEmailAddress.
  EXPECT_EQ(m->envelopeFrom, "<q@site>");
  EXPECT_EQ(m->rcpt.back(), "secret@q.org");
  EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos);
  // The CR and LF in the exchange name come out as two spaces, so the "Bcc:" text stays inside the
  // subject line and no Bcc header appears.
  EXPECT_NE(data.find("Subject: Urgent Alarm : SITE  Bcc: evil@x at 09:30:15/10.03.2024\r\n"),
            std::string::npos);
  EXPECT_NE(data.find("Cc: hd@z.org\r\n"), std::string::npos);
  // Mail readers take "," between the addresses of a header, not ";"; the
  // envelope has every one of them.
  EXPECT_NE(data.find("To: Ann <ann@x.org>, bob@y.org\r\n"), std::string::npos) << data;
  EXPECT_EQ(m->rcpt,
            (std::vector<std::string>{"<ann@x.org>", "bob@y.org", "hd@z.org", "secret@q.org"}));
  // Spaces around each address are removed and empty pieces are skipped before the join.
  EXPECT_EQ(HeaderAddressList(" a@x ;;b@y; c@z;"), "a@x, b@y, c@z");
  EXPECT_NE(data.find(" Tel1 : 111 Tel2 : 112\r\n"), std::string::npos);
  EXPECT_NE(data.find(" till \"undefined\""), std::string::npos);
  // Report 2 starts right after the last line of report 1, whose second line ends in "<>".
  EXPECT_NE(data.find("R1 L2<>\r\nR2 L1\r\n"), std::string::npos);
  // The 600-character line reaches the message broken into lines, at least one of them exactly 152
  // characters long.
  EXPECT_NE(data.find("\r\n" + std::string(152, 'w') + "\r\n"), std::string::npos);
  // Nobody to write to: no session.
  s.HelpDeskEmailAddress.clear();
  EXPECT_FALSE(b.SendEmail(true, false, "", "", ""));
}

// However the two minutes end, a mail that failed has one line saying so.
TEST(AlarmMail, AMailGivenUpAfterTwoMinutesHasOneFailureLine) {
  const struct {
    const char* name;
    bool endedOnItsOwn;  // the session's end is reported as it is given up
    const char* line;
  } cases[] = {
      {"given up", false, "First email did not finished for two minutes, aborted"},
      {"ended in the same second", true, "Email failed: Timeout was reached"},
  };
  for (const auto& c : cases) {
    EngineRig t;
    CallOutSettings& s = t.settings();
    s.DoVoiceCallOut = s.DoPaging = s.SendToOtherPC = s.EmailViaDun = false;
    s.ModemSharedEmail = s.ModemSharedVoice = s.ModemSharedPager = false;
    if (c.endedOnItsOwn) {
      // Here the session reports its own end from inside Abort, while the engine is giving it up,
      // so the engine must not log a second failure for the same mail.
      t.mail.onAbort = [&t] { t.engine->MailSessionEnded(false, "Timeout was reached"); };
    }
    t.Store();
    t.Pump();
    // With every other channel off, the engine waits for the mail session in 6210.
    ASSERT_EQ(t.engine->CallOutState(), 6210) << c.name;
    t.RunToEnd();
    EXPECT_EQ(t.mail.aborted, 1) << c.name;
    const std::string log = t.Log();
    int failures = 0;
    // (" Report set to Email failed, ..." marks the records.)
    for (const char* mark : {">Email failed", ">First email did not finished"}) {
      // Every occurrence of both wordings is counted, so a doubled entry of either kind shows as
      // 2.
      for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        ++failures;
      }
    }
    EXPECT_EQ(failures, 1) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(" Report set to Email failed"), std::string::npos) << c.name << "\n" << log;
  }
}

// A small SMTP server on the loopback that records what it is told, one
// connection after the other. A stalling one says nothing from a point on:
// it takes connections and never greets, or never answers the end of a
// message.
enum class Stall { Never, BeforeGreeting, AtTheMessagesEnd };

// Binding to port 0 of the loopback lets the system pick a free port, which getsockname reads back
// into port; the backlog is one connection.
class FakeSmtp {
 public:
  explicit FakeSmtp(Stall stall = Stall::Never) : stall_(stall) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting down and closing the listening socket makes the blocked accept fail, which ends Serve
  // so the join can return. Connections held by a stall are closed only after that.
  ~FakeSmtp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (const int c : held_) ::close(c);
  }
  int port = 0;
  std::vector<std::string> commands;
  std::string data;
  // These counters are atomic because the test thread polls them while Serve runs.
  std::atomic<int> connections{0};
  std::atomic<int> messages{0};  // ends of DATA seen

 private:
  void Serve() {
    int c = -1;
    while ((c = ::accept(fd_, nullptr, nullptr)) >= 0) {
      ++connections;
      // A connection held without a greeting leaves the client waiting until its own time limit or
      // an abort.
      if (stall_ == Stall::BeforeGreeting) {
        held_.push_back(c);
        continue;
      }
      Converse(c);
      ::close(c);
    }
  }
  void Converse(int c) {
    auto say = [c](const std::string& s) { (void)!::write(c, s.data(), s.size()); };
    say("220 fake ESMTP\r\n");
    std::string buf;
    bool inData = false;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(c, chunk, sizeof chunk);
      if (n <= 0) return;
      buf.append(chunk, static_cast<std::size_t>(n));
      std::size_t eol;
      // Commands are handled one CRLF-terminated line at a time; bytes after the last CRLF stay in
      // buf for the next read.
      while ((eol = buf.find("\r\n")) != std::string::npos) {
        const std::string line = buf.substr(0, eol);
        buf.erase(0, eol + 2);
        if (inData) {
          // A lone "." ends the message. In the AtTheMessagesEnd stall the message is counted but
          // never answered, so the client keeps waiting for the 250.
          if (line == ".") {
            inData = false;
            ++messages;
            if (stall_ != Stall::AtTheMessagesEnd) say("250 queued\r\n");
          } else {
            data += line + "\r\n";
          }
          continue;
        }
        commands.push_back(line);
        if (line.rfind("DATA", 0) == 0) {
          inData = true;
          say("354 go on\r\n");
        } else if (line.rfind("QUIT", 0) == 0) {
          say("221 bye\r\n");
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
  }
  Stall stall_;
  std::vector<int> held_;
  int fd_ = -1;
  std::thread thread_;
};

// A sender for the engine of t towards the server on port, its log lines
// in log; the engine waits for the session in 6210.
struct SenderRig {
  explicit SenderRig(int port) {
    CallOutSettings& s = t.settings();
    s.DoVoiceCallOut = s.DoPaging = s.SendToOtherPC = false;
    s.EmailViaDun = false;
    s.ModemSharedEmail = s.ModemSharedVoice = s.ModemSharedPager = false;
    s.EmailServer = "127.0.0.1:" + std::to_string(port);
    s.OwnEmailAddress = "q@site";
    // The hooks supply a fixed time stamp, a fixed date header and an empty string. They collect
    // log lines in log and pass each session end, with its refused recipients, to the engine.
    sender = std::make_unique<CurlMailSender>(
        s, t.Engine().store(),
        CurlMailSender::Hooks{[] { return std::string("09:30:15/10.03.2024"); },
                              [] { return std::string("Sun, 10 Mar 2024 09:30:15 +0000"); },
                              [] { return std::string(); },
                              [this](const std::string& l) { log.push_back(l); },
                              [this](bool sent, const std::string& why,
                                     const std::vector<RefusedRecipient>& refused) {
                                t.engine->MailSessionEnded(sent, why, refused);
                              }});
  }
  // A call-out for these persons, its mail sent.
  void Send(MailKind kind, CallOutPerson p1, CallOutPerson p2) {
    t.Persons(std::move(p1), std::move(p2));
    t.Store();
    // The engine is put in its mail wait before the session starts, so the end reported by the
    // hook finds it there.
    t.engine->SetState(CallOutStage::WaitMail);
    sender->SendEmail(kind);
  }
  void WaitForTheEnd() {
    // Polls every 10 ms for at most 500 rounds, about five seconds; Poll runs on the test thread
    // between the sleeps.
    for (int i = 0; i < 500 && sender->Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      sender->Poll();
    }
  }
  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  EngineRig t;
  std::vector<std::string> log;
  std::unique_ptr<CurlMailSender> sender;
};

TEST(CurlMailSender, SessionOnTheLoopbackEndsTheEngineWait) {
  FakeSmtp server;
  SenderRig r(server.port);
  r.t.settings().HelpDeskEmailAddress = "hd@z.org";
  r.t.settings().AdditionalEmailDests = "a1@q.org; a2@q.org;";
  r.Send(MailKind::AllDestinations, {"Ann", "1", "", "Ann <ann@x.org>"},
         {"Bob", "3", "", "bob@y.org"});
  r.WaitForTheEnd();
  EXPECT_EQ(r.t.engine->CallOutState(), 211);
  std::vector<std::string> rcpt;
  for (const std::string& c : server.commands) {
    // The bare addresses from the settings are sent wrapped in angle brackets.
    if (c.rfind("RCPT TO:", 0) == 0) rcpt.push_back(c.substr(8));
  }
  EXPECT_EQ(rcpt, (std::vector<std::string>{"<ann@x.org>", "<bob@y.org>", "<hd@z.org>",
                                            "<a1@q.org>", "<a2@q.org>"}));
  EXPECT_EQ(server.data.find("Bcc"), std::string::npos);
  EXPECT_NE(server.data.find("L2<>\r\n"), std::string::npos);
  EXPECT_TRUE(r.Logged("RequestDone Rq=8 Error=0"));
  EXPECT_TRUE(r.Logged("RequestDone Rq=9 Error=0"));
}

TEST(CurlMailSender, AStallingServerIsGivenUpAtTheTimeLimitOrAtShutdown) {
  const CallOutPerson ann{"Ann", "1", "", "ann@x.org"};
  const struct {
    Stall stall;
    const char* request;  // the RequestDone line of the time-out
  } cases[] = {{Stall::BeforeGreeting, "RequestDone Rq=8 Error=28"},
               {Stall::AtTheMessagesEnd, "RequestDone Rq=9 Error=28"}};
  for (const auto& c : cases) {
    FakeSmtp server(c.stall);
    {
      SenderRig r(server.port);
      r.sender->timeoutSeconds = 1;  // stands for the 120 s
      r.Send(MailKind::AllDestinations, ann, {});
      r.WaitForTheEnd();
      EXPECT_FALSE(r.sender->Running());
      EXPECT_EQ(r.t.engine->CallOutState(), 211);  // the engine goes on
      EXPECT_TRUE(r.Logged(c.request)) << c.request;
      EXPECT_EQ(r.t.statusLine, "Call-Out: Email failed: Timeout was reached") << c.request;
    }
    // At shutdown the session is aborted without waiting out the limit.
    SenderRig r(server.port);
    r.Send(MailKind::AllDestinations, ann, {});
    // Waits, for about five seconds at most, until the server has taken a second connection (the
    // rig above used the first) or has seen a second message.
    for (int i = 0; i < 500 && server.connections < 2 && server.messages < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto start = std::chrono::steady_clock::now();
    // Abort must end the session well inside five seconds, without any end being reported that
    // would move the engine out of 6210.
    r.sender->Abort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(r.sender->Running());
    // The engine, which gave the session up, says so itself.
    EXPECT_EQ(r.t.engine->CallOutState(), 6210);
  }
}

TEST(CurlMailSender, NobodyToWriteToLogsAndGoesOnWithoutASession) {
  FakeSmtp server;
  SenderRig r(server.port);
  // HelpDeskOnly with no help desk address leaves no recipient, so the engine moves on to 211 and
  // no connection is opened.
  r.Send(MailKind::HelpDeskOnly, {"Ann", "1", "", "ann@x.org"}, {});  // no help desk address
  EXPECT_FALSE(r.sender->Running());
  EXPECT_TRUE(r.Logged("No email address to send to, email skipped"));
  EXPECT_EQ(r.t.engine->CallOutState(), 211);
  EXPECT_EQ(server.connections, 0);
}

}  // namespace
}  // namespace quorlen
