/*
 * Shows one compaction run: a list of the files being compacted and a growing action log, both
 * filled through the DefragView calls ClearLists, AddFile and AddAction.
 */
#include "mainwindow/ui/tdefragform.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QVBoxLayout>

namespace quorlen {

// These window flags give a title bar without the usual close and minimise buttons, so the menu's
// Hide is the way to put the window away.
TDefragForm::TDefragForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("DefragForm");
  setWindowTitle("Defragmenting the Quorlen files of the previous day");
  QAction* hide = menuBar()->addAction("Hide");
  hide->setObjectName("Hide1");
  connect(hide, &QAction::triggered, this, &QWidget::hide);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(new QLabel("Files being defragmented.  ", central));
  FileListBox1 = new QListWidget(central);
  FileListBox1->setObjectName("FileListBox1");
  layout->addWidget(FileListBox1);
  layout->addWidget(new QLabel("Action list.", central));
  Loglist1 = new QListWidget(central);
  Loglist1->setObjectName("Loglist1");
  layout->addWidget(Loglist1);
  setCentralWidget(central);
  resize(560, 360);
}

void TDefragForm::ClearLists() {
  FileListBox1->clear();
  Loglist1->clear();
}

void TDefragForm::AddFile(const std::string& fullName) {
  // Names arrive as bytes in the local 8-bit encoding and are decoded as such.
  FileListBox1->addItem(QString::fromLocal8Bit(fullName.c_str()));
}

void TDefragForm::AddAction(const std::string& line) {
  Loglist1->addItem(QString::fromLocal8Bit(line.c_str()));
  // The list of one run is bounded by the files of one day; keep the newest
  // line in view.
  Loglist1->scrollToBottom();
}

}  // namespace quorlen
