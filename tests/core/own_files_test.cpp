/*
 * Checks which paths the program refuses to write for the user: files of the day report store, the
 * call-out store and the behaviour records, and the program's own files at the top of the data
 * folder. These are refused under any letter case, through .. steps, through symbolic links and
 * through a second hard link. It also checks PathInDataFolder, which gives a path relative to the
 * data folder or nullopt outside it, and DataFolderAround, which finds the data folder from a file
 * inside it. OwnFileRefusal returns its reason as text, which is empty where writing is allowed.
 */
#include "core/own_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "analysis/monitor_definitions.h"
#include "callout/callout_schedule.h"
#include "core/compaction.h"
#include "core/copy_queue.h"
#include "core/day_index_writer.h"
#include "core/error_log.h"
#include "core/mnemonic.h"
#include "core/print_queue.h"
#include "core/reference_tables.h"
#include "core/rrn_table.h"
#include "core/serial_ports.h"
#include "core/settings.h"
#include "core/sweep_clock.h"
#include "core/unfiled_reports.h"
#include "links/access_list.h"
#include "links/link_record.h"
#include "mainport/report_import.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// A data folder with a day of the store (in a multi-link exchange folder
// too), its statistics, the call-out and behaviour records and the files at
// its top; what may and may not take a file written for the user, under any
// spelling or way in.
TEST(OwnFiles, TheStoreTablesAndSettingsAreRefusedAndTheUsersFilesAreNot) {
  // Each listed file is created holding "kept", so most refusals are checked against files that
  // exist; the day 18 path is the exception.
  testing::TempDir dir;
  const std::string data = dir / "data/";
  for (const char* name :
       {"M202612/Day17/20261217.00", "M202612/Day17/20261217.IDX", "M202612/Day17/20261217.idm",
        "M202612/Day17/OSLO-01/20261217.07", "M202612/Day17/20261217.H05", "M202612/20261201.T64",
        "M202612/Day17/20261217.00t", "M202612/Day17/notes.txt", "CallOut/20261217.Alm",
        "BHI/Kpi_20261217.TXT", "BHI/20261217.TXT", "BHI/Overview.TXT", "quorlen.exc",
        "Quorlenc.INI", "QLPrtQue.IDX", "Errorlog.txt", "mine.txt",
        "FlatFiles/OSLO_20261210_20261216.txt"}) {
    dir.WriteFile(std::string("data/") + name, "kept");
  }
  fs::create_directories(dir / "out");
  // Two symbolic links lead into the data folder and its day folder, and two hard links give
  // second names to Quorlen.Exc and to a day data file, so a refusal must follow the real file and
  // not its spelling.
  fs::create_symlink(data, dir / "out/to-data");
  fs::create_symlink(data + "M202612/Day17", dir / "out/to-day");
  ASSERT_EQ(::link((data + "quorlen.exc").c_str(), (dir / "out/exc-link").c_str()), 0);
  ASSERT_EQ(::link((data + "M202612/Day17/20261217.00").c_str(), (dir / "out/day-link").c_str()),
            0);
  dir.WriteFile("out/copy.txt", "the user's");

  // A day folder not yet made is still refused as store. Decoded .00t files, notes, flat files,
  // the overview and files outside this data folder may be written. A hard link to Quorlen.Exc is
  // refused, but one to a day data file is not.
  const struct {
    std::string path;
    const char* why;  // "" where it may be written
  } cases[] = {
      {data + "M202612/Day17/20261217.00", "a file of the report store"},
      {data + "M202612/Day17/20261217.IDX", "a file of the report store"},
      {data + "M202612/Day17/20261217.IDM", "a file of the report store"},
      {data + "M202612/Day17/OSLO-01/20261217.07", "a file of the report store"},
      {data + "M202612/Day17/20261217.H05", "a file of the report store"},
      {data + "M202612/20261201.T64", "a file of the report store"},
      {data + "M202612/Day18/20261218.03", "a file of the report store"},  // not there yet
      {data + "m202612/Day17/../Day17/20261217.00", "a file of the report store"},
      {dir / "out/to-data/M202612/Day17/20261217.00", "a file of the report store"},
      {dir / "out/to-day/20261217.IDX", "a file of the report store"},
      {data + "CallOut/20261217.Alm", "a file of the call-out store"},
      {data + "BHI/Kpi_20261217.TXT", "a file of the behaviour records"},
      {data + "BHI/20261217.TXT", "a file of the behaviour records"},
      {data + "Quorlen.Exc", "the program's own file Quorlen.Exc"},
      {data + "QUORLENC.ini", "the program's own file Quorlenc.INI"},
      {data + "QLPrtQue.IDX", "the program's own file QLPrtQue.IDX"},
      {data + "Errorlog.txt", "the program's own file Errorlog.txt"},
      {dir / "out/to-data/Quorlen.Rrn", "the program's own file Quorlen.Rrn"},
      {dir / "out/exc-link", "a second name of the program's own file Quorlen.Exc"},
      {data + "mine.txt", ""},
      {data + "new.txt", ""},
      {data + "FlatFiles/OSLO_20261210_20261216.txt", ""},
      {data + "BHI/Overview.TXT", ""},
      {data + "M202612/Day17/20261217.00t", ""},  // a decoded file beside its data file
      {data + "M202612/Day17/notes.txt", ""},
      {data + "Quorlen.Exc.txt", ""},
      {dir / "out/copy.txt", ""},
      {dir / "out/day-link", ""},               // replaced, never written through
      {dir / "M202612/Day17/20261217.00", ""},  // not this data folder's store
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnFileRefusal(c.path, data), c.why) << c.path;
  }
  // With an empty data folder, nothing is refused.
  EXPECT_EQ(OwnFileRefusal(data + "Quorlen.Exc", ""), "");

  // Through the link, the path is given relative to the real data folder; the folder itself gives
  // an empty path, and a file outside it gives nullopt.
  EXPECT_EQ(PathInDataFolder(dir / "out/to-data/M202612/x", data), "M202612/x");
  EXPECT_EQ(PathInDataFolder(dir / "out/to-data", data), "");
  EXPECT_EQ(PathInDataFolder(dir / "out/copy.txt", data), std::nullopt);
  // The gone folder is never created, so the relative path must also be found for paths that do
  // not exist.
  EXPECT_EQ(PathInDataFolder(dir / "gone/Quorlen.Exc", dir / "gone/"), "Quorlen.Exc");
  EXPECT_EQ(PathInDataFolder(dir / "elsewhere/Quorlen.Exc", dir / "gone/"), std::nullopt);

  // Where a program that is not told the data folder finds it.
  const std::string resolved = fs::canonical(data).string() + "/";
  // A decoded file in an exchange subfolder, one reached through the day link and one at the top
  // all lead to the same folder; a file outside gives empty text.
  EXPECT_EQ(DataFolderAround(data + "M202612/Day17/OSLO-01/20261217.07t"), resolved);
  EXPECT_EQ(DataFolderAround(dir / "out/to-day/20261217.03t"), resolved);
  EXPECT_EQ(DataFolderAround(data + "Errorlog.txt"), resolved);
  EXPECT_EQ(DataFolderAround(dir / "out/copy.txt"), "");
}

// Every file the program keeps at the top of its data folder is one of its
// own, whichever part of the program names it.
TEST(OwnFiles, EveryFileNamedAtTheTopIsOwn) {
  // Each of these 22 names, taken from many parts of the program, must give a reason.
  for (const char* name : {kSettingsFileName,
                           kPhoneBookFileName,
                           kExchangeFileName,
                           kFilterFileName,
                           kRrnFileName,
                           kSoundFileName,
                           kMnemFileName,
                           kPrintQueueFileName,
                           kCopyQueueFileName,
                           kSweepTimeFileName,
                           kOrderJournalFileName,
                           kOrderTailsFileName,
                           kUnfiledReportsFileName,
                           kErrorLogFileName,
                           kDefragLogFileName,
                           kSerialPortsFileName,
                           kAccessFileName,
                           kScheduleFileName,
                           kTriggerFileName,
                           kMonitorDefinitionsFile,
                           kImportFileName,
                           kResendFileName}) {
    EXPECT_NE(OwnFileNameRefusal(name), "") << name;
  }
}

}  // namespace
}  // namespace quorlen
