#pragma once
// "Select Directory": a folder tree, the chosen folder as text, and "Create
// Dir". The opener reads SelDirEdit after OK. The folder last accepted is
// kept in SelDirPath (owned by the opener, for the whole run) and the tree
// opens there. Paths keep their case.

#include <QDialog>
#include <string>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace quorlen {

class TSelDirForm : public QDialog {
  Q_OBJECT
 public:
  TSelDirForm(std::string& SelDirPath, QWidget* parent);

  std::string Folder() const;

  QLineEdit* SelDirEdit = nullptr;
  QTreeView* DirectoryListBox = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Create Dir"

 private:
  void DirectoryListBoxChange();
  void OkBtnClick();
  void BitBtn1Click();
  void MoveTreeTo(const QString& folder);

  std::string& selDirPath_;
  QFileSystemModel* model_ = nullptr;
};

}  // namespace quorlen
