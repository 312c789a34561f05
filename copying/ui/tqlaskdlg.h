#pragma once
// The progress dialog "Copy progress": the totals of the running copy or
// print to file, the archive gauge of a flat-file export, and "Abort
// Copying". Stays on top, without border icons.

#include <QDialog>

#include "core/copy_queue.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorlen {

class CopyEngine;

class TQLAskDlg : public QDialog, public CopyProgressDialog {
  Q_OBJECT
 public:
  TQLAskDlg(const CopyQueue& queue, CopyEngine& engine, QWidget* parent);

  void UpdateStatus() override;
  void ShowZipGauge(bool shown) override;
  void SetZipProgress(int percent) override;

  QLabel* TotalLabel = nullptr;
  QLabel* DoneLabel = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* TargetLabel = nullptr;  // "Into: " and the target's name
  QLabel* Label1 = nullptr;       // "Zip"
  QProgressBar* Gauge1 = nullptr;
  QPushButton* OKBtn = nullptr;

 private:
  void OKBtnClick();

  const CopyQueue& queue_;
  CopyEngine& engine_;
};

}  // namespace quorlen
