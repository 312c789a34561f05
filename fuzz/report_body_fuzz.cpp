// Reads report bodies out of damaged data files. Three kinds of input, chosen
// by the first byte:
// - 0 or 4 (mod 4): a raw data file, with the index record's Flags, DataPos and
//   LineCount taken from the next bytes;
// - odd: report lines (split at LF) written in one of the three body forms,
//   then damaged by (position, byte) pairs or cut short, then read back.
//   Undamaged bodies must read back line for line.
// - 2 (mod 4): a report cut by a crash anywhere, then a new report appended
//   as the store writer appends it (behind 0xAA filler where the cut one's
//   record still reaches): the cut report reads back whole when the cut
//   left all of it, else as a damaged record (a deflated one, at the least,
//   never with other than its own number of lines); the new one reads back
//   whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_code.h"
#include "core/report_body.h"

namespace {

using namespace quorlen;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckBounded(const ReportBody& body, const TDayIndexRecord& record) {
  Check(body.ok() == body.message.empty());
  if (BodyFormOf(record.Flags) != BodyForm::kDeflated) {
    Check(body.lines.size() + 1 <= std::size_t{record.LineCount} || body.lines.empty());
  }
}

void RawFile(std::string_view in) {
  if (in.size() < 6) return;
  TDayIndexRecord record;
  record.Flags = static_cast<std::uint8_t>(in[0]);
  // Small DataPos values reach the file's contents; keep the sign bit so
  // negative ones come too.
  record.DataPos = static_cast<std::int16_t>(static_cast<std::uint8_t>(in[1]) |
                                             (static_cast<std::uint8_t>(in[2]) << 8));
  if (record.DataPos > 0) record.DataPos %= 80;
  record.LineCount = static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[3]) |
                                                (static_cast<std::uint8_t>(in[4]) << 8));
  CheckBounded(DecodeReportBody(in.substr(5), record), record);
}

void EncodedThenDamaged(std::string_view in) {
  if (in.size() < 3) return;
  const auto form = static_cast<BodyForm>(static_cast<std::uint8_t>(in[0]) % 3);
  const auto flags = static_cast<std::uint8_t>(in[1]);
  const auto damage = static_cast<std::uint8_t>(in[2]);
  in.remove_prefix(3);

  // Lines up to a 0x00 byte; the bytes after it say where to damage.
  const std::size_t split = in.find('\0');
  const std::string_view text = in.substr(0, split);
  const std::string_view edits =
      split == std::string_view::npos ? std::string_view() : in.substr(split + 1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }

  EncodedBody body;
  if (!EncodeReportBody(lines, flags, form, body).ok()) return;
  // Some filler first, so DataPos is not always 0.
  const std::size_t lead = (damage & 0x80) ? 128 : 0;
  std::string file = std::string(lead, '\xAA') + body.bytes;
  TDayIndexRecord record;
  record.Flags = body.Flags;
  record.LineCount = body.LineCount;
  record.DataPos = static_cast<std::int32_t>(body.form == BodyForm::kDeflated ? lead : lead / 64);

  bool damaged = false;
  for (std::size_t i = 0; i + 1 < edits.size(); i += 2) {
    const std::size_t at = static_cast<std::uint8_t>(edits[i]) % file.size();
    damaged = damaged || file[at] != edits[i + 1];
    file[at] = edits[i + 1];
  }
  if (damage & 0x40) {
    file.resize(file.size() * (damage & 0x3F) / 64);
    damaged = true;
  }

  const ReportBody back = DecodeReportBody(file, record);
  CheckBounded(back, record);
  if (!damaged) {
    // Every stored line reads back byte for byte, whatever its characters:
    // the coded form is only taken for a report it can carry.
    Check(back.ok());
    const std::vector<std::string> expected = StoredLines(lines);
    Check(back.lines == expected);
    if (body.form == BodyForm::kCoded) {
      for (const std::string& line : expected) Check(LineCodeCarries(line));
    }
    // The coded copy's deflated parts of the same lines give them back too.
    std::string parts;
    AppendDeflatedParts(expected, parts);
    std::vector<std::string> from_parts;
    for (std::size_t at = 0; at < parts.size();) {
      Check(parts.size() - at >= kQzHeaderSize);
      TDayIndexRecord part;
      part.Flags = IndexFlags::kDeflated;
      part.DataPos = static_cast<std::int32_t>(at);
      const ReportBody read = DecodeReportBody(parts, part);
      Check(read.ok());
      from_parts.insert(from_parts.end(), read.lines.begin(), read.lines.end());
      at += kQzHeaderSize + static_cast<std::uint8_t>(parts[at + 2]) * std::size_t{256} +
            static_cast<std::uint8_t>(parts[at + 3]);
    }
    Check(from_parts == expected);
  }
}

std::vector<std::string> SplitAt(std::string_view text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == at) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

void CutThenAppended(std::string_view in) {
  if (in.size() < 4) return;
  // The pairs of forms whose cut report every reader can tell: a block form
  // followed by a block form, a deflated report by a deflated one.
  constexpr BodyForm kPairs[][2] = {{BodyForm::kCoded, BodyForm::kCoded},
                                    {BodyForm::kCoded, BodyForm::kPlain},
                                    {BodyForm::kPlain, BodyForm::kPlain},
                                    {BodyForm::kPlain, BodyForm::kCoded},
                                    {BodyForm::kDeflated, BodyForm::kDeflated}};
  const auto* pair = kPairs[static_cast<std::uint8_t>(in[0]) % 5];
  const auto flags = static_cast<std::uint8_t>(static_cast<std::uint8_t>(in[1]) & 0x01);
  const std::size_t cut_fraction =
      static_cast<std::uint8_t>(in[2]) | (static_cast<std::uint8_t>(in[3]) << 8);
  in.remove_prefix(4);
  const std::size_t split = in.find('\0');
  const std::vector<std::string> lines = SplitAt(in.substr(0, split), '\n');
  const std::vector<std::string> next_lines = split == std::string_view::npos
                                                  ? std::vector<std::string>{"NEXT"}
                                                  : SplitAt(in.substr(split + 1), '\n');
  EncodedBody cut, next;
  if (!EncodeReportBody(lines, flags, pair[0], cut).ok()) return;
  if (!EncodeReportBody(next_lines, flags, pair[1], next).ok()) return;
  // Where the report is whole: its ETX piece (ETX and CR in the plain form)
  // or its stream.
  MemorySource whole_source(cut.bytes);
  std::int64_t end = 0;
  Check(ReadBodyAt(whole_source, 0, cut.Flags, end).ok());
  const std::size_t whole_at = static_cast<std::size_t>(end) - (cut.form == BodyForm::kPlain);
  const std::size_t keep = cut_fraction % (cut.bytes.size() + 1);

  std::string file = cut.bytes.substr(0, keep);
  TDayIndexRecord cut_record;
  cut_record.Flags = cut.Flags;
  cut_record.LineCount = cut.LineCount;
  cut_record.DataPos = 0;
  const std::int64_t reach =
      cut.form == BodyForm::kDeflated ? std::int64_t{kQzHeaderSize} : std::int64_t{64};
  const std::int64_t start = BodyStart(static_cast<std::int64_t>(file.size()), reach, next.form);
  file.resize(static_cast<std::size_t>(start), kAlignFiller);
  file += next.bytes;
  TDayIndexRecord next_record;
  next_record.Flags = next.Flags;
  next_record.LineCount = next.LineCount;
  next_record.DataPos =
      static_cast<std::int32_t>(next.form == BodyForm::kDeflated ? start : start / 64);

  const ReportBody back = DecodeReportBody(file, cut_record);
  if (keep >= whole_at) {
    Check(back.ok());
    Check(back.lines == StoredLines(lines));
  } else if (cut.form == BodyForm::kDeflated) {
    // A stream has no check of its own: a cut one that the bytes after it
    // complete into a whole stream, of the right length and line count and
    // ending with a line end, cannot be told from a report.
    Check(DamagedRecord(back.error) || back.lines.size() + 2 == cut.LineCount);
  } else {
    Check(DamagedRecord(back.error));
  }
  const ReportBody after = DecodeReportBody(file, next_record);
  Check(after.ok());
  Check(after.lines == StoredLines(next_lines));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    EncodedThenDamaged(in);
  } else if (data[0] & 2) {
    CutThenAppended(in);
  } else {
    RawFile(in);
  }
  return 0;
}
