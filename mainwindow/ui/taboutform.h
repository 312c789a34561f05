#pragma once
// The About box.

#include <QDialog>

namespace quorlen {

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace quorlen
