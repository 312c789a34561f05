/*
 * Builds the Multi Port window over a LinkManager. There is one grid row per link, numbered 1 to
 * kLinkRows, plus the shared MMC login edits, Apply, a re-init progress bar and the event log. The
 * manager holds all the data. Before any action TakeEdits copies every edit into it, and
 * afterwards RowChanged and ShowCredentials copy it back, painting each edit in the colour the
 * manager chose. The other public methods refresh parts of the window from the manager, and
 * resizes are reported back to it.
 */
#include "links/ui/tmultiport1.h"
#include "platform/qt/latin1_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorlen {
namespace {

// Yellow and red get a style of their own; any other colour clears the style sheet back to the
// default look, and whiteText matters only for red.
void Paint(QLineEdit* e, EditColour c, bool whiteText = false) {
  QString style;
  if (c == EditColour::Yellow) style = "background-color: yellow; color: black;";
  if (c == EditColour::Red)
    style = whiteText ? "background-color: red; color: white;" : "background-color: red;";
  e->setStyleSheet(style);
}

}  // namespace

TMultiPort1::TMultiPort1(LinkManager& manager, std::int16_t height, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setWindowTitle("Multi Port");
  auto* top = new QVBoxLayout(this);
  auto* scroll = scroll_ = new QScrollArea(this);
  auto* table = new QWidget(scroll);
  auto* grid = new QGridLayout(table);
  grid->setVerticalSpacing(1);
  const char* captions[] = {"Epg/Mmc/Act", "IP Address", "IP Port", "Exchange name",
                            "Ip port logon string  (^M= CR,^J= LF,~=delay)"};
  // The first caption spans the three check-box columns 0 to 2; the other four captions go to
  // columns 3 to 6, above their edits.
  grid->addWidget(new QLabel(captions[0], table), 0, 0, 1, 3);
  for (int c = 1; c < 5; ++c) grid->addWidget(new QLabel(captions[c], table), 0, c + 2);
  for (int n = 1; n <= kLinkRows; ++n) {
    Row& r = row(n);
    // The row number in two digits, e.g. 7 gives "07", used in the object names and as the PPort
    // caption.
    const QString nn = QString("%1").arg(n, 2, 10, QChar('0'));
    r.Epg1 = new QCheckBox(table);
    r.Epg1->setObjectName("Epg1_" + nn);
    r.MMC1 = new QCheckBox(table);
    r.MMC1->setObjectName("MMC1_" + nn);
    r.PPort = new QCheckBox(nn, table);
    r.PPort->setObjectName("PPort" + nn);
    r.PportHost = new QLineEdit(table);
    r.PportHost->setObjectName("PportHost" + nn);
    r.PPortPort = new QLineEdit(table);
    r.PPortPort->setObjectName("PPortPort" + nn);
    r.PPortPort->setMaximumWidth(60);
    r.PportName = new QLineEdit(table);
    r.PportName->setObjectName("PportName" + nn);
    r.LogOn = new QLineEdit(table);
    r.LogOn->setObjectName("LogOn" + nn);
    QWidget* cells[] = {r.Epg1, r.MMC1, r.PPort, r.PportHost, r.PPortPort, r.PportName, r.LogOn};
    for (int c = 0; c < 7; ++c) grid->addWidget(cells[c], n, c);
    // All edits are taken before the toggle so the manager acts on the whole window's values; the
    // row is then redrawn from whatever the manager left.
    connect(r.Epg1, &QCheckBox::clicked, this, [this, n](bool on) {
      TakeEdits();
      manager_.row(n).epg = on;
      manager_.ToggleEpg(n);
      RowChanged(n);
    });
    connect(r.MMC1, &QCheckBox::clicked, this, [this, n](bool on) {
      TakeEdits();
      manager_.row(n).mmc = on;
      manager_.ToggleMmc(n);
      RowChanged(n);
    });
    // Clicking a link's own box applies the whole window, just as the Apply button does.
    connect(r.PPort, &QCheckBox::clicked, this, [this](bool) { ApplyClick(); });
  }
  scroll->setWidget(table);
  scroll->setWidgetResizable(true);
  top->addWidget(scroll, 1);

  auto* mmc = new QGroupBox("MMC", this);
  auto* box = new QGridLayout(mmc);
  EpgUserid1 = new QLineEdit(mmc);
  EpgPassword1 = new QLineEdit(mmc);
  EpgPassword1->setEchoMode(QLineEdit::Password);
  EpgLdev1 = new QLineEdit(mmc);
  EpgMonitorPassword1 = new QLineEdit(mmc);
  EpgMonitorPassword1->setEchoMode(QLineEdit::Password);
  for (QLineEdit* e : {EpgUserid1, EpgPassword1, EpgLdev1, EpgMonitorPassword1}) e->setMaxLength(8);
  box->addWidget(new QLabel("Userid", mmc), 0, 0);
  box->addWidget(EpgUserid1, 0, 1);
  box->addWidget(new QLabel("Password", mmc), 0, 2);
  box->addWidget(EpgPassword1, 0, 3);
  box->addWidget(new QLabel("LDEV", mmc), 0, 4);
  box->addWidget(EpgLdev1, 0, 5);
  box->addWidget(new QLabel("Monitor password", mmc), 0, 6);
  box->addWidget(EpgMonitorPassword1, 0, 7);
  top->addWidget(mmc);

  auto* bottom = new QHBoxLayout();
  Apply = new QPushButton("Apply", this);
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  bottom->addWidget(Apply);
  bottom->addWidget(new QLabel("Re-init Timer ", this));
  ProgressBar1 = new QProgressBar(this);
  // The bar runs from 0 to kImportLink; SupervisorPosition moves it.
  ProgressBar1->setRange(0, kImportLink);
  ProgressBar1->setTextVisible(false);
  bottom->addWidget(ProgressBar1, 1);
  CreateDebugWindows1 = new QCheckBox("Create debug windows", this);
  // The box stays hidden, yet TakeEdits reads it and ShowCredentials and RestoreHeight set it, so
  // the debug-windows flag passes through the window unchanged.
  CreateDebugWindows1->hide();
  top->addLayout(bottom);
  EventLog = new QPlainTextEdit(this);
  EventLog->setReadOnly(true);
  EventLog->setMaximumBlockCount(static_cast<int>(kEventLogLines));
  EventLog->setMaximumHeight(120);
  top->addWidget(EventLog);

  resize(760, height);
  ShowCredentials();
  // Fills every row and the log from the manager, so the window opens showing the links' current
  // state.
  for (int n = 1; n <= kLinkRows; ++n) RowChanged(n);
  EventLogChanged();
}

void TMultiPort1::ShowCredentials() {
  const CredentialEdits& c = manager_.credentials();
  EpgUserid1->setText(FromLatin1(c.user));
  EpgPassword1->setText(FromLatin1(c.password));
  EpgLdev1->setText(FromLatin1(c.ldev));
  EpgMonitorPassword1->setText(FromLatin1(c.monitorPassword));
  CreateDebugWindows1->setChecked(c.debugWindows);
}

void TMultiPort1::TakeEdits() {
  CredentialEdits& c = manager_.credentials();
  c.user = Latin1Bytes(EpgUserid1->text());
  c.password = Latin1Bytes(EpgPassword1->text());
  c.ldev = Latin1Bytes(EpgLdev1->text());
  c.monitorPassword = Latin1Bytes(EpgMonitorPassword1->text());
  c.debugWindows = CreateDebugWindows1->isChecked();
  // Every row is taken, not only the clicked one, so any action sees all pending edits.
  for (int n = 1; n <= kLinkRows; ++n) {
    LinkRow& m = manager_.row(n);
    const Row& r = row(n);
    m.active = r.PPort->isChecked();
    m.epg = r.Epg1->isChecked();
    m.mmc = r.MMC1->isChecked();
    m.host = Latin1Bytes(r.PportHost->text());
    m.port = Latin1Bytes(r.PPortPort->text());
    m.name = Latin1Bytes(r.PportName->text());
    m.logOn = Latin1Bytes(r.LogOn->text());
  }
}

void TMultiPort1::ApplyClick() {
  TakeEdits();
  // Afterwards the window is refilled from the manager, so a value the manager did not keep is
  // shown as the manager holds it.
  manager_.Apply();
  ShowCredentials();
  for (int n = 1; n <= kLinkRows; ++n) RowChanged(n);
}

void TMultiPort1::RowChanged(int n) {
  if (n < 1 || n > kLinkRows) return;
  const LinkRow& m = manager_.row(n);
  Row& r = row(n);
  // The blockers keep setChecked from emitting the boxes' signals while the row is redrawn; they
  // are released at the end of the function.
  const QSignalBlocker b1(r.Epg1), b2(r.MMC1), b3(r.PPort);
  r.Epg1->setChecked(m.epg);
  r.MMC1->setChecked(m.mmc);
  r.PPort->setChecked(m.active);
  r.PportHost->setText(FromLatin1(m.host));
  r.PPortPort->setText(FromLatin1(m.port));
  r.PportName->setText(FromLatin1(m.name));
  r.LogOn->setText(FromLatin1(m.logOn));
  Paint(r.PportHost, m.hostColour);
  Paint(r.PPortPort, m.portColour);
  // Only the name edit uses white text on red.
  Paint(r.PportName, m.nameColour, true);
  Paint(r.LogOn, m.logOnColour);
}

void TMultiPort1::EventLogChanged() {
  // The log took one line at its end; the box drops its oldest lines beyond
  // the log's length by itself.
  const auto& log = manager_.eventLog();
  // While the box is still empty, as on the constructor's call, the whole log is copied; after
  // that only the newest line is added, so each new log line needs its own call.
  if (EventLog->document()->isEmpty()) {
    for (const std::string& l : log) EventLog->appendPlainText(FromLatin1(l));
  } else if (!log.empty()) {
    EventLog->appendPlainText(FromLatin1(log.back()));
  }
  // Keeps the newest line in view.
  EventLog->moveCursor(QTextCursor::End);
}

void TMultiPort1::SupervisorPosition(int index) {
  ProgressBar1->setValue(index);
}

void TMultiPort1::RestoreWindow() {
  if (isMinimized()) showNormal();
}

void TMultiPort1::RestoreHeight(int height, bool debugWindows) {
  resize(width(), height);
  CreateDebugWindows1->setChecked(debugWindows);
  if (isVisible()) Apply->setFocus();
  // Scrolls the rows back to the first link.
  scroll_->verticalScrollBar()->setValue(0);
}

void TMultiPort1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Each resize is passed to the manager with the window's new height.
  manager_.WindowResized(height());
}

void TMultiPort1::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    hide();  // the links keep running
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace quorlen
