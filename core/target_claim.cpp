#include "core/target_claim.h"

#include <cctype>

#include "core/copy_queue.h"
#include "core/print_queue.h"

namespace quorlen {

TargetClaim ClaimTarget(TargetJob running, TargetJob incoming) {
  if (running == TargetJob::None || incoming == TargetJob::None) return TargetClaim::Runs;
  // An export has nobody waiting for an answer: it starts when it can.
  if (incoming == TargetJob::FlatFileExport) return TargetClaim::Waits;
  return TargetClaim::Refused;
}

TargetJob RunningTargetJob(const PrintQueue& p, const CopyQueue& q) {
  if (p.PrintToFile) return TargetJob::PrintToFile;
  if (!q.CopyQueueActive) return TargetJob::None;
  // A copy started before anything recorded its kind is still a copy.
  return q.CopyJob == TargetJob::None ? TargetJob::Copy : q.CopyJob;
}

const char* TargetJobText(TargetJob job) {
  switch (job) {
    case TargetJob::None:
      return "";
    case TargetJob::Copy:
      return "a copy";
    case TargetJob::FlatFileExport:
      return "the flat-file export";
    case TargetJob::OrderedCopy:
      return "a copy ordered by another program";
    case TargetJob::PrintToFile:
      return "printing to a file";
  }
  return "";
}

std::string TargetInUseText(const PrintQueue& p, const CopyQueue& q) {
  std::string who = TargetJobText(RunningTargetJob(p, q));
  if (who.empty()) return {};
  who[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(who[0])));
  return who + " runs into " + q.CopyTargetName + "; try again when it has ended";
}

}  // namespace quorlen
