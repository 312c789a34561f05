/*
 * Non-modal progress window that reads its figures from the CopyQueue it references each time
 * UpdateStatus runs; the zip gauge is shown and fed through ShowZipGauge and SetZipProgress, and
 * "Abort Copying" goes to the CopyEngine.
 */
#include "copying/ui/tqlaskdlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "copying/copy_dialog_model.h"
#include "copying/copy_engine.h"

namespace quorlen {

TQLAskDlg::TQLAskDlg(const CopyQueue& queue, CopyEngine& engine, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      queue_(queue),
      engine_(engine) {
  setWindowTitle("Copy progress");
  setModal(false);
  auto* grid = new QGridLayout(this);
  TotalLabel = new QLabel(this);
  DoneLabel = new QLabel(this);
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  TotalLabel->setFont(mono);
  DoneLabel->setFont(mono);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  Label1 = new QLabel("Zip", this);
  Gauge1 = new QProgressBar(this);
  Gauge1->setRange(0, 100);
  OKBtn = new QPushButton("Abort Copying", this);
  // Where the output goes, while it goes there.
  TargetLabel = new QLabel(this);
  TargetLabel->setObjectName("TargetLabel");
  TargetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(TotalLabel, 0, 0, 1, 2);
  grid->addWidget(DoneLabel, 1, 0, 1, 2);
  grid->addWidget(ProgressBar1, 2, 0, 1, 2);
  grid->addWidget(TargetLabel, 3, 0, 1, 2);
  grid->addWidget(Label1, 4, 0);
  grid->addWidget(Gauge1, 4, 1);
  grid->addWidget(OKBtn, 5, 0, 1, 2);
  // The gauge stays hidden until ShowZipGauge(true).
  ShowZipGauge(false);
  connect(OKBtn, &QPushButton::clicked, this, &TQLAskDlg::OKBtnClick);
  // Fills the labels from the queue at once, before the first update.
  UpdateStatus();
}

void TQLAskDlg::UpdateStatus() {
  // ProgressTexts derives both texts and the bar's percent from the total and current report
  // counts.
  const CopyProgressTexts t = ProgressTexts(queue_.CopyTotalReports, queue_.CopyCurrentReport);
  TotalLabel->setText(QString::fromLatin1(t.TotalLabel.c_str()));
  DoneLabel->setText(QString::fromLatin1(t.DoneLabel.c_str()));
  ProgressBar1->setValue(t.ProgressBar1);
  TargetLabel->setText("Into: " + QString::fromLocal8Bit(queue_.CopyTargetName.c_str()));
  // repaint paints now instead of waiting for the event loop.
  repaint();
}

void TQLAskDlg::ShowZipGauge(bool shown) {
  Label1->setVisible(shown);
  Gauge1->setVisible(shown);
}

void TQLAskDlg::SetZipProgress(int percent) {
  Gauge1->setValue(percent);
  Gauge1->repaint();
}

void TQLAskDlg::OKBtnClick() {
  // The question is asked only when the engine says so; any answer but Yes leaves the copy
  // running.
  if (engine_.AbortNeedsQuestion() &&
      QMessageBox::warning(this, "Copying", "Copy not complete, abort anyway?",
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  engine_.AbortCopying();
}

}  // namespace quorlen
