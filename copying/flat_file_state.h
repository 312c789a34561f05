#pragma once
// The program-wide state of the flat-file exports: one plain text file per
// named exchange for a period, in WorkDir + "FlatFiles/", each packed into a
// ZIP archive of the same name by the copy engine. An export is raised
// weekly by the 1-second timer or ordered with "Do Now".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace quorlen {

struct FlatFileState {
  // The weekly trigger has fired (or an ordered export runs) and must not
  // fire again yet.
  bool FlatFileWeekRaised = false;
  bool FlatFileWeeklyDue = false;          // the weekly export is due
  bool FlatFileDoNow = false;              // an export was ordered with "Do Now"
  std::uint8_t FlatFileDoNowExchange = 0;  // exchange of the ordered export, 0 = every named one
  bool FlatFileExportBusy = false;         // one exchange's copy is being started or runs
  std::int16_t FlatFileExchangeNo = 0;     // exchange reached by the running export
  std::string FlatFileName;                // target of the exchange being started
  DateTime FlatFileFrom, FlatFileTo;       // period of an ordered export
  bool FlatFileSettingsChanged = false;    // a spin edit of the dialog changed

  // When the weekly trigger raised FlatFileWeekRaised: the moment its flags
  // clear again (the start of the raising hour plus two hours), and the week
  // it exports, fixed when raised ("yyyymmdd").
  std::optional<DateTime> WeeklyClearAt;
  std::string WeeklyFirstDay, WeeklyLastDay;

  // Files the running export made so far, for the word that ends it.
  int ExportFilesMade = 0;
  int ExportExchangesTried = 0;
  // The due export was told to wait for the copy target (said once).
  bool ExportWaitTold = false;
};

}  // namespace quorlen
