/*
 * Turns the macros another program executes on the topic into changes of program state. Execute
 * splits a macro into ten words with MacroWords, upper-cases them after putting the COPY target
 * aside, and hands them to Identity or Copy. Identity records where the acknowledge goes and what
 * it says. Copy checks the order (claim of the target, numbers, period, target path) and only
 * after every check passes writes the copy queue, the tables and the printer settings and starts
 * the copy. SendAcknowledge later executes the recorded macro at the registered client; Poke and
 * Request set and read one shared text under the item name.
 */
#include "copying/dde_server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <tuple>

#include "core/copy_queue.h"
#include "core/own_files.h"
#include "core/program_context.h"
#include "core/small_routines.h"
#include "core/target_claim.h"
#include "platform/clock.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Each handler indexes w[0] to w[9] without a size check; it relies on MacroWords always returning
// exactly this many words.
constexpr std::size_t kMacroWords = 10;
// Upper bounds given to SmallNumber for words 7 and 8 of a COPY order; a larger number refuses the
// order.
constexpr std::uint16_t kMaxFilterNo = 61;
constexpr std::uint16_t kMaxExchangeNo = 64;
// The copy dialog's field of the width holds three digits.
constexpr std::uint16_t kMaxWidth = 999;

// The number a word of the order gives: digits alone, at most most; an
// empty word (not given) is 0. Nothing for any other word: a number is
// never cut to fit or read up to a letter.
std::optional<std::uint16_t> SmallNumber(const std::string& word, std::uint16_t most) {
  // Six or more characters are refused before the loop, so n stays at most 99999 and cannot
  // overflow; "000061" is refused even though its value is in range.
  if (word.size() > 5) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "64": 0*10+6 = 6, then 6*10+4 = 64.
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // With most = 64, "65" gives nothing; an empty word gives 0, which always passes.
  if (n > most) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Both sides are upper-cased copies, so "quorlenitem" matches kDdeItemName.
bool SameName(std::string_view a, std::string_view b) {
  return Upper(std::string(a)) == Upper(std::string(b));
}

}  // namespace

std::vector<std::string> MacroWords(std::string_view macro) {
  // Cutting at the first CR or LF happens before the 255 limit, so a second line never supplies
  // words.
  const std::size_t end = macro.find_first_of("\r\n");
  if (end != std::string_view::npos) macro = macro.substr(0, end);
  macro = macro.substr(0, 255);
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < kMacroWords) {
    // A whole run of blanks and commas is skipped at once, so "A,,B" gives two words; the text
    // never yields an empty word.
    i = macro.find_first_not_of(" ,", i);
    if (i == std::string_view::npos) break;
    // For the last word find_first_of returns npos, and min turns it into the end of the text.
    const std::size_t j = std::min(macro.find_first_of(" ,", i), macro.size());
    words.emplace_back(macro.substr(i, j - i));
    i = j;
  }
  // Pads with empty strings: "COPY /t" gives "COPY", "/t" and eight empty words.
  words.resize(kMacroWords);
  return words;
}

std::string CopyTargetRefusal(const std::string& target, const std::string& WorkDir) {
  if (target.empty()) return "no target named";
  if (target.front() != '/') return "not an absolute path";
  // A NUL would end the name the system is given before the name checked.
  if (std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return "holds a control character";
  }
  // Only a component that is exactly ".." refuses; a name such as "a..b" passes.
  for (const fs::path& part : fs::path(target)) {
    if (part == "..") return "the path holds \"..\"";
  }
  // A trailing slash is refused before the status lookup, even when nothing exists at that name.
  if (target.back() == '/') return "a folder";
  // The name itself, not what a link at it points to; the opening checks the
  // file again on its descriptor.
  std::error_code ec;
  // The error_code overload does not throw; a target that does not exist gets a status for which
  // exists is false and goes on to the later checks.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::exists(status) || fs::is_symlink(status)) {
    if (fs::is_symlink(status)) return "a symbolic link";
    if (fs::is_directory(status)) return "a folder";
    // Devices, pipes and sockets end here.
    if (!fs::is_regular_file(status)) return "not a regular file";
  }
  if (PathInDataFolder(target, WorkDir)) return "inside the data folder";
  // A second name elsewhere of a table or a setting.
  return OwnFileRefusal(target, WorkDir);
}

std::string CopyPeriodRefusal(const std::string& firstDay, const std::string& firstTime,
                              const std::string& lastDay, const std::string& lastTime) {
  const auto digits = [](const std::string& s, std::size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto number = [](const std::string& s, std::size_t pos, std::size_t len) {
    // Only reached after digits() has passed through the &&, so std::stoi always sees digits and
    // never throws.
    return std::stoi(s.substr(pos, len));
  };
  const auto day = [&](const std::string& s, const char* field) -> std::string {
    if (digits(s, 8) && IsValidDate(number(s, 0, 4), number(s, 4, 2), number(s, 6, 2))) return {};
    return std::string(field) + " \"" + s + "\" is not a day (yyyymmdd)";
  };
  // Hour 24 is the end of a day ("245959" takes the whole day).
  const auto time = [&](const std::string& s, const char* field) -> std::string {
    // Hours 24 are allowed with any minutes and seconds up to 59, so "240000" to "245959" pass.
    if (digits(s, 6) && number(s, 0, 2) <= 24 && number(s, 2, 2) <= 59 && number(s, 4, 2) <= 59) {
      return {};
    }
    return std::string(field) + " \"" + s + "\" is not a time (hhnnss)";
  };
  // All four messages are built first; the first one that is not empty, in field order, is
  // returned.
  for (std::string why : {day(firstDay, "first day"), time(firstTime, "first time"),
                          day(lastDay, "last day"), time(lastTime, "last time")}) {
    if (!why.empty()) return why;
  }
  // The fixed widths make string order the same as time order; on equal days, time "120000" sorts
  // before "235959". An equal start and end passes.
  if (lastDay + lastTime < firstDay + firstTime)
    return "the last day and time are before the first";
  return {};
}

DdeServer::DdeServer(ProgramContext& ctx, DdeState& state, DdeClient& client)
    : ctx_(ctx), state_(state), client_(client) {}

// done stays false for any first word other than IDENTITY or COPY.
bool DdeServer::Execute(const std::string& macro) {
  bool done = false;
  Guarded(ctx_.state, "QuorlenTopicExecuteMacro", [&] {
    std::vector<std::string> w = MacroWords(macro);
    // Taken before upper-casing so that the file name keeps its case; every other word is compared
    // in upper case, for example "true" for the coded word.
    const std::string target = w[1];
    for (std::string& word : w) word = Upper(word);
    if (w[0] == "IDENTITY") {
      done = Identity(w);
    } else if (w[0] == "COPY") {
      done = Copy(w, target);
    }
  });
  // Cleared after every macro, so the flag marks only the span in which Copy starts the copy.
  state_.DdeCopyStarting = false;
  return done;
}

bool DdeServer::Identity(const std::vector<std::string>& w) {
  // Each IDENTITY overwrites the earlier registration; the service, topic and item arrive
  // upper-cased.
  state_.DdeAckService = w[1];
  state_.DdeAckTopic = w[2];
  state_.DdeAckItem = w[3];
  std::string ack = w[4];
  if (!w[5].empty()) ack += " " + w[5];
  // Words 7 to 10 are appended with commas. Empty words only trail, so skipping them just stops
  // after the last word given; for words 5 to 7 of "A", "B", "C" the result is "A B,C".
  for (std::size_t i = 6; i < w.size(); ++i) {
    if (!w[i].empty()) ack += "," + w[i];
  }
  state_.XEdit = ack;
  return true;
}

bool DdeServer::Copy(const std::vector<std::string>& w, const std::string& target) {
  SharedState& st = ctx_.state;
  CopyQueue& q = ctx_.copyQueue;
  // Returns false, so each check can end Copy with return refuse(...); the log names the target in
  // its original case.
  const auto refuse = [&](const std::string& why) {
    st.errorLog.Note("copy order to " + target + " refused: " + why);
    return false;
  };
  // The job that holds the copy target is never cut.
  if (ClaimTarget(RunningTargetJob(ctx_.printQueue, ctx_.copyQueue), TargetJob::OrderedCopy) !=
      TargetClaim::Runs) {
    return refuse(TargetInUseText(ctx_.printQueue, ctx_.copyQueue));
  }
  std::uint16_t filterNo = 0, exchange = 0, width = 0;
  // Words 7, 8 and 10 (indices 6, 7, 9); an absent width word gives 0.
  for (const auto& [word, field, most, value] :
       {std::tuple{&w[6], "filter", kMaxFilterNo, &filterNo},
        std::tuple{&w[7], "exchange", kMaxExchangeNo, &exchange},
        std::tuple{&w[9], "width", kMaxWidth, &width}}) {
    const std::optional<std::uint16_t> n = SmallNumber(*word, most);
    if (!n) {
      return refuse(std::string(field) + " \"" + *word + "\" is not a number from 0 to " +
                    std::to_string(most));
    }
    *value = *n;
  }
  const std::string &firstDay = w[2], &firstTime = w[3], &lastDay = w[4], &lastTime = w[5];
  if (const std::string why = CopyPeriodRefusal(firstDay, firstTime, lastDay, lastTime);
      !why.empty()) {
    return refuse(why);
  }
  if (const std::string why = CopyTargetRefusal(target, st.WorkDir); !why.empty()) {
    return refuse("target " + why);
  }
  // From here the order is accepted; Execute clears this flag again when Copy returns.
  state_.DdeCopyStarting = true;
  q.CopyTargetName = target.substr(0, 255);
  q.CopyFromDay = firstDay;
  q.CopyFromTime = firstTime;
  q.CopyToDay = lastDay;
  q.CopyToTime = lastTime;
  // Both values are bounded by 61 and 64, so the narrowing casts keep them.
  SelectFilter(ctx_.tables, static_cast<std::uint8_t>(filterNo));
  ctx_.tables.ExchangeFilter = static_cast<std::uint8_t>(exchange);
  q.CopyCompressed = w[8] == "TRUE";
  // Widths 0 to 39 become 80: an absent width (0) gives 80, 30 gives 80 and 120 stays 120. The
  // maximum of 999 fits in int16.
  ctx_.settings.printer.CharsPerLine = static_cast<std::int16_t>(width < 40 ? 80 : width);
  // Cutting follows whether word 10 was given, not its value: "0" cuts at 80.
  ctx_.settings.printer.CutLongLines = !w[9].empty();
  // stopSearch may be empty when no viewer has set it.
  if (stopSearch) stopSearch();
  // Set before the start is called; a refusal for a busy target takes it back.
  q.DdeCopyRequested = 1;
  switch (StartCopyToFileFromDDE(ctx_)) {
    case DdeCopyStart::Started:
    // A valid order with no reports in the period still answers true.
    case DdeCopyStart::NothingToCopy:
      return true;
    case DdeCopyStart::TargetInUse:
      q.DdeCopyRequested = 0;
      return refuse(TargetInUseText(ctx_.printQueue, ctx_.copyQueue));
    case DdeCopyStart::TargetFailed:
      return false;  // StartCopyToFileFromDDE noted why
  }
  return false;
}

bool DdeServer::Poke(const std::string& item, const std::string& data) {
  if (!SameName(item, kDdeItemName) || ctx_.state.Closing) return false;
  Guarded(ctx_.state, "QuorlenItemPokeData", [&] {
    state_.PokeGuard = true;
    state_.Edit1 = data;
  });
  state_.PokeGuard = false;
  return true;
}

std::optional<std::string> DdeServer::Request(const std::string& item) {
  if (!SameName(item, kDdeItemName)) return std::nullopt;
  return state_.Edit1;
}

void DdeServer::SendAcknowledge(bool aborted) {
  Guarded(ctx_.state, "SendAcknowledge", [&] {
    // Cleared even when no client is registered.
    ctx_.copyQueue.DdeCopyRequested = 0;
    // An abort replaces the registered acknowledge text for this registration.
    if (aborted) state_.XEdit = kCopyAbortedMacro;
    // Both names are empty when no IDENTITY came or the last acknowledge was delivered.
    if (state_.DdeAckService.empty() && state_.DdeAckTopic.empty()) return;  // nobody to tell
    if (!client_.Execute(state_.DdeAckService, state_.DdeAckTopic, state_.XEdit)) {
      ctx_.state.errorLog.Note("copy acknowledge not delivered to " + state_.DdeAckService + " " +
                               state_.DdeAckTopic);
      return;
    }
    // Cleared only after delivery, so a later SendAcknowledge retries an unreachable client; XEdit
    // keeps its text.
    state_.DdeAckService.clear();
    state_.DdeAckTopic.clear();
    state_.DdeAckItem.clear();
  });
}

}  // namespace quorlen
