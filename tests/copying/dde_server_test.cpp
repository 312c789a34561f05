#include "copying/dde_server.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(MacroWords(longMacro)[1].size(), 253u) << "only 255 characters count";
}

TEST(DdeMacro, CopyTargetsOutsideTheDataFolderOnly) {
  testing::TempDir dir;
  const std::string work = dir / "work/";
  std::filesystem::create_directories(work + "M202403/Day12");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(work, dir / "link-to-work");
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
      {work + "Quorlenc.INI", false},
      {work + "M202403/Day12/20240312.IDX", false},
      {work + "anything.txt", false},
      {dir / "link-to-work/Quorlen.Rrn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyTargetRefusal(c.target, work).empty(), c.allowed) << c.target;
  }
}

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
    Store("20240312", {"EXCHANGE THREE"}, BodyForm::kCoded, 0, 7, 3, "080000");
    Store("20240312", {"EXCHANGE FOUR"}, BodyForm::kCoded, 0, 7, 4, "090000");
    WriteIndexes();
  }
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
  EXPECT_EQ(dde.DdeAckService, "S");
  EXPECT_FALSE(server.Execute("unknown command"));
}

TEST_F(DdeServerTest, RefusedOrdersStartNothing) {
  const std::vector<std::string> refused = {
      CopyMacro("62 0"),
      CopyMacro("0 65"),
      "copy relative.txt 20240312 000000 20240312 235959",
      "copy " + (dir / "Quorlen.Rrn") + " 20240312 000000 20240312 235959",
  };
  for (const std::string& macro : refused) {
    const std::size_t notes = ctx.state.errorLog.Pending().size();
    EXPECT_FALSE(server.Execute(macro)) << macro;
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive) << macro;
    EXPECT_FALSE(dde.DdeCopyStarting) << macro;
    EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0) << macro;
    EXPECT_EQ(ctx.state.errorLog.Pending().size(), notes + 1) << "refusals are logged";
  }
  EXPECT_FALSE(FileExists(dir / "relative.txt"));

  ASSERT_TRUE(server.Execute(CopyMacro("0 3")));
  ASSERT_TRUE(ctx.copyQueue.CopyQueueActive);
  EXPECT_FALSE(server.Execute(CopyMacro("0 4"))) << "one copy at a time";
}

TEST_F(DdeServerTest, OrderedCopyAcknowledgesItsClientOnce) {
  ASSERT_TRUE(server.Execute("identity svcA topicB itemC ack done"));
  ASSERT_TRUE(server.Execute(CopyMacro("0 3 false 10")));
  EXPECT_EQ(ctx.state.CopyTargetName, out / "Copy.txt") << "the target keeps its case";
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0) << "the order's choice served its own walk only";
  EXPECT_EQ(ctx.settings.printer.CharsPerLine, 80);
  EXPECT_TRUE(ctx.settings.printer.CutLongLines);
  ASSERT_TRUE(RunEngine());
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
  EXPECT_EQ(dde.DdeAckService, "SVCA");
  EXPECT_EQ(dde.XEdit, "Quorlen CopyAborted");
  client.reachable = true;
  server.SendAcknowledge(false);
  EXPECT_EQ(client.sent.back(), "SVCA|TOPICB|Quorlen CopyAborted");
  EXPECT_TRUE(dde.DdeAckService.empty());
}

TEST_F(DdeServerTest, AnOrderWithoutReportsOwesNoAcknowledge) {
  ASSERT_TRUE(server.Execute(CopyMacro("0 9")));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);
  EXPECT_TRUE(FileExists(out / "Copy.txt")) << "an empty target is left";
}

TEST_F(DdeServerTest, PokeThenRequest) {
  EXPECT_FALSE(server.Request("OtherItem"));
  EXPECT_TRUE(server.Poke("quorlenitem", "line 1\r\nline 2"));
  EXPECT_EQ(server.Request("QUORLENITEM"), "line 1\r\nline 2");
  EXPECT_FALSE(server.Poke("OtherItem", "x"));
  ctx.state.Closing = true;
  EXPECT_FALSE(server.Poke("QuorlenItem", "late"));
  EXPECT_EQ(server.Request("QuorlenItem"), "line 1\r\nline 2");
}

}  // namespace
}  // namespace quorlen
