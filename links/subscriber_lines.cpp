#include "links/subscriber_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/day_index.h"
#include "core/folders.h"
#include "core/small_routines.h"
#include "platform/copy_data.h"
#include "platform/named_file.h"

namespace quorlen {

namespace {

std::string SpacesTrimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

bool Holds(std::string_view line, const char* mark) {
  return line.find(mark) != std::string_view::npos;
}

// yyyy mm dd hh nn nn ss: the minute is written twice.
std::string Stamp(const DateTime& t) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.minute % 100, t.second % 100);
  return buf;
}

}  // namespace

std::optional<SubscriberLineTarget> SubscriberLineTargetOf(std::string_view line,
                                                           std::string_view exchange) {
  const std::size_t bar = line.find('|');
  if (SpacesTrimmed(line.substr(0, bar)) != exchange) return std::nullopt;
  std::vector<std::string> runs;
  std::size_t start = 0;
  while (start <= line.size() && runs.size() < 6) {
    std::size_t end = line.find('|', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) runs.emplace_back(line.substr(start, std::min<std::size_t>(end - start, 255)));
    start = end + 1;
  }
  runs.resize(6);
  return SubscriberLineTarget{runs[3], {runs[1], runs[2], runs[4], runs[5]}};
}

std::string SafeFileNamePart(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    const bool unsafe = c < 0x20 || c == 0x7F ||
                        std::string_view("/\\:*?\"<>|").find(out[i]) != std::string_view::npos;
    if (unsafe || (i == 0 && c == '.')) out[i] = '_';
  }
  return out;
}

bool CommandValueSafe(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == ' ' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::string Columns(std::string_view line, std::size_t first, std::size_t last) {
  std::string out(last - first + 1, ' ');
  for (std::size_t i = first; i <= last && i <= line.size(); ++i) out[i - first] = line[i - 1];
  return out;
}

std::string SubscriberLineRequests::Folder() {
  std::string& dir = ctx_.settings.multiPort.CallOverFlowDir;
  CreateQuorlenPath(dir);  // a folder that cannot be made fails the copy
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> SubscriberLineRequests::SaveCopy(std::span<const std::string> lines,
                                                            const std::string& exchange,
                                                            const char* ext) {
  const std::string base = Folder() + SafeFileNamePart(exchange) + "_" + Stamp(ctx_.clock.Now());
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  // The bare stamp first, then letters A to Z; a name in use is never
  // opened, and the companion never finds a copy half written.
  NamedFile::Options options;
  options.onlyNewName = true;
  for (int letter = -1; letter < 26; ++letter) {
    const std::string path =
        base + (letter < 0 ? std::string() : std::string(1, static_cast<char>('A' + letter))) + ext;
    NamedFile file;
    int failed = file.Begin(path, options);
    if (failed == EEXIST) continue;
    if (failed != 0) {
      // A copy that could not be made still gets its request.
      return path;
    }
    ++ctx_.state.OpenFileCount;
    failed = file.Write(text);
    if (failed == 0) failed = file.Commit();
    file.Abandon();
    --ctx_.state.OpenFileCount;
    if (failed == EEXIST) continue;  // the name was taken meanwhile
    if (failed != 0) {
      // A cut-off copy would have the companion act on half a report: it
      // goes, and the request goes out as for a copy that was never made.
      ctx_.state.errorLog.Note("Subscriber line copy " + path +
                               " not written: " + std::strerror(failed) + "; removed");
    }
    return path;
  }
  ctx_.state.errorLog.Note("Subscriber line copy of " + SafeFileNamePart(exchange) +
                           ": every name up to letter Z is in use; no copy, no request");
  return std::nullopt;
}

void SubscriberLineRequests::Queue(const char* step, const std::string& exchange,
                                   const std::string& path,
                                   std::initializer_list<std::string> commands) {
  const std::string name = SafeFileNamePart(exchange);
  const std::optional<SubscriberLineTarget> target =
      FindSubscriberLineTarget(Cmd7703List_, exchange);
  if (!target || target->WindowTitle.empty()) {
    ctx_.state.errorLog.Note(std::string(step) + ": no program named for exchange " + name +
                             " in Cmd7703List.txt; request dropped");
    return;
  }
  if (exchange.find('|') != std::string::npos || path.find('|') != std::string::npos) {
    ctx_.state.errorLog.Note(std::string(step) + ": the name or copy path of exchange " + name +
                             " holds \"|\"; request dropped");
    return;
  }
  const SubscriberLineTarget& t = *target;
  const std::string prefix = exchange + "|" + path + "|" + t.Passed[0] + "|" + t.Passed[1] + "|" +
                             t.Passed[2] + "|" + t.Passed[3] + "|";
  for (const std::string& command : commands) {
    // Only 255 characters of the text are sent: a longer one would arrive
    // with its command cut off.
    if (prefix.size() + command.size() > kShortStringMax) {
      ctx_.state.errorLog.Note(std::string(step) + ": the request for exchange " + name +
                               " is longer than 255 characters; request dropped");
      return;
    }
  }
  for (const std::string& command : commands) {
    ctx_.lists.SendMsgQueue->push_back(t.WindowTitle + "|00002|" +
                                       std::to_string(kCommandRequestMessage) + "|" + prefix +
                                       command);
  }
}

namespace {

std::string ExchangeOf(const ReferenceTables& tables, const TDayIndexRecord& record) {
  if (record.Exchange == 0 || record.Exchange >= tables.ExchangeNames.size()) {
    return kUnknownExchangeName;
  }
  return tables.ExchangeNames[record.Exchange];
}

bool KnownExchange(const ReferenceTables& tables, const TDayIndexRecord& record) {
  return record.Exchange != 0 && record.Exchange < tables.ExchangeNames.size();
}

}  // namespace

void SubscriberLineRequests::ExtractCallOverFlow(const ReportInHand& report) {
  // An imported report is an old copy: its line may be in another state
  // today, and a command sent by it would act on the live exchange.
  if (report.origin.imported()) return;
  // Without its folder a copy would land in the current directory.
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) return;
  // The copy is saved (its folder made) for every report that gets here.
  const std::string exchange = ExchangeOf(ctx_.tables, report.record);
  const std::optional<std::string> path = SaveCopy(report.lines, exchange, ".flw");
  if (!path) return;
  std::optional<std::string> en;
  for (const std::string& line : report.lines) {
    if (Holds(line, kCallOverFlowMark)) en = SpacesTrimmed(Columns(line, 26, 39));
  }
  if (!en || !KnownExchange(ctx_.tables, report.record)) return;
  if (en->empty() || !CommandValueSafe(*en)) {
    ctx_.state.errorLog.Note("ExtractCallOverFlow: the equipment number of exchange " +
                             SafeFileNamePart(exchange) + " is not usable; no request");
    return;
  }
  Queue("ExtractCallOverFlow", exchange, *path, {"DISPLAY-CONN:EN=" + *en + ";"});
}

void SubscriberLineRequests::ExtractDisplayConn(const ReportInHand& report) {
  // Disabling a line because an old release report says so would cut a
  // subscriber off today.
  if (report.origin.imported()) return;
  bool clf = false;
  bool clb = false;
  std::optional<std::string> na;
  std::string nbr;
  for (const std::string& line : report.lines) {
    if (Holds(line, kClfFlagMark) && Columns(line, 32, 33) != "NO") clf = true;
    if (Holds(line, kClbFlagMark) && Columns(line, 32, 33) != "NO") clb = true;
    if (!na && Holds(line, kEnPhysMark)) {
      na = Columns(line, 32, 37);
      nbr = SpacesTrimmed(Columns(line, 50, 59));
    }
  }
  if (!(clf || clb) || !na || !KnownExchange(ctx_.tables, report.record)) return;
  // A blank NA names no line: as good as none.
  if (SpacesTrimmed(*na).empty() || nbr.empty()) return;
  const std::string exchange = ExchangeOf(ctx_.tables, report.record);
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) {
    ctx_.state.errorLog.Note("ExtractDisplayConn: CallOverFlowDir is not set; no copy, no request");
    return;
  }
  if (!CommandValueSafe(*na) || !CommandValueSafe(nbr)) {
    ctx_.state.errorLog.Note("ExtractDisplayConn: NA or NBR of exchange " +
                             SafeFileNamePart(exchange) + " is not usable; no request");
    return;
  }
  const std::optional<std::string> path = SaveCopy(report.lines, exchange, ".rls");
  if (!path) return;
  const std::string line = "NA=" + *na + ",NBR=" + nbr + ";";
  Queue("ExtractDisplayConn", exchange, *path,
        {"DISABLE:SBLTYPE=SLIF,WTC=0," + line, "INIT:SBLTYPE=SLIF," + line});
}

}  // namespace quorlen
