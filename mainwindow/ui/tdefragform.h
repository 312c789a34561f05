#pragma once
// The compaction window: the files being compacted and the actions taken. It
// lives for one run; hiding it does not stop the run.

#include <QMainWindow>

#include "core/compaction.h"

class QListWidget;

namespace quorlen {

class TDefragForm : public QMainWindow, public DefragView {
  Q_OBJECT
 public:
  explicit TDefragForm(QWidget* parent = nullptr);

  void ClearLists() override;
  void AddFile(const std::string& fullName) override;
  void AddAction(const std::string& line) override;
  void HideWindow() override { hide(); }

  QListWidget* files() const { return FileListBox1; }
  QListWidget* actions() const { return Loglist1; }

 private:
  QListWidget* FileListBox1 = nullptr;
  QListWidget* Loglist1 = nullptr;
};

}  // namespace quorlen
