/*
 * Builds the report server's window, which follows a ReportServer as its ServerView. The server
 * calls LogChanged and HostAddressChanged; the window mirrors its log into ServerBox and its
 * address into a label. OK hands the port text to the server's ApplyPort and then either marks the
 * field with the refusal or shows the port the server now uses. Security opens TSecurityForm
 * modally and, when it is accepted, asks the server to reload its access list.
 */
#include "links/ui/tserver1.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/small_routines.h"
#include "links/access_list.h"
#include "links/ui/tsecurityform.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
TServer1::TServer1(ReportServer& server, Settings& settings, SharedState& state, QWidget* parent)
    : QWidget(parent), server_(server), settings_(settings), state_(state) {
  setObjectName("Server1");
  setWindowTitle("Server1");
  auto* top = new QVBoxLayout(this);
  ServerBox = new QListWidget(this);
  ServerBox->setObjectName("ServerBox");
  ServerBox->setUniformItemSizes(true);
  top->addWidget(ServerBox, 1);
  HostNameLabel = new QLabel(FromLatin1(server.HostNameText()), this);
  HostAddressLabel = new QLabel("Host Address :", this);
  top->addWidget(HostNameLabel);
  top->addWidget(HostAddressLabel);
  auto* row = new QGridLayout();
  row->addWidget(new QLabel("Host Port", this), 0, 0);
  HostPort1 =
      new QLineEdit(FromLatin1(IntToStrPad(settings.preferences.ServerPort, 5, false)), this);
  HostPort1->setObjectName("HostPort1");
  HostPort1->setMaximumWidth(80);
  row->addWidget(HostPort1, 1, 0);
  OkBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  Security1 = new QPushButton("Security", this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn->setObjectName("CancelBtn");
  Security1->setObjectName("Security1");
  row->addWidget(OkBtn, 1, 1);
  row->addWidget(CancelBtn, 1, 2);
  row->addWidget(Security1, 1, 3);
  top->addLayout(row);
  auto* label2 = new QLabel(
      "The filtering of the reports send through this server can be controlled by  the data in  "
      "the Callout.Rrn to Alarm section",
      this);
  label2->setWordWrap(true);
  top->addWidget(label2);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { hide(); });
  connect(Security1, &QPushButton::clicked, this, [this] { Security1Click(); });
  resize(560, 420);
  // The box is still empty here, so this first call copies the whole log.
  LogChanged();
}

void TServer1::LogChanged() {
  // The log took one line at its end and dropped its oldest ones beyond its
  // length: the box does the same, rather than being filled anew.
  const auto& log = server_.log();
  if (ServerBox->count() == 0) {
    for (const std::string& l : log) ServerBox->addItem(FromLatin1(l));
  } else if (!log.empty()) {
    ServerBox->addItem(FromLatin1(log.back()));
  }
  while (ServerBox->count() > static_cast<int>(log.size())) delete ServerBox->takeItem(0);
  ServerBox->scrollToBottom();
}

void TServer1::HostAddressChanged(const std::string& text) {
  HostAddressLabel->setText(FromLatin1(text));
}

void TServer1::OkBtnClick() {
  // An empty return means the port was accepted.
  const std::string refused = server_.ApplyPort(HostPort1->text().toLatin1().toStdString());
  if (!refused.empty()) {
    // The refusal stays on the field as red colours and a tool tip until an accepted OK clears
    // them; the window stays open.
    HostPort1->setStyleSheet("background-color: red; color: white;");
    HostPort1->setToolTip(FromLatin1(refused));
    return;
  }
  HostPort1->setStyleSheet({});
  // Rewritten from server_.port(), so the field shows the port the server took rather than the
  // text typed.
  HostPort1->setText(FromLatin1(IntToStrPad(server_.port(), 5, false)));
  hide();
}

void TServer1::keyPressEvent(QKeyEvent* event) {
  // Esc is Cancel, as in every dialog; the server goes on.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // click() runs the connected slot, which only hides the window.
    CancelBtn->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TServer1::Security1Click() {
  // No dialog is opened while the program closes.
  if (state_.Closing) return;
  // On the stack: exec blocks until the dialog closes, and the dialog with its model is destroyed
  // when this method returns.
  TSecurityForm dialog(settings_, state_, this);
  if (dialog.exec() == QDialog::Accepted) server_.ReloadAccessList();
}

}  // namespace quorlen
