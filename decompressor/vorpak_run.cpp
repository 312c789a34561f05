#include "decompressor/vorpak_run.h"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace quorlen {
namespace {

using FileId = std::pair<dev_t, ino_t>;

class OkAfterRun {
 public:
  explicit OkAfterRun(WorkList& list) : list_(list) { list_.SetOkEnabled(false); }
  ~OkAfterRun() { list_.SetOkEnabled(true); }
  OkAfterRun(const OkAfterRun&) = delete;
  OkAfterRun& operator=(const OkAfterRun&) = delete;

 private:
  WorkList& list_;
};

}  // namespace

RunOutcome RunWorkList(WorkList& list, const OutputNameMapper& names, bool controlChars,
                       ReportFileDecoder& decoder, const RunHooks& hooks) {
  OkAfterRun ok(list);
  RunOutcome outcome;
  if (list.empty()) {
    outcome.end = RunOutcome::End::kNothingToDo;
    outcome.error = kNothingToDo;
    return outcome;
  }

  // No output may replace a file of the work list, whatever its name.
  std::set<FileId> inputs;
  for (const std::string& item : list.items()) {
    struct stat st {};
    if (::stat(item.c_str(), &st) == 0) inputs.emplace(st.st_dev, st.st_ino);
  }
  auto line = [&](const std::string& text) {
    if (hooks.resultLine) hooks.resultLine(text);
  };

  for (const std::string& item : list.items()) {
    const MappedOutput mapped = names.Map(item);
    if (mapped.kind == MappedOutput::Kind::kNotDecoded) continue;
    struct stat st {};
    if (mapped.kind == MappedOutput::Kind::kOntoItself ||
        (::stat(mapped.output.c_str(), &st) == 0 && inputs.contains({st.st_dev, st.st_ino}))) {
      line(item + " skipped");
      continue;
    }
    if (hooks.beforeFile) hooks.beforeFile();
    const DecodeResult result = decoder.DecodeReportFile(item, mapped.output, controlChars);
    line(result.ok() ? mapped.output : result.message);
    for (const std::string& note : result.notes) line(item + ": " + note);
    if (hooks.afterFile) hooks.afterFile();
  }
  list.Clear();
  return outcome;
}

}  // namespace quorlen
