#pragma once
// "Server Filter": the exchanges and report groups another Quorlen's report
// server forwards to this one, with the buttons that send the choice. Widgets
// only: the commands, their waits and the labels are the ServerFilter's.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "links/server_filter.h"

namespace quorlen {

class TServerFilterForm1 : public QWidget, public ServerFilterView {
  Q_OBJECT
 public:
  explicit TServerFilterForm1(ServerFilter& filter, QWidget* parent = nullptr);
  ~TServerFilterForm1() override;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QListWidget* ExchangeList1 = nullptr;
  QListWidget* GroupList1 = nullptr;
  QLabel* UpdatingLabel1 = nullptr;
  QLabel* Saved1 = nullptr;
  QPushButton* GetNamesAndStates1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Save States"
  QPushButton* ActivateAll1 = nullptr;
  QPushButton* Button2 = nullptr;  // "De-Activate All"
  QPushButton* Hide1 = nullptr;

  // ServerFilterView: the lists and labels show the model.
  void FilterChanged() override;

 private:
  ServerFilter& filter_;
};

}  // namespace quorlen
