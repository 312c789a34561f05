#pragma once
// Vorpak's one window: folder and file lists to pick stored data files or
// coded copies from, the work list, the destination folder, and the result
// list of the files written. Widgets and wiring only: the work list, the
// output names and the run are in decompressor/. A run goes on in slices on
// the event loop: the window answers meanwhile, its bar shows how far the
// run has come, and Stop ends it between two files.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decompressor/decode_report_file.h"
#include "decompressor/output_name_mapper.h"
#include "decompressor/vorpak_run.h"
#include "decompressor/work_list.h"
#include "platform/clock.h"
#include "platform/qt/qt_poster.h"

class QCheckBox;
class QFileIconProvider;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QProgressBar;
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
  // How far the run has come ("<n> of <total> files"), and its stop.
  QProgressBar* RunProgress = nullptr;
  QPushButton* StopBtn = nullptr;

  // How a message reaches the user (a critical message box unless replaced).
  std::function<void(const QString& text)> showError;
  // The folder chooser of "Dest Dir": returns the folder picked, or an empty
  // text when cancelled.
  std::function<QString(const QString& start)> chooseFolder;

  // The folder whose files the file list shows.
  QString currentFolder() const { return folder_; }
  void SetCurrentFolder(const QString& folder);
  const WorkList& workList() const { return workList_; }
  bool running() const { return run_->running(); }

  // The handlers of the window.
  void FileListDblClick(const QModelIndex& index);
  void AddBtnClick();
  void BitBtn1Click();
  void RemoveBtnClick();
  void OutgoingListDblClick();
  void OkBtnClick();
  void StopBtnClick();
  void CancelBtnClick();
  void DestDir1Click();
  void Button1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A close during a run stops it first.
  void closeEvent(QCloseEvent* event) override;

 private:
  void OutgoingListKeyDown();
  void DriveChanged(int index);
  // The file list on a model of its own, reading the listed folder anew.
  void ListFilesAnew();
  // Whether the folder lists follow changes in the folders they show.
  void FollowFolders(bool on);
  std::string FolderBytes() const;
  // The files of the file list's rows, as bytes.
  std::vector<std::string> FilesOf(const QList<QModelIndex>& indexes) const;
  std::vector<int> SelectedRows(const QListWidget* list) const;
  // Shows the work list and the OK state again.
  void ShowWorkList();
  // The controls that change the work list, the destination or the option
  // are off during a run; Stop is on only then.
  void ShowRunning(bool running);
  // The result lines of the slice just run go into the list at once.
  void ShowNewResults();
  void RunEnded(const RunOutcome& outcome);

  std::unique_ptr<QFileIconProvider> icons_;
  QFileSystemModel* dirModel_ = nullptr;
  QFileSystemModel* fileModel_ = nullptr;
  QString folder_;
  // The listed folder was in view when the tree's rows began to move.
  bool folderInView_ = false;
  WorkList workList_;
  OutputNameMapper names_;
  std::unique_ptr<ReportFileDecoder> decoder_;
  SystemClock clock_;
  QtPoster poster_;
  std::unique_ptr<WorkListRun> run_;
  QStringList newResults_;  // lines of the slice under way
};

}  // namespace quorlen
