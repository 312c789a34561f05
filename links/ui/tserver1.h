#pragma once
// "Server1": the report server's connection log, host name and address, the
// port field with OK and Cancel, and "Security" for the access list. Widgets
// only: the rules are the ReportServer's and the AccessListModel's.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "links/report_server.h"

namespace quorlen {

class TServer1 : public QWidget, public ServerView {
  Q_OBJECT
 public:
  TServer1(ReportServer& server, Settings& settings, SharedState& state, QWidget* parent = nullptr);

  QListWidget* ServerBox = nullptr;
  QLabel* HostNameLabel = nullptr;
  QLabel* HostAddressLabel = nullptr;
  QLineEdit* HostPort1 = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* Security1 = nullptr;

  void LogChanged() override;
  void HostAddressChanged(const std::string& text) override;

  void OkBtnClick();
  void Security1Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ReportServer& server_;
  Settings& settings_;
  SharedState& state_;
};

}  // namespace quorlen
