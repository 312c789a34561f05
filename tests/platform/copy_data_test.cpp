/*
 * Tests the byte layout of the local copy-data messages and how they travel over a stream. A
 * payload is a 260-byte block: a length byte, the text cut to 255 bytes and zero-padded up to byte
 * 255, then a four-byte little-endian code; Decode refuses blocks of any other size. Frames put an
 * eight-byte header before each block, and CopyDataFrameReader rebuilds them from any split of the
 * stream and stops for good after an oversized length. The endpoint tests check socket names and
 * paths, which keep a hash when shortened, and the lookup of a peer's user id.
 */
#include "platform/copy_data.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace quorlen {
namespace {

TEST(CopyDataPayload, IsTheByteExactBlockOf260Bytes) {
  const auto block = CopyDataPayload{"DISPLAY-CONN:EN=1-2-3;", 0x01020304}.Encode();
  ASSERT_EQ(block.size(), 260u);
  // The text "DISPLAY-CONN:EN=1-2-3;" is 22 bytes, so bytes 1 to 22 hold it and zeros follow from
  // 23.
  EXPECT_EQ(block[0], 22);
  EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 23), "DISPLAY-CONN:EN=1-2-3;");
  for (std::size_t i = 23; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(block[256], 0x04);  // the code, little-endian
  EXPECT_EQ(block[257], 0x03);
  EXPECT_EQ(block[258], 0x02);
  EXPECT_EQ(block[259], 0x01);
}

TEST(CopyDataPayload, LongTextsAreCutAndEveryByteSurvives) {
  std::string text;
  // 300 bytes covering every byte value from 0 to 255, so the round trip shows that none is
  // dropped or changed.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i));
  const std::string block = CopyDataPayload{text, 200}.EncodeAsString();
  EXPECT_EQ(static_cast<unsigned char>(block[0]), 255);
  auto back = CopyDataPayload::Decode(block);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text, text.substr(0, 255));
  EXPECT_EQ(back->Code, 200u);
  // One byte short of 260 is not a block.
  EXPECT_FALSE(CopyDataPayload::Decode(block.substr(0, 259)));
}

TEST(CopyDataFrames, SplitAcrossReadsAndBackToBack) {
  // Three frames in one stream, the middle one empty, to check the frame boundaries.
  const std::string block = CopyDataPayload{"x", kModemTakenCode}.EncodeAsString();
  const std::string stream = EncodeCopyDataFrame(kModemSharingMessage, block) +
                             EncodeCopyDataFrame(kCommandRequestMessage, "") +
                             EncodeCopyDataFrame(kDialUpMessage, "abc");
  EXPECT_EQ(stream.substr(0, 8), std::string("\xe1\x10\0\0\x04\x01\0\0", 8));  // 4321, 260
  CopyDataFrameReader reader;
  std::vector<CopyDataMessage> got;
  for (char c : stream) {  // one byte at a time: the worst a socket can do
    reader.Feed(std::string_view(&c, 1));
    CopyDataMessage m;
    while (reader.Next(m)) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Message, kModemSharingMessage);
  EXPECT_EQ(got[0].Data, block);
  EXPECT_EQ(got[1].Message, kCommandRequestMessage);
  EXPECT_EQ(got[1].Data, "");
  EXPECT_EQ(got[2].Data, "abc");
  EXPECT_FALSE(reader.failed());
}

TEST(CopyDataFrames, AnOversizedFrameEndsTheStream) {
  CopyDataFrameReader reader;
  // The reader fails on the header alone, before any body bytes arrive.
  reader.Feed(std::string("\xe1\x10\0\0\x01\0\x01\0", 8));  // 65537 bytes announced
  CopyDataMessage m;
  EXPECT_FALSE(reader.Next(m));
  EXPECT_TRUE(reader.failed());
  // After a failure the reader takes no more frames, even valid ones.
  reader.Feed(EncodeCopyDataFrame(1, "late"));
  EXPECT_FALSE(reader.Next(m));
}

TEST(LocalEndpoints, NamesAreSafeShortAndDistinct) {
  const std::string a = LocalEndpointName("Quorlen Plant/../A");
  const std::string b = LocalEndpointName("Quorlen Plant/../B");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find('/'), std::string::npos);
  EXPECT_EQ(LocalEndpointName("NVXCom"), LocalEndpointName("NVXCom"));
  // A 255-character name still yields a name of at most 64 characters.
  EXPECT_LE(LocalEndpointName(std::string(255, 'x')).size(), 64u);
  EXPECT_NE(InstanceEndpointName("/data/a"), InstanceEndpointName("/data/b"));
}

// A socket path holds 107 bytes: a name that would pass them keeps its kind
// and hash, so a deep runtime folder still has every endpoint.
TEST(LocalEndpoints, APathTooLongForASocketDropsTheReadablePart) {
  // The hash is the part from the last '-' on, which a shortened path keeps.
  const std::string name = LocalEndpointName("DDE quorlen quorlentopic");
  const std::string hash = name.substr(name.rfind('-'));
  // Sized so that deep, "/" and name come to exactly kLocalSocketPathMax bytes; one more 'd' makes
  // the full path too long.
  const std::string deep = "/" + std::string(kLocalSocketPathMax - name.size() - 2, 'd');
  struct Case {
    std::string folder, name, path;
  } cases[] = {
      {"/run/user/0", name, "/run/user/0/" + name},
      {deep, name, deep + "/" + name},  // 107 bytes exactly
      {deep + "d", name, deep + "d/qw" + hash},
      {deep + "d", "qi-0123456789abcdef", deep + "d/qi-0123456789abcdef"},
      {deep + "d", "plain", deep + "d/plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalEndpointPathIn(c.folder, c.name), c.path) << c.folder.size();
  }
  EXPECT_EQ(LocalEndpointPathIn(deep, name).size(), kLocalSocketPathMax);
}

TEST(LocalEndpoints, ThePeersUserIsKnown) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Preset to a value other than the result, so the test sees LocalPeerUid write it.
  std::uint32_t uid = 12345;
  EXPECT_TRUE(LocalPeerUid(fds[0], uid));
  // Both ends belong to this process, so the peer is its own user.
  EXPECT_EQ(uid, OwnUid());
  ::close(fds[0]);
  ::close(fds[1]);
  // An invalid descriptor gives false.
  EXPECT_FALSE(LocalPeerUid(-1, uid));
}

}  // namespace
}  // namespace quorlen
