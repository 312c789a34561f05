/*
 * Folder picker: a directory-only tree keeps SelDirEdit in step with its current item, OK accepts
 * only text that names an existing folder and then writes it to the opener's SelDirPath, and
 * "Create Dir" makes the typed folder after asking.
 */
#include "copying/ui/tseldirform.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include "platform/file_modes.h"

namespace quorlen {
namespace {

// Empty text is no folder; the error_code overload turns a missing or unreadable path into false
// instead of an exception.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

TSelDirForm::TSelDirForm(std::string& SelDirPath, QWidget* parent)
    : QDialog(parent), selDirPath_(SelDirPath) {
  setWindowTitle("Select Directory");
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox("Directory ", this);
  auto* groupLayout = new QVBoxLayout(group);
  SelDirEdit = new QLineEdit(group);
  groupLayout->addWidget(SelDirEdit);
  column->addWidget(group);
  model_ = new QFileSystemModel(this);
  // Folders only, without the "." and ".." entries.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath("/");
  DirectoryListBox = new QTreeView(this);
  DirectoryListBox->setModel(model_);
  // Column 0 is the name; the others are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) DirectoryListBox->hideColumn(c);
  DirectoryListBox->setHeaderHidden(true);
  DirectoryListBox->setMinimumSize(360, 280);
  column->addWidget(DirectoryListBox);
  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton("Create Dir", this);
  OkBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  OkBtn->setDefault(true);
  buttons->addWidget(BitBtn1);
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  column->addLayout(buttons);

  // Moving the current item and double-clicking both copy the item's path into the edit.
  connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TSelDirForm::DirectoryListBoxChange);
  connect(DirectoryListBox, &QTreeView::doubleClicked, this, &TSelDirForm::DirectoryListBoxChange);
  connect(OkBtn, &QPushButton::clicked, this, &TSelDirForm::OkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn1, &QPushButton::clicked, this, &TSelDirForm::BitBtn1Click);

  // Starts at the last accepted folder if it still exists, else at the working directory.
  const QString start =
      IsFolder(selDirPath_) ? QString::fromLocal8Bit(selDirPath_.c_str()) : QDir::currentPath();
  MoveTreeTo(start);
}

std::string TSelDirForm::Folder() const {
  return SelDirEdit->text().toLocal8Bit().toStdString();
}

void TSelDirForm::MoveTreeTo(const QString& folder) {
  const QModelIndex index = model_->index(folder);
  DirectoryListBox->setCurrentIndex(index);
  DirectoryListBox->scrollTo(index);
  // Set after the current-index change, so the edit ends with the folder as given rather than the
  // model's form of it.
  SelDirEdit->setText(folder);
}

void TSelDirForm::DirectoryListBoxChange() {
  const QModelIndex index = DirectoryListBox->currentIndex();
  if (index.isValid()) SelDirEdit->setText(model_->filePath(index));
}

void TSelDirForm::OkBtnClick() {
  if (IsFolder(Folder())) {
    // Only a valid folder is stored; Cancel leaves selDirPath_ as it was.
    selDirPath_ = Folder();
    accept();
    return;
  }
  QMessageBox::critical(this, windowTitle(), "Invalid directory.");
  SelDirEdit->setFocus();
}

void TSelDirForm::BitBtn1Click() {
  const std::string folder = Folder();
  // Asks only for non-empty text that is not yet a folder; for an existing folder the button just
  // returns focus to the edit.
  if (!folder.empty() && !IsFolder(folder) &&
      QMessageBox::question(this, windowTitle(), "Create Directory " + SelDirEdit->text(),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    MakeFolder(folder);  // one level; a failure leaves all as it was
    // The tree moves only if the folder exists afterwards.
    if (IsFolder(folder)) MoveTreeTo(SelDirEdit->text());
  }
  SelDirEdit->setFocus();
}

}  // namespace quorlen
