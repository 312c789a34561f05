/*
 * The Call Out set-up dialog keeps its state and rules in a CallOutSettingsForm, form_; the
 * widgets only mirror it. Check boxes, text edits and number edits are tied to form fields through
 * three binding lists. Show copies the form into the widgets, and Take copies the widgets back
 * into the form. Each action runs Take, then a form method, then redraws the widgets it touched
 * and reapplies the enabling. OK closes the dialog only when the form has stored the settings.
 * done runs the form's cancel and destroy steps once. SetupCallOutPageControl runs the dialog
 * modally and, when it is not accepted, reads the settings back from the store.
 */
#include "callout/ui/tcallout_setup.h"

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "callout/ui/dial_string_validator.h"
#include "callout/ui/tphonebook.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/local_text.h"

namespace quorlen {
namespace {

// The help topic looked up through env_.helpTopicUrl, or in the shipped help when that hook is
// unset.
constexpr int kHelpTopic = 1090;

// Names from the settings: Latin-1. Devices (paths, or "COMn"): the local
// encoding, as the system names them.
void FillCombo(QComboBox* box, const std::vector<std::string>& items, std::string text,
               QString (*shown)(const std::string&) = FromLatin1) {
  // Signals are blocked so that refilling a combo does not fire currentTextChanged: for
  // PortComboBox that would run PortComboBoxChange, and for ComboBox1 it would close the SMS port.
  // The combos here are editable, so a text that is not among the items still shows.
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& i : items) box->addItem(shown(i));
  box->setCurrentText(shown(text));
}

}  // namespace

// The system location of each serial port Qt finds, in the local encoding, as the port combos list
// them.
std::vector<std::string> SerialDeviceNames() {
  std::vector<std::string> names;
  for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
    names.push_back(Local8(p.systemLocation()));
  }
  return names;
}

TCallOutSetup::TCallOutSetup(ProgramContext& ctx, Environment env, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      env_(std::move(env)),
      form_(ctx, CallOutSetupHooks{[this](const std::string& t) { Error(t); },
                                   [this](const std::string& t) {
                                     // env_.confirm, when set, answers instead of the message box;
                                     // otherwise only Yes counts as consent.
                                     if (env_.confirm) return env_.confirm(t);
                                     return QMessageBox::question(this, windowTitle(),
                                                                  FromLatin1(t)) ==
                                            QMessageBox::Yes;
                                   },
                                   env_.devicePath}) {
  setObjectName("CallOutSetup");
  setWindowTitle("Call Out");
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(BuildModemPage(), "Modem");
  PageControl1->addTab(BuildSchedulerPage(), "Scheduler");
  PageControl1->addTab(BuildRrnPage(), "Rrn To Alarm");
  PageControl1->addTab(BuildEmailPage(), "Email");
  PageControl1->addTab(BuildCallOutPage(), "Call Out");
  PageControl1->addTab(BuildPagerPage(), "Pager");
  PageControl1->addTab(BuildTriggerPage(), "Trigger Strings");
  PageControl1->addTab(BuildSmsPage(), "SMS");
  // Changing tab hides the trigger panel and unlocks the controls it had disabled.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { SetTriggerpanel(false); });
  layout->addWidget(PageControl1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  bottom->addWidget(OkBtn);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(HelpBtn);
  layout->addLayout(bottom);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    // Take first, so the form checks the values on screen. Show after OkBtnClick displays whatever
    // the form changed, and that happens before the dialog decides whether to close.
    Take();
    const bool stored = form_.OkBtnClick();
    Show();
    if (stored) accept();  // a number that cannot be dialled keeps the dialog open
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // An empty help URL hides the Help button.
  const QString help =
      env_.helpTopicUrl ? env_.helpTopicUrl(kHelpTopic) : ShippedHelpTopicUrl(kHelpTopic);
  HelpBtn->setVisible(!help.isEmpty());
  connect(HelpBtn, &QPushButton::clicked, this, [help] { ShowHelpUrl(help); });

  // The form loads its state before the first Show. The date picker starts at today by the
  // program's clock, not the system's.
  form_.FormCreate();
  const DateTime today = ctx_.clock.Now();
  DateTimePicker1->setDate(QDate(today.year, today.month, today.day));
  Show();
  resize(640, 520);
}

TCallOutSetup::~TCallOutSetup() = default;

// env_.error, when set, takes the message; otherwise a critical box shows it with the dialog's
// title.
void TCallOutSetup::Error(const std::string& text) {
  if (env_.error) {
    env_.error(text);
  } else {
    QMessageBox::critical(this, windowTitle(), FromLatin1(text));
  }
}

// The page must already have its layout, since the box is added through page->layout(). A null
// member makes an unbound box. A bound box runs Take and ApplyEnabling on each toggle, so the
// widgets that depend on it follow at once.
QCheckBox* TCallOutSetup::Box(QWidget* page, const char* name, const char* caption,
                              bool CallOutSettings::*member) {
  auto* b = new QCheckBox(caption, page);
  b->setObjectName(name);
  if (member != nullptr) {
    boxes_.push_back({b, member});
    connect(b, &QCheckBox::toggled, this, [this] {
      Take();
      ApplyEnabling();
    });
  }
  page->layout()->addWidget(b);
  return b;
}

// The page's layout must be a QFormLayout, as each caller creates. A null member adds the edit
// without binding it.
QLineEdit* TCallOutSetup::Edit(QWidget* page, const char* name, const char* caption,
                               std::string CallOutSettings::*member, int maxLength) {
  auto* e = new QLineEdit(page);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  static_cast<QFormLayout*>(page->layout())->addRow(caption, e);
  if (member != nullptr) edits_.push_back({e, member});
  return e;
}

// Bound to a text field of the form itself, not of the settings, so Show and Take move it to form_
// directly instead of to form_.shown; at most 12 characters.
QLineEdit* TCallOutSetup::NumberEdit(QWidget* page, const char* name, const char* caption,
                                     std::string CallOutSettingsForm::*text) {
  auto* e = new QLineEdit(page);
  e->setObjectName(name);
  e->setMaxLength(12);
  static_cast<QFormLayout*>(page->layout())->addRow(caption, e);
  numbers_.push_back({e, text});
  return e;
}

QWidget* TCallOutSetup::BuildModemPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* group = new QGroupBox("ComPorts", page);
  auto* g = new QHBoxLayout(group);
  PortComboBox = new QComboBox(group);
  PortComboBox->setObjectName("PortComboBox");
  PortComboBox->setEditable(true);  // a device path or "COMn" may be typed
  PortComboBox->setMinimumWidth(260);
  g->addWidget(PortComboBox, 1);
  auto* setup = new QPushButton("Setup", group);
  setup->setObjectName("SetupModem");
  g->addWidget(setup);
  l->addWidget(group);
  auto* hint = new QLabel(
      "A  modem must be selected before  some of the other options become available", page);
  hint->setObjectName("Label16");
  hint->setWordWrap(true);
  l->addWidget(hint);
  l->addStretch();
  // The form learns the device in the local encoding. Take and ApplyEnabling follow, because the
  // chosen modem decides which other options are enabled. Show refills this combo with its signals
  // blocked, so this runs only on user edits.
  connect(PortComboBox, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    form_.PortComboBoxChange(Local8(t));
    Take();
    ApplyEnabling();
  });
  connect(setup, &QPushButton::clicked, this, [this] { SetupModemClick(); });
  return page;
}

QWidget* TCallOutSetup::BuildSchedulerPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  ScheduleList = new QListWidget(page);
  ScheduleList->setObjectName("ScheduleList");
  ScheduleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Watched so that the Delete key can remove the selected schedule line.
  ScheduleList->installEventFilter(this);
  l->addWidget(ScheduleList, 1);
  auto* row = new QHBoxLayout;
  DateTimePicker1 = new QDateEdit(page);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker1->setDisplayFormat("yyyy-MM-dd");
  Hour = new QSpinBox(page);
  Hour->setObjectName("Hour");
  Hour->setRange(0, 23);
  Minutes = new QSpinBox(page);
  Minutes->setObjectName("Minutes");
  Minutes->setRange(0, 59);
  row->addWidget(DateTimePicker1);
  row->addWidget(new QLabel("Hour", page));
  row->addWidget(Hour);
  row->addWidget(new QLabel("Minutes", page));
  row->addWidget(Minutes);
  row->addStretch();
  l->addLayout(row);
  auto* names = new QFormLayout;
  FirstName = new QComboBox(page);
  FirstName->setObjectName("FirstName");
  FirstName->setEditable(true);
  SecondName = new QComboBox(page);
  SecondName->setObjectName("SecondName");
  SecondName->setEditable(true);
  names->addRow("To be call first", FirstName);
  names->addRow("To be called next(optional)", SecondName);
  l->addLayout(names);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add", page);
  add->setObjectName("AddBtn");
  auto* del = new QPushButton("Delete", page);
  del->setObjectName("DeleteBtn");
  auto* both = new QCheckBox("Always Call Both", page);
  both->setObjectName("VoiceCallBoth1");
  // Bound directly rather than through Box, because this box sits in a button row, not in the
  // page's own layout.
  boxes_.push_back({both, &CallOutSettings::VoiceCallBoth});
  auto* book = new QPushButton("New/Edit Callout Dest", page);
  book->setObjectName("NewCalloutDest");
  for (QWidget* w : std::initializer_list<QWidget*>{add, del, both, book}) buttons->addWidget(w);
  l->addLayout(buttons);

  // The date comes from the picker and the time from the spin boxes; the names are narrowed to
  // Latin-1. The form returns the row to select after the insertion.
  connect(add, &QPushButton::clicked, this, [this] {
    const QDate d = DateTimePicker1->date();
    DateTime t;
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    const int at =
        form_.AddBtnClick(t, Hour->value(), Minutes->value(), Latin1Bytes(FirstName->currentText()),
                          Latin1Bytes(SecondName->currentText()));
    ShowSchedule(at);
  });
  connect(del, &QPushButton::clicked, this,
          [this] { ShowSchedule(form_.DeleteBtnClick(ScheduleList->currentRow())); });
  connect(ScheduleList, &QListWidget::itemClicked, this, [this] {
    // The clicked row's hour, minutes and names are loaded into the editors so that it can be
    // added again with changes.
    const auto pick = form_.ScheduleListClick(ScheduleList->currentRow());
    Hour->setValue(pick.hour);
    Minutes->setValue(pick.minutes);
    FirstName->setCurrentText(FromLatin1(pick.first));
    SecondName->setCurrentText(FromLatin1(pick.second));
  });
  connect(book, &QPushButton::clicked, this, [this] {
    // The target of the phonebook's last name when the environment offers none; the value put
    // there is dropped.
    std::string none;
    TPhonebook dialog(ctx_.settings.PhoneBookFile,
                      env_.lastPhonebookName != nullptr ? *env_.lastPhonebookName : none, this);
    // The book's Insert, Modify and Delete are saved as they happen, so the
    // names change even when the book closes with Cancel.
    dialog.exec();
    // Names are reloaded from the book; the combos keep the text typed in them even when that name
    // is gone.
    form_.LoadNames();
    FillCombo(FirstName, form_.FirstName, Latin1Bytes(FirstName->currentText()));
    FillCombo(SecondName, form_.SecondName, Latin1Bytes(SecondName->currentText()));
  });
  return page;
}

QWidget* TCallOutSetup::BuildRrnPage() {
  auto* page = new QWidget;
  auto* l = new QHBoxLayout(page);
  StringGrid1 = new QTableWidget(page);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(3);
  StringGrid1->setHorizontalHeaderLabels({" RRN", "Group", "Alarm"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Watched so that Escape in the grid reaches the form.
  StringGrid1->installEventFilter(this);
  l->addWidget(StringGrid1, 1);
  auto* right = new QVBoxLayout;
  auto* all = new QPushButton("Activate all", page);
  all->setObjectName("SetAllRrn");
  all->setToolTip("Set all RRN to active ");
  auto* none = new QPushButton(" Deactivate All", page);
  none->setObjectName("ResetAllRrn");
  none->setToolTip("Set all of selected group ");
  auto* grp = new QPushButton("Alarm/Group", page);
  grp->setObjectName("GrpButton");
  grp->setToolTip("Set all of selected group ");
  right->addWidget(all);
  right->addWidget(none);
  right->addWidget(new QLabel("Set one of a group on or off", page));
  right->addWidget(new QLabel("and then set the whole group to the same.", page));
  right->addWidget(grp);
  right->addStretch();
  l->addLayout(right);
  // The form changes the double-clicked row, then the whole grid is redrawn, keeping the current
  // row.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    form_.StringGrid1DblClick(row);
    ShowGrid();
  });
  connect(grp, &QPushButton::clicked, this, [this] {
    form_.GrpButtonClick(StringGrid1->currentRow());
    ShowGrid();
  });
  connect(all, &QPushButton::clicked, this, [this] {
    form_.SetAllRrnClick();
    ShowGrid();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    form_.ResetAllRrnClick();
    ShowGrid();
  });
  return page;
}

QWidget* TCallOutSetup::BuildEmailPage() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  auto* boxes = new QWidget(page);
  // Built on the widget here, so Box can add check boxes through page->layout().
  new QVBoxLayout(boxes);
  Box(boxes, "DoEmails1", "Send Emails", &CallOutSettings::DoEmails);
  Box(boxes, "HelpDeskAlways1", "Send Urgent Alarm to Help-Desk all the time(also while attended)",
      &CallOutSettings::HelpDeskAlways);
  Box(boxes, "EmailViaDun1", "Connect to Internet via dial-up connection",
      &CallOutSettings::EmailViaDun);
  Box(boxes, "ModemSharedEmail1", "Share modem for Email dial-up with Kelpo",
      &CallOutSettings::ModemSharedEmail);
  Box(boxes, "SMSShortFlag1", "Send only one line to SMS", &CallOutSettings::SMSShortFlag);
  outer->addWidget(boxes);
  auto* fields = new QWidget(page);
  // A form layout, as Edit requires.
  new QFormLayout(fields);
  Edit(fields, "ExchangeName1", "Exchange Name", &CallOutSettings::ExchangeName);
  Edit(fields, "EmailServer1", "Email Server name", &CallOutSettings::EmailServer);
  Edit(fields, "OwnEmailAddr1", "From : Own Email Address", &CallOutSettings::OwnEmailAddress);
  // Address lists get 256 characters; the other fields keep Edit's default length.
  Edit(fields, "HelpDeskAddr1", "Cc : Help Desk email addresses(delimited with \";\")",
       &CallOutSettings::HelpDeskEmailAddress, 256);
  Edit(fields, "AdditionEmail1", "Bcc : Additional Email destinations(delimited with ;)",
       &CallOutSettings::AdditionalEmailDests, 256);
  Edit(fields, "CompressedEMail1", "Emails in compressed reports",
       &CallOutSettings::CompressedEMail, 256);
  outer->addWidget(fields);
  outer->addStretch();
  return page;
}

QWidget* TCallOutSetup::BuildCallOutPage() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  auto* voice = new QWidget(page);
  new QVBoxLayout(voice);
  Box(voice, "DoVoiceCallOut1", "Do voice Call-Out", &CallOutSettings::DoVoiceCallOut);
  Box(voice, "ModemSharedVoice1", "Share (voice)modem for Call Out with Kelpo",
      &CallOutSettings::ModemSharedVoice);
  outer->addWidget(voice);
  auto* voiceNumbers = new QWidget(page);
  new QFormLayout(voiceNumbers);
  NumberEdit(voiceNumbers, "NbrAttemptPerNbr1",
             "Number of attempts to get acknowledge from a  call out (1..9)",
             &CallOutSettingsForm::NbrAttemptPerNbr1);
  NumberEdit(voiceNumbers, "TimeBetweenCalls1", "Number of seconds between call attempts(30..1000)",
             &CallOutSettingsForm::TimeBetweenCalls1);
  outer->addWidget(voiceNumbers);
  auto* pc = new QWidget(page);
  new QVBoxLayout(pc);
  Box(pc, "SendToOtherPC1", "Send Flagged Reports via Modem to an other PC",
      &CallOutSettings::SendToOtherPC);
  Box(pc, "SendToOtherPCScheduled1",
      "Send to modem only if not set to \"Attended\" in the Scheduler",
      &CallOutSettings::SendToOtherPCScheduled);
  Box(pc, "ModemSharedToOtherPC1", "Share (voice)modem for Send To PC  with Kelpo",
      &CallOutSettings::ModemSharedToOtherPC);
  outer->addWidget(pc);
  auto* pcNumbers = new QWidget(page);
  new QFormLayout(pcNumbers);
  NumberEdit(pcNumbers, "NbrAttemptsToConnectToOtherPC1",
             "Number of attempts to connect to the other PC(1..9)",
             &CallOutSettingsForm::NbrAttemptsToConnectToOtherPC1);
  NumberEdit(pcNumbers, "TimeBetweenCallToOtherPC1",
             "Number of seconds between call attempts(30..1000)",
             &CallOutSettingsForm::TimeBetweenCallToOtherPC1);
  Edit(pcNumbers, "SendToOtherPcNumber1", "Telephone Number of Modem of other PC",
       &CallOutSettings::SendToOtherPcNumber)
      ->setValidator(NewDialStringValidator(this));
  outer->addWidget(pcNumbers);
  outer->addStretch();
  return page;
}

QWidget* TCallOutSetup::BuildPagerPage() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  auto* boxes = new QWidget(page);
  new QVBoxLayout(boxes);
  Box(boxes, "DoPaging1", "Do Paging", &CallOutSettings::DoPaging);
  Box(boxes, "ModemSharedPager1", "Share modem for Paging with Kelpo",
      &CallOutSettings::ModemSharedPager);
  outer->addWidget(boxes);
  auto* fields = new QWidget(page);
  new QFormLayout(fields);
  NumberEdit(fields, "PagerDelay1",
             "Number of second  to wait  between call digits and pager id digits (2..20)",
             &CallOutSettingsForm::PagerDelay1);
  Edit(fields, "PagerCallNumber1", "Pager call number", &CallOutSettings::PagerCallNumber)
      ->setValidator(NewDialStringValidator(this));
  Edit(fields, "PagerId1", "Own identity number", &CallOutSettings::PagerId)
      ->setValidator(NewDialStringValidator(this));
  outer->addWidget(fields);
  // The alarm-list supervision is switched in its own setting, not here.
  auto* list = new QWidget(page);
  new QVBoxLayout(list);
  // Unbound and disabled: Show and Take never touch it.
  Box(list, "CalloutAlarmListActive1", "Do Alarm List Supervision", nullptr)->setEnabled(false);
  auto* panel = new QPushButton("Alarm List Panel", list);
  panel->setObjectName("AlarmListPanel1");
  panel->setEnabled(false);
  list->layout()->addWidget(panel);
  outer->addWidget(list);
  outer->addStretch();
  return page;
}

QWidget* TCallOutSetup::BuildTriggerPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  TriggerStringBox = new QListWidget(page);
  TriggerStringBox->setObjectName("TriggerStringBox");
  l->addWidget(TriggerStringBox, 1);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton("New", page);
  add->setObjectName("New");
  auto* edit = new QPushButton("Edit", page);
  edit->setObjectName("Edit");
  auto* del = new QPushButton("Delete", page);
  del->setObjectName("Delete");
  buttons->addWidget(add);
  buttons->addWidget(edit);
  buttons->addWidget(del);
  l->addLayout(buttons);
  TriggerPanel = new QGroupBox("Enter Trigger String", page);
  TriggerPanel->setObjectName("TriggerPanel");
  auto* f = new QFormLayout(TriggerPanel);
  // Four sub-string edits, named TriggerString1 to TriggerString4; SetTriggerpanel and the panel's
  // OK reach them by index.
  for (int i = 0; i < 4; ++i) {
    TriggerString[static_cast<std::size_t>(i)] = new QLineEdit(TriggerPanel);
    TriggerString[static_cast<std::size_t>(i)]->setObjectName(
        QString("TriggerString%1").arg(i + 1));
    f->addRow(QString("Sub String %1").arg(i + 1), TriggerString[static_cast<std::size_t>(i)]);
  }
  SMSText1 = new QLineEdit(TriggerPanel);
  SMSText1->setObjectName("SMSText1");
  SMSText1->setMaxLength(120);
  f->addRow("SMS message(Max. 120 Chars)", SMSText1);
  auto* ok = new QPushButton("OK", TriggerPanel);
  ok->setObjectName("TriggerOk");
  auto* cancel = new QPushButton("Cancel", TriggerPanel);
  cancel->setObjectName("TriggerCancel");
  f->addRow(ok, cancel);
  TriggerPanel->hide();
  l->addWidget(TriggerPanel);
  auto* memo = new QPlainTextEdit(page);
  memo->setObjectName("Memo1");
  memo->setReadOnly(true);
  memo->setMaximumHeight(110);
  memo->setPlainText(
      "Use the New screen to add each time from one upto four substrings. \n"
      "Each substring of the set must be present in one report for the trigger to fire.\n"
      "But you can have nearly unlimitied number of string sets \n"
      "A common way would be to have as first substring the RRN,  and as second \n"
      "substring the exchange name and as third substring a special string in the report\n"
      "The substrings can have any character, including spaces, except \"+\"\n"
      "You can temporary disable a line by unmarking it");
  l->addWidget(memo);

  // Not in edit mode, so OK passes -1 and the form adds a new trigger instead of replacing one.
  connect(add, &QPushButton::clicked, this, [this] {
    triggerEditMode_ = false;
    SetTriggerpanel(true);
    TriggerString[0]->setFocus();
  });
  connect(edit, &QPushButton::clicked, this, [this] {
    const int row = TriggerStringBox->currentRow();
    // Without a selected row, Edit does nothing.
    if (row < 0) return;
    // Take first, so the check marks of every row are in the form before it is redrawn.
    Take();
    const auto fields = form_.EditClick(row);
    for (std::size_t i = 0; i < 4; ++i) TriggerString[i]->setText(FromLatin1(fields.subStrings[i]));
    SMSText1->setText(FromLatin1(fields.smsText));
    triggerEditMode_ = true;
    SetTriggerpanel(true);
    TriggerString[0]->setFocus();
  });
  // Take first, so the other rows keep their check marks. Afterwards the same index is selected,
  // or the last row: deleting row 2 of 3 selects row 1, and deleting the only row gives -1, which
  // selects nothing.
  connect(del, &QPushButton::clicked, this, [this] {
    Take();
    const int row = TriggerStringBox->currentRow();
    if (row < 0 || row >= static_cast<int>(form_.TriggerStringBox.size())) return;
    form_.TriggerStringBox.erase(form_.TriggerStringBox.begin() + row);
    ShowTriggers(std::min(row, static_cast<int>(form_.TriggerStringBox.size()) - 1));
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    Take();
    CallOutSettingsForm::TriggerFields fields;
    for (std::size_t i = 0; i < 4; ++i)
      fields.subStrings[i] = Latin1Bytes(TriggerString[i]->text());
    fields.smsText = Latin1Bytes(SMSText1->text());
    const int at =
        form_.TriggerOkClick(fields, triggerEditMode_ ? TriggerStringBox->currentRow() : -1);
    if (at < 0) return;  // refused: the panel stays open
    SetTriggerpanel(false);
    ShowTriggers(at);
    TriggerStringBox->setFocus();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    SetTriggerpanel(false);
    TriggerStringBox->setFocus();
  });
  return page;
}

QWidget* TCallOutSetup::BuildSmsPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* f = new QFormLayout;
  ComboBox1 = new QComboBox(page);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setMaxVisibleItems(16);
  f->addRow("SMS Mobile Telephone Comport", ComboBox1);
  l->addLayout(f);
  auto* send = new QCheckBox("Send SMS", page);
  send->setObjectName("SendSMS");
  l->addWidget(send);
  auto* dests = new QHBoxLayout;
  DestNbrList1 = new QListWidget(page);
  DestNbrList1->setObjectName("DestNbrList1");
  dests->addWidget(DestNbrList1, 1);
  auto* destButtons = new QVBoxLayout;
  auto* add = new QPushButton("Add", page);
  add->setObjectName("AddBtn1");
  auto* del = new QPushButton("Delete", page);
  del->setObjectName("Button3");
  destButtons->addWidget(add);
  destButtons->addWidget(del);
  destButtons->addStretch();
  dests->addLayout(destButtons);
  l->addLayout(dests);
  auto* panel = new QGroupBox("Enter SMS destination tel. number", page);
  panel->setObjectName("AddPanel1");
  auto* pl = new QFormLayout(panel);
  pl->addRow(new QLabel(
      "SMS destination nbr. in international format  (No leading international selector)", panel));
  auto* dest = new QLineEdit(panel);
  dest->setObjectName("SMSDestAdd1");
  pl->addRow(dest);
  auto* ok = new QPushButton("OK", panel);
  ok->setObjectName("Button1");
  auto* cancel = new QPushButton("Cancel", panel);
  cancel->setObjectName("Button2");
  pl->addRow(ok, cancel);
  panel->hide();
  l->addWidget(panel);
  auto* test = new QFormLayout;
  SMSDestNbr1 = new QLineEdit(page);
  SMSDestNbr1->setObjectName("SMSDestNbr1");
  SMStext2 = new QLineEdit("Quorlen test message", page);
  SMStext2->setObjectName("SMStext2");
  test->addRow("Test destination number", SMSDestNbr1);
  test->addRow("Test text for SMS", SMStext2);
  l->addLayout(test);
  auto* testBtn = new QPushButton("Test SMS ", page);
  testBtn->setObjectName("TestSMS1");
  l->addWidget(testBtn);
  l->addStretch();

  connect(add, &QPushButton::clicked, this, [panel, dest] {
    panel->show();
    dest->setFocus();
  });
  connect(ok, &QPushButton::clicked, this, [this, panel, dest, add] {
    // The number goes into the list exactly as typed.
    DestNbrList1->addItem(dest->text());
    panel->hide();
    add->setFocus();
  });
  connect(cancel, &QPushButton::clicked, this, [panel, add] {
    panel->hide();
    add->setFocus();
  });
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    // The open SMS port is closed, so the next test opens the device now named.
    form_.SMSDeviceName = Local8(t);
    if (env_.sms != nullptr) env_.sms->ClosePort();
  });
  connect(testBtn, &QPushButton::clicked, this, [this] {
    if (env_.sms == nullptr) return;
    // Resolved the same way as the modem device; an empty result means no device is chosen.
    const std::string device =
        env_.devicePath ? env_.devicePath(form_.SMSDeviceName) : form_.SMSDeviceName;
    if (device.empty()) {
      Error("No SMS device chosen");
      return;
    }
    // The SMS channel writes its lines to the call-out list, so the window is raised to show them.
    if (env_.callOutWindow != nullptr) env_.callOutWindow->ShowAndRaise();
    env_.sms->SendSMS(device, Latin1Bytes(SMSDestNbr1->text()), Latin1Bytes(SMStext2->text()));
  });
  return page;
}

void TCallOutSetup::SetTriggerpanel(bool show) {
  TriggerPanel->setVisible(show);
  // Found by the object names given in BuildTriggerPage. While the panel is open, the list, these
  // buttons and the dialog's OK and Cancel are locked, so an edit must be ended with the panel's
  // own OK or Cancel.
  for (const char* n : {"New", "Edit", "Delete"}) findChild<QPushButton*>(n)->setEnabled(!show);
  TriggerStringBox->setEnabled(!show);
  OkBtn->setEnabled(!show);
  CancelBtn->setEnabled(!show);
}

void TCallOutSetup::SetupModemClick() {
  QDialog d(this);
  d.setWindowTitle("Modem " + FromLocal8(form_.PortComboBox));
  auto* f = new QFormLayout(&d);
  // Read afresh from the settings. Only ModemInit and VoiceFormat are edited; the other fields are
  // written back as they were read.
  ModemConfig c = ReadModemConfig(ctx_.settings);
  auto* init = new QLineEdit(FromLatin1(c.ModemInit), &d);
  init->setObjectName("ModemInit");
  auto* format = new QLineEdit(FromLatin1(c.VoiceFormat), &d);
  format->setObjectName("VoiceFormat");
  f->addRow("Initialisation command", init);
  f->addRow("Voice format (AT+VSM=)", format);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  f->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  if (d.exec() != QDialog::Accepted) return;
  c.ModemInit = Latin1Bytes(init->text());
  c.VoiceFormat = Latin1Bytes(format->text());
  // Written at once, whatever the set-up dialog's own OK or Cancel later does; a non-zero result
  // is an error number shown through strerror.
  if (const int e = WriteModemConfig(ctx_.settings, c); e != 0) {
    Error("The modem settings could not be written: " + std::string(std::strerror(e)));
    return;
  }
  // The live modem gets the new settings only after they were written.
  if (env_.modemConfigChanged) env_.modemConfigChanged(c);
}

void TCallOutSetup::Show() {
  // Both port combos list the system's devices and show the form's device even when it is not
  // among them.
  FillCombo(PortComboBox, env_.devices, form_.PortComboBox, FromLocal8);
  FillCombo(ComboBox1, env_.devices, form_.SMSDeviceName, FromLocal8);
  FillCombo(FirstName, form_.FirstName, Latin1Bytes(FirstName->currentText()));
  FillCombo(SecondName, form_.SecondName, Latin1Bytes(SecondName->currentText()));
  for (const BoxBinding& b : boxes_) {
    // Blocked so that setChecked does not fire toggled, whose Take would copy widgets that are
    // only half refreshed back into the form.
    const QSignalBlocker block(b.box);
    b.box->setChecked(form_.shown.*b.member);
  }
  // The edits have no change handler, so no blocking is needed.
  for (const EditBinding& e : edits_) e.edit->setText(FromLatin1(form_.shown.*e.member));
  for (const NumberBinding& n : numbers_) n.edit->setText(FromLatin1(form_.*n.text));
  // The lists are redrawn keeping their current rows.
  ShowSchedule(ScheduleList->currentRow());
  ShowTriggers(TriggerStringBox->currentRow());
  ShowGrid();
  // Run last, once every widget shows the form's values.
  ApplyEnabling();
}

void TCallOutSetup::Take() {
  for (const BoxBinding& b : boxes_) form_.shown.*b.member = b.box->isChecked();
  for (const EditBinding& e : edits_) form_.shown.*e.member = Latin1Bytes(e.edit->text());
  for (const NumberBinding& n : numbers_) form_.*n.text = Latin1Bytes(n.edit->text());
  // Only rows present both on screen and in the form are copied, so a list that is out of step
  // cannot index past the form's triggers.
  for (int i = 0;
       i < TriggerStringBox->count() && i < static_cast<int>(form_.TriggerStringBox.size()); ++i) {
    form_.TriggerStringBox[static_cast<std::size_t>(i)].checked =
        TriggerStringBox->item(i)->checkState() == Qt::Checked;
  }
}

void TCallOutSetup::ApplyEnabling() {
  // The form names widgets by objectName; a name with no such child is ignored.
  for (const auto& [name, on] : form_.Enabling()) {
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name.c_str()))) w->setEnabled(on);
  }
}

void TCallOutSetup::ShowGrid() {
  // The current row is remembered and restored when it is still in range after the row count
  // changes.
  const int current = StringGrid1->currentRow();
  StringGrid1->setRowCount(static_cast<int>(form_.StringGrid1.size()));
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    const auto& row = form_.StringGrid1[static_cast<std::size_t>(r)];
    const std::string* cells[] = {&row.rrn, &row.group, &row.alarm};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      // Items are made only for new rows; existing items just get new text.
      if (item == nullptr) StringGrid1->setItem(r, c, item = new QTableWidgetItem);
      item->setText(FromLatin1(*cells[c]));
    }
  }
  if (current >= 0 && current < StringGrid1->rowCount()) StringGrid1->setCurrentCell(current, 0);
}

void TCallOutSetup::ShowTriggers(int select) {
  TriggerStringBox->clear();
  for (const auto& t : form_.TriggerStringBox) {
    auto* item = new QListWidgetItem(FromLatin1(t.text), TriggerStringBox);
    // Each trigger shows as a checkable item; the check state is its on/off mark, which Take reads
    // back.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(t.checked ? Qt::Checked : Qt::Unchecked);
  }
  // No selection asked for while rows exist selects the first row.
  if (select < 0 && TriggerStringBox->count() > 0) select = 0;
  TriggerStringBox->setCurrentRow(select);
}

void TCallOutSetup::ShowSchedule(int select) {
  ScheduleList->clear();
  for (const std::string& l : form_.ScheduleList) ScheduleList->addItem(FromLatin1(l));
  ScheduleList->setCurrentRow(select);
}

bool TCallOutSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The Delete key acts like the Delete button and is consumed.
    if (watched == ScheduleList && key == Qt::Key_Delete) {
      ShowSchedule(form_.DeleteBtnClick(ScheduleList->currentRow()));
      return true;
    }
    // Not consumed: Escape still reaches the grid and may close the dialog, which then runs
    // CancelBtnClick.
    if (watched == StringGrid1 && key == Qt::Key_Escape) form_.EscInGrid();
  }
  return QDialog::eventFilter(watched, event);
}

void TCallOutSetup::done(int result) {
  // ended_ makes the cancel and destroy steps run only once, even if done is reached again.
  if (!ended_) {
    ended_ = true;
    // The title bar's close, Esc and Cancel all drop the grid's marks.
    if (result != QDialog::Accepted) form_.CancelBtnClick();
    form_.FormDestroy();
  }
  QDialog::done(result);
}

bool SetupCallOutPageControl(ProgramContext& ctx, TCallOutSetup::Environment env, QWidget* owner) {
  bool ok = false;
  {
    // Scoped so that the dialog is destroyed before any settings are read back.
    TCallOutSetup dialog(ctx, std::move(env), owner);
    ok = dialog.exec() == QDialog::Accepted;
  }
  // OK has written both sections itself.
  if (!ok) {
    // When not accepted, the settings file is reloaded if there is one, and both sections are read
    // back into ctx, so it holds the stored values rather than anything the dialog changed.
    if (ctx.settings.SettingsFile) ctx.settings.SettingsFile->Reload();
    ReadCallOutSettings(ctx.settings, ctx.state);
    ReadPortSettings(ctx.settings, ctx.state);
  }
  return ok;
}

}  // namespace quorlen
