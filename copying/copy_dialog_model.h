#pragma once
// The copy dialog ("Copying") without its window. Its first page copies the
// stored reports of a period that pass the active filter into a file (plain
// or coded); its second page sends the print queue's output into a file
// instead of the printer. OK opens the target; the dialog's end (FormDestroy)
// walks the period into the copy queue and starts the copy engine, or starts
// the print to file. The flat-file export drives the same model without a
// window (ClickOkFromOutside).

#include <cstdint>
#include <string>

#include "copying/copy_host.h"
#include "copying/flat_file_state.h"

namespace quorlen {

struct ProgramContext;

// The edits and check boxes of TTabbedNotebookDlg.
struct CopyDialogFields {
  std::string CopyName1;  // page "Copy a period to a file"
  std::string BeginDate1, BeginTime1, EndDate1, EndTime1;
  bool Compressed1 = false;
  bool CutLongLines1 = false;
  std::string NumberOfChars1;
  bool CopyWith001 = false;
  std::string CopyName2;  // page "Print To File"
  bool CutLongLines2 = false;
  std::string NumberOfChars2;
};

// Which controls are enabled.
struct CopyDialogEnabling {
  bool CutLongLines1 = true;
  bool NumberOfChars1 = true;  // Label7 follows it
  bool NumberOfChars2 = true;  // Label8 follows it
};

// What the progress dialog ("Copy progress") shows.
struct CopyProgressTexts {
  std::string TotalLabel;  // " Total reports    = " and the total in 12 places
  std::string DoneLabel;   // " Current reports = " and the current one in 12 places
  int ProgressBar1 = 0;    // 0..100
};
CopyProgressTexts ProgressTexts(std::int32_t CopyTotalReports, std::int32_t CopyCurrentReport);

// An end time of 1 to 5 characters filled up with '9' to 6 ("14" is up to
// 14:59:59); an empty or 6-character time stays as it is.
std::string FillEndTime(const std::string& EndTime);

class CopyDialogModel {
 public:
  CopyDialogModel(ProgramContext& ctx, FlatFileState& flat, CopyHost& host);

  CopyDialogFields fields;
  std::uint16_t CopyDialogMode = 1;   // 1 copy page, 2 print-to-file page
  std::uint16_t TargetOpenError = 0;  // errno of the last opening of the target

  // Fills the fields from the copy state and the settings.
  void FormCreate();
  CopyDialogEnabling Enabling() const;

  // Page change: mode 1 (copy) or 2 (print to file); the chars-per-line
  // value and the cut box follow to the new page.
  void TabbedNotebook1Click(std::uint16_t mode);
  void CutLongLinesClick(bool on);
  void Compressed1Click(bool on);
  void CopyWith001Click(bool on);
  // Cancel, or Esc anywhere in the dialog.
  void Cancel();

  // OK: false keeps the dialog open: no target name, another job writes
  // into the copy target, the target is one of the program's own files in
  // the data folder (core/own_files.h), or it cannot be opened (all but the
  // first are shown, TargetProblem says why). Otherwise the target is
  // opened: an existing file is asked about (delete or append), except
  // during a flat-file export, which overwrites it. A file to be
  // overwritten is emptied only when the copy starts.
  bool OKBtnClick();
  // OK pressed by the program (the flat-file export): copy page, no question;
  // a target that cannot be opened is left to FormDestroy.
  void ClickOkFromOutside();
  std::string TargetProblem;  // why the last OK could not have its target

  // The dialog closed (the menu command's part after the modal run): on OK
  // the progress dialog shows and the settings take the boxes (only what
  // changed is written); on Cancel no setting changes. Then FormDestroy.
  void Closed(bool ok);
  // The dialog's end: queues the period and starts the copy (or the print to
  // file). A target that could not be opened starts nothing: "Diskette
  // Error!!", three beeps. A period without reports leaves no file made for
  // it. The viewer stays on the report it shows whatever happens.
  void FormDestroy();

 private:
  // Another job holds the copy target: shown and logged.
  bool TargetTaken(const std::string& name);

  bool emptyOnStart_ = false;
  bool outside_ = false;
  bool refused_ = false;  // the last OK found the target held by another job
  ProgramContext& ctx_;
  FlatFileState& flat_;
  CopyHost& host_;
};

}  // namespace quorlen
