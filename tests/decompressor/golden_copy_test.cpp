// The coded copy file the copy engine writes (tests/data/coded_copy.golden,
// kept byte for byte by the copying tests) decodes back to its reports.

#include <gtest/gtest.h>

#include <string>

#include "decompressor/decode_report_file.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

TEST(GoldenCodedCopy, DecodesToEveryReportLine) {
  const std::string data = QUORLEN_TEST_DATA_DIR;
  std::string copy, lines;
  ASSERT_EQ(ReadWholeFile(data + "coded_copy.golden", copy), 0);
  ASSERT_EQ(ReadWholeFile(data + "coded_copy.lines", lines), 0);
  for (std::size_t chunk : {0u, 1u, 61u}) {
    ReportFileDecoder decoder;
    MemoryInput input(copy, chunk);
    StringSink sink;
    ASSERT_TRUE(decoder.Decode(input, sink, true).ok());
    EXPECT_EQ(sink.text(), lines) << "read " << chunk << " bytes at a time";
  }
}

}  // namespace
}  // namespace quorlen
