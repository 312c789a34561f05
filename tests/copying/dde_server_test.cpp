/*
 * Tests the DDE side of ordered copies. Macros are split into words, and a target name is accepted
 * only if it lies outside the data folder and names a regular file of this user directly. IDENTITY
 * registers who is acknowledged and with what text. COPY orders are started, refused and logged,
 * and each order is acknowledged once. Poke and Request pass one item's text. Several tests run
 * the engine to the end so that the next order is not refused as a second running copy.
 */
#include "copying/dde_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;

TEST(DdeMacro, WordsOfTheFirstLine) {
  using W = std::vector<std::string>;
  // Each macro gives exactly ten words. Spaces and commas both separate words, empty fields
  // between commas are skipped, words after the tenth are dropped, and only the first line counts.
  const struct {
    const char* macro;
    W words;
  } cases[] = {
      {"copy /a/B.txt 20240312", {"copy", "/a/B.txt", "20240312", "", "", "", "", "", "", ""}},
      {"IDENTITY,,svc , topic,item", {"IDENTITY", "svc", "topic", "item", "", "", "", "", "", ""}},
      {"a b c d e f g h i j k l", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"first line\r\nsecond line", {"first", "line", "", "", "", "", "", "", "", ""}},
      {"", {"", "", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(MacroWords(c.macro), c.words) << c.macro;
  const std::string longMacro = "x " + std::string(300, 'y');
  // Only 255 characters are read: "x " takes two of them, which leaves 253 for the second word.
  EXPECT_EQ(MacroWords(longMacro)[1].size(), 253u) << "only 255 characters count";
}

TEST(DdeMacro, CopyTargetsOutsideTheDataFolderOnly) {
  testing::TempDir dir;
  const std::string work = dir / "work/";
  std::filesystem::create_directories(work + "M202403/Day12");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(work, dir / "link-to-work");
  dir.WriteFile("work/Quorlen.Exc", "the exchanges");
  dir.WriteFile("work/M202403/Day12/20240312.07", "the day's reports");
  // Second names elsewhere: the table's is refused; the data file's is
  // replaced by the copy, never written through.
  ASSERT_EQ(::link((work + "Quorlen.Exc").c_str(), (dir / "out/exc").c_str()), 0);
  ASSERT_EQ(::link((work + "M202403/Day12/20240312.07").c_str(), (dir / "out/day").c_str()), 0);
  // Targets must be absolute, plain file names outside the work folder. Relative, empty, "..",
  // folder, device, symlinked and in-folder names are refused, as is a hard link to the exchange
  // table; a hard link to a day's data file is allowed.
  const struct {
    std::string target;
    bool allowed;
  } cases[] = {
      {dir / "out/Copy.TXT", true},
      {dir / "out/new-name", true},
      {"relative/copy.txt", false},
      {"", false},
      {dir / "out/../out/copy.txt", false},
      {dir / "out", false},
      {dir / "out/", false},
      {"/dev/null", false},
      {dir / "link-to-work", false},
      {work + "Quorlenc.INI", false},
      {work + "M202403/Day12/20240312.IDX", false},
      {work + "anything.txt", false},
      {dir / "link-to-work/Quorlen.Rrn", false},
      {dir / "out/exc", false},
      {dir / "out/day", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyTargetRefusal(c.target, work).empty(), c.allowed) << c.target;
  }
}

// Records every acknowledge it is asked to send and answers with reachable, so a test can make the
// client fail to receive it.
class FakeDdeClient : public DdeClient {
 public:
  bool Execute(const std::string& service, const std::string& topic,
               const std::string& macro) override {
    sent.push_back(service + "|" + topic + "|" + macro);
    return reachable;
  }
  std::vector<std::string> sent;
  bool reachable = true;
};

class DdeServerTest : public CopyTestBase {
 protected:
  DdeServerTest() {
    // The two reports differ only in exchange, 3 and 4, so an order's exchange word decides which
    // one is copied.
    Store("20240312", {"EXCHANGE THREE"}, BodyForm::kCoded, 0, 7, 3, "080000");
    Store("20240312", {"EXCHANGE FOUR"}, BodyForm::kCoded, 0, 7, 4, "090000");
    WriteIndexes();
  }
  // The tail holds the words after the period; "0 3" selects exchange 3, as the copy checked below
  // shows.
  std::string CopyMacro(const std::string& tail) {
    return "copy " + (out / "Copy.txt") + " 20240312 000000 20240312 235959 " + tail;
  }

  testing::TempDir out;  // outside the data folder
  DdeState dde;
  FakeDdeClient client;
  DdeServer server{ctx, dde, client};
};

TEST_F(DdeServerTest, IdentityRegistersTheAcknowledge) {
  const struct {
    const char* macro;
    const char* ack;
  } cases[] = {
      {"identity,svcA topicB itemC ack done x y", "ACK DONE,X,Y"},
      {"IDENTITY s t i", ""},
      {"identity s t i a b c d e f", "A B,C,D,E,F"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(server.Execute(c.macro)) << c.macro;
    EXPECT_EQ(dde.XEdit, c.ack) << c.macro;
  }
  // The service kept is the last registered one, upper-cased.
  EXPECT_EQ(dde.DdeAckService, "S");
  EXPECT_FALSE(server.Execute("unknown command"));
}

TEST_F(DdeServerTest, RefusedOrdersStartNothing) {
  // The first two orders are refused for their tail words alone; the last two are refused for
  // their targets, a relative name and a file inside the data folder.
  const std::vector<std::string> refused = {
      CopyMacro("62 0"),
      CopyMacro("0 65"),
      "copy relative.txt 20240312 000000 20240312 235959",
      "copy " + (dir / "Quorlen.Rrn") + " 20240312 000000 20240312 235959",
  };
  for (const std::string& macro : refused) {
    ctx.state.errorLog.EndRepeats();  // each refusal on a line of its own
    const std::size_t notes = ctx.state.errorLog.Pending().size();
    EXPECT_FALSE(server.Execute(macro)) << macro;
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive) << macro;
    EXPECT_FALSE(dde.DdeCopyStarting) << macro;
    EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0) << macro;
    // Every refusal adds exactly one note to the error log.
    EXPECT_EQ(ctx.state.errorLog.Pending().size(), notes + 1) << "refusals are logged";
  }
  EXPECT_FALSE(FileExists(dir / "relative.txt"));

  ASSERT_TRUE(server.Execute(CopyMacro("0 3")));
  ASSERT_TRUE(ctx.copyQueue.CopyQueueActive);
  // A second order while the first is active is refused without touching the first order's pending
  // acknowledge.
  EXPECT_FALSE(server.Execute(CopyMacro("0 4"))) << "one copy at a time";
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 1) << "the running order still owes its answer";
}

TEST_F(DdeServerTest, OrderedCopyAcknowledgesItsClientOnce) {
  ASSERT_TRUE(server.Execute("identity svcA topicB itemC ack done"));
  ASSERT_TRUE(server.Execute(CopyMacro("0 3 false 10")));
  // The order's exchange choice and its other tail words leave the program's exchange filter and
  // printer settings as they were.
  EXPECT_EQ(ctx.copyQueue.CopyTargetName, out / "Copy.txt") << "the target keeps its case";
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0) << "the order's choice served its own walk only";
  EXPECT_EQ(ctx.settings.printer.CharsPerLine, 80);
  EXPECT_TRUE(ctx.settings.printer.CutLongLines);
  ASSERT_TRUE(RunEngine());
  // The engine reports the end once, as not aborted; forwarding it to the client is left to
  // SendAcknowledge.
  EXPECT_TRUE(host.acks.size() == 1 && !host.acks[0]);
  server.SendAcknowledge(false);  // what the window does for the engine
  EXPECT_EQ(client.sent, std::vector<std::string>{"SVCA|TOPICB|ACK DONE"});
  const std::string copy = out.ReadFile("Copy.txt");
  EXPECT_NE(copy.find("EXCHANGE THREE"), std::string::npos);
  EXPECT_EQ(copy.find("EXCHANGE FOUR"), std::string::npos);

  // A second order without a new IDENTITY tells nobody.
  server.SendAcknowledge(false);
  EXPECT_EQ(client.sent.size(), 1u);
}

TEST_F(DdeServerTest, AnUnreachableClientKeepsItsRegistration) {
  ASSERT_TRUE(server.Execute("identity svcA topicB itemC ack"));
  client.reachable = false;
  server.SendAcknowledge(true);
  // A failed delivery keeps the service, and an aborted copy replaces the acknowledge text with
  // "Quorlen CopyAborted" for the next attempt.
  EXPECT_EQ(dde.DdeAckService, "SVCA");
  EXPECT_EQ(dde.XEdit, "Quorlen CopyAborted");
  client.reachable = true;
  server.SendAcknowledge(false);
  EXPECT_EQ(client.sent.back(), "SVCA|TOPICB|Quorlen CopyAborted");
  // Only a delivered acknowledge clears the registration.
  EXPECT_TRUE(dde.DdeAckService.empty());
}

TEST_F(DdeServerTest, AnOrderWithoutReportsOwesNoAcknowledge) {
  // The order is accepted, but no report matches exchange 9, so no copy runs and no acknowledge is
  // owed.
  ASSERT_TRUE(server.Execute(CopyMacro("0 9")));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);
  EXPECT_TRUE(FileExists(out / "Copy.txt")) << "an empty target is left";
}

// What the target of an order may be: the order is answered "0" and logged
// for anything but a regular file of this user named directly, and what the
// name points at is left as it is.
TEST_F(DdeServerTest, TargetKinds) {
  out.WriteFile("victim", "somebody else's file");
  out.WriteFile("existing.txt", "an older copy");
  ASSERT_EQ(::symlink((out / "victim").c_str(), (out / "planted").c_str()), 0);
  ASSERT_EQ(::symlink((out / "nowhere").c_str(), (out / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(out / "folder");
  out.WriteFile("others.txt", "another user's file");
  // Handing the file to another owner works only when running as root; otherwise the file stays
  // this user's and is expected to be copied.
  const bool othersFile =
      ::geteuid() == 0 && ::chown((out / "others.txt").c_str(), 65534, 65534) == 0;
  const struct {
    const char* name;
    bool copied;
  } cases[] = {
      {"new.txt", true}, {"existing.txt", true}, {"planted", false},          {"dangling", false},
      {"fifo", false},   {"folder", false},      {"others.txt", !othersFile},
  };
  for (const auto& c : cases) {
    const std::size_t notes = ctx.state.errorLog.Pending().size();
    const std::string macro = "COPY " + (out / c.name) + " 20240312 000000 20240312 235959 0 3";
    EXPECT_EQ(server.Execute(macro), c.copied) << c.name;
    EXPECT_EQ(ctx.copyQueue.CopyQueueActive, c.copied) << c.name;
    if (c.copied) {
      // The accepted copy is run to the end before the next case, since a running copy would
      // refuse the next order.
      ASSERT_TRUE(RunEngine());
      EXPECT_NE(out.ReadFile(c.name).find("EXCHANGE THREE"), std::string::npos) << c.name;
    } else {
      EXPECT_GT(ctx.state.errorLog.Pending().size(), notes) << c.name << ": logged";
      EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0) << c.name;
    }
  }
  // Refused names leave what they point at untouched, and the dangling link creates no file.
  EXPECT_EQ(out.ReadFile("victim"), "somebody else's file");
  EXPECT_FALSE(std::filesystem::exists(out / "nowhere"));
  if (othersFile) {
    EXPECT_EQ(out.ReadFile("others.txt"), "another user's file");
  }
}

// A link planted after the order's own look at the name is still not
// followed: the opening itself refuses it.
TEST_F(DdeServerTest, ALinkPlantedBetweenTheCheckAndTheOpeningIsRefused) {
  out.WriteFile("victim", "somebody else's file");
  // The name passes the check because nothing exists there yet; the link is made only afterwards.
  ASSERT_EQ(CopyTargetRefusal(out / "late", dir.path()), "");
  ASSERT_EQ(::symlink((out / "victim").c_str(), (out / "late").c_str()), 0);
  // The queue fields are set directly and the start is called without Execute, so only the opening
  // of the target can catch the link.
  ctx.copyQueue.CopyTargetName = out / "late";
  ctx.copyQueue.CopyFromDay = ctx.copyQueue.CopyToDay = "20240312";
  ctx.copyQueue.CopyFromTime = "000000";
  ctx.copyQueue.CopyToTime = "235959";
  ctx.copyQueue.DdeCopyRequested = 1;
  EXPECT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::TargetFailed);
  EXPECT_EQ(out.ReadFile("victim"), "somebody else's file");
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("a symbolic link"), std::string::npos);
}

TEST_F(DdeServerTest, DatesOfAnOrder) {
  const struct {
    const char* period;
    // The error note names the field that was refused, so each case gives the wording it expects
    // in the log.
    const char* refusedField;  // nullptr: accepted
  } cases[] = {
      {"20240312 000000 20240312 235959", nullptr},
      {"20240312 000000 20240312 245959", nullptr},  // hour 24: the whole day
      {"20240229 101010 20240301 000000", nullptr},  // a leap day
      {"99999999 999999 00000000 000000", "first day"},
      {"20230229 000000 20240312 235959", "first day"},
      {"2024031 000000 20240312 235959", "first day"},
      {"20240312 0000 20240312 235959", "first time"},
      {"20240312 006000 20240312 235959", "first time"},
      {"20240312 000000 2024-3-12 235959", "last day"},
      {"20240312 000000 20241332 235959", "last day"},
      {"20240312 000000 20240312 250000", "last time"},
      {"20240312 000000 20240312 23595x", "last time"},
      {"20240312 120000 20240312 110000", "before the first"},
      {"20240312 000000", "last day"},
  };
  for (const auto& c : cases) {
    ctx.state.errorLog.EndRepeats();  // each refusal on a line of its own
    const std::size_t notes = ctx.state.errorLog.Pending().size();
    const std::string macro = "COPY " + (out / "Dates.txt") + " " + c.period;
    const bool accepted = server.Execute(macro);
    EXPECT_EQ(accepted, c.refusedField == nullptr) << c.period;
    if (c.refusedField != nullptr) {
      ASSERT_EQ(ctx.state.errorLog.Pending().size(), notes + 1) << c.period;
      EXPECT_NE(ctx.state.errorLog.Pending().back().find(c.refusedField), std::string::npos)
          << c.period << ": " << ctx.state.errorLog.Pending().back();
      EXPECT_FALSE(ctx.copyQueue.CopyQueueActive) << c.period;
    }
    // Accepted orders are run to the end so the next case is not refused as a second copy.
    if (ctx.copyQueue.CopyQueueActive) {
      ASSERT_TRUE(RunEngine());
    }
  }
}

TEST_F(DdeServerTest, PokeThenRequest) {
  // Only the item "QuorlenItem" is served, in any letter case; other items are refused by both
  // Poke and Request.
  EXPECT_FALSE(server.Request("OtherItem"));
  EXPECT_TRUE(server.Poke("quorlenitem", "line 1\r\nline 2"));
  EXPECT_EQ(server.Request("QUORLENITEM"), "line 1\r\nline 2");
  EXPECT_FALSE(server.Poke("OtherItem", "x"));
  // Once the program is closing, Poke is refused, but Request still returns the last poked text.
  ctx.state.Closing = true;
  EXPECT_FALSE(server.Poke("QuorlenItem", "late"));
  EXPECT_EQ(server.Request("QuorlenItem"), "line 1\r\nline 2");
}

}  // namespace
}  // namespace quorlen
