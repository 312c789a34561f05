#pragma once
// "Change Diskette and give new file name": asks for a new copy target when
// the one in use runs full or cannot be made. Its caption is the prompt; it
// is shown without a nested loop and answers when it closes.

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace quorlen {

class TChangeDisk : public QDialog {
  Q_OBJECT
 public:
  TChangeDisk(const std::string& prompt, const std::string& CopyTargetName, QWidget* parent);

  // The new target name (at most 255 characters).
  std::string TargetName() const;

  QLineEdit* CopyName1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

}  // namespace quorlen
