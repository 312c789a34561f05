#pragma once
// Vorpak's one window: folder and file lists to pick stored data files or
// coded copies from, the work list, the destination folder, and the result
// list of the files written. Widgets and wiring only: the work list, the
// output names and the run are in decompressor/.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decompressor/decode_report_file.h"
#include "decompressor/output_name_mapper.h"
#include "decompressor/work_list.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace quorlen {

class TVorpak2 : public QWidget {
  Q_OBJECT
 public:
  // startFolder: where the folder lists open (the current folder when empty).
  explicit TVorpak2(const QString& startFolder = QString(), QWidget* parent = nullptr);
  ~TVorpak2() override;

  QComboBox* DriveBox = nullptr;
  QTreeView* DirList = nullptr;
  QListView* FileList = nullptr;
  QCheckBox* ControlChars = nullptr;
  QLabel* Label4 = nullptr;
  QListWidget* OutgoingList = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* RemoveBtn = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* DestDisLabel = nullptr;
  QListWidget* mmoInfo = nullptr;
  QPushButton* DestDir1 = nullptr;
  QPushButton* Button1 = nullptr;

  // How a message reaches the user (a critical message box unless replaced).
  std::function<void(const QString& text)> showError;
  // The folder chooser of "Dest Dir": returns the folder picked, or an empty
  // text when cancelled.
  std::function<QString(const QString& start)> chooseFolder;

  // The folder whose files the file list shows.
  QString currentFolder() const { return folder_; }
  void SetCurrentFolder(const QString& folder);
  const WorkList& workList() const { return workList_; }

  // The handlers of the window.
  void FileListDblClick(const QModelIndex& index);
  void AddBtnClick();
  void BitBtn1Click();
  void RemoveBtnClick();
  void OutgoingListDblClick();
  void OkBtnClick();
  void CancelBtnClick();
  void DestDir1Click();
  void Button1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OutgoingListKeyDown();
  void DriveChanged(int index);
  std::string FolderBytes() const;
  // The files of the file list's rows, as bytes.
  std::vector<std::string> FilesOf(const QList<QModelIndex>& indexes) const;
  std::vector<int> SelectedRows(const QListWidget* list) const;
  // Shows the work list and the OK state again.
  void ShowWorkList();

  QFileSystemModel* dirModel_ = nullptr;
  QFileSystemModel* fileModel_ = nullptr;
  QString folder_;
  // The listed folder was in view when the tree's rows began to move.
  bool folderInView_ = false;
  WorkList workList_;
  OutputNameMapper names_;
  std::unique_ptr<ReportFileDecoder> decoder_;
};

}  // namespace quorlen
