#pragma once
// The copy target (CopyQueue::CopyTargetFile) is one open file shared by
// every job that writes into a file: a copy from the copy dialog, a flat-file
// export, a copy ordered by another program and printing to a file. Only one
// of them may hold it; a job that starts while another holds it would close
// the running job's file and take over its bytes. So a job asks first:
//
//   running job        new job              answer
//   none               any                  runs
//   any                flat-file export     waits (it stays due and starts
//                                           once the target is free)
//   any                any other            refused, with a clear message
//
// The running job is never cut. Which job runs is read from the state that
// keeps it running (PrintToFile, CopyQueueActive with CopyQueue::CopyJob), so
// a job that ends, however it ends, frees the target.

#include <cstdint>
#include <string>

namespace quorlen {

struct CopyQueue;
struct PrintQueue;

enum class TargetJob : std::uint8_t {
  None,
  Copy,            // the copy dialog's "Copy a period to a file"
  FlatFileExport,  // "Do Now", the weekly export, Alt+F11
  OrderedCopy,     // a COPY order of another program
  PrintToFile,     // the copy dialog's "Print To File"
};

enum class TargetClaim : std::uint8_t { Runs, Waits, Refused };

TargetClaim ClaimTarget(TargetJob running, TargetJob incoming);

// The job that holds the target now.
TargetJob RunningTargetJob(const PrintQueue& p, const CopyQueue& q);

// "a copy", "the flat-file export", "a copy ordered by another program",
// "printing to a file"; "" for None.
const char* TargetJobText(TargetJob job);

// What a refused job is told: which job holds which file, e.g.
// "Printing to a file runs into /x/print.txt; try again when it has ended".
std::string TargetInUseText(const PrintQueue& p, const CopyQueue& q);

}  // namespace quorlen
