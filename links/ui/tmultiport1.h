#pragma once
// "Multi Port": one row per link (mode boxes, active box, address, port,
// exchange name, log-on script), the "MMC" box of credentials, Apply, the
// supervisor's position and the link event log. Widgets only: every rule is
// the LinkManager's; the window copies its edits into the manager's rows and
// shows what the manager reports.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <array>

#include "links/link_manager.h"

namespace quorlen {

class TMultiPort1 : public QWidget, public LinkView {
  Q_OBJECT
 public:
  explicit TMultiPort1(LinkManager& manager, std::int16_t height = 412, QWidget* parent = nullptr);

  struct Row {
    QCheckBox* Epg1 = nullptr;
    QCheckBox* MMC1 = nullptr;
    QCheckBox* PPort = nullptr;
    QLineEdit* PportHost = nullptr;
    QLineEdit* PPortPort = nullptr;
    QLineEdit* PportName = nullptr;
    QLineEdit* LogOn = nullptr;
  };
  Row& row(int n) { return rows_.at(static_cast<std::size_t>(n - 1)); }

  QLineEdit* EpgUserid1 = nullptr;
  QLineEdit* EpgPassword1 = nullptr;
  QLineEdit* EpgLdev1 = nullptr;
  QLineEdit* EpgMonitorPassword1 = nullptr;
  QCheckBox* CreateDebugWindows1 = nullptr;
  QPushButton* Apply = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPlainTextEdit* EventLog = nullptr;

  // LinkView.
  // The status line and the terminal are the main window's: the links'
  // subsystem passes them there.
  void SetStatusLine2(const std::string&) override {}
  void WriteTerminal(std::string_view) override {}
  void RepaintTerminal() override {}
  void RowChanged(int n) override;
  void EventLogChanged() override;
  void SupervisorPosition(int index) override;
  void RestoreWindow() override;
  void RestoreHeight(int height, bool debugWindows) override;

  // The "Apply" button.
  void ApplyClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void TakeEdits();
  void ShowCredentials();

  LinkManager& manager_;
  QScrollArea* scroll_ = nullptr;
  std::array<Row, kLinkRows> rows_{};
};

}  // namespace quorlen
