/*
 * Builds the port dialog from a PortOptionsModel and keeps the two in step. The constructor fills
 * the port list, the radio groups and the network boxes from the model, then wires the controls.
 * Choosing a port calls the model's Select, and ShowVisibility then shows only the boxes the model
 * marks visible. The 8N1 and 7E1 buttons change the shared PortSettings at once and mirror the
 * model's parity and data-bit items. OKClick copies the text boxes into the model and lets the
 * model's Check refuse them; only after that does it copy the radio choices and the check box, and
 * then it accepts.
 */
#include "mainwindow/ui/tcomportoptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "mainwindow/ui/dialog_runner.h"
#include "mainwindow/ui/table_widgets.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
namespace {

// Radio buttons get ids 0, 1, 2 and so on in the order of items, so a model's item index picks its
// button directly through group->button(index).
QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                      const QStringList& items, QButtonGroup*& group) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(1);
  group = new QButtonGroup(box);
  group->setObjectName(name);
  int id = 0;
  for (const QString& item : items) {
    auto* radio = new QRadioButton(item, box);
    layout->addWidget(radio);
    group->addButton(radio, id++);
  }
  layout->addStretch();
  return box;
}

// setMaxLength caps the box at max characters while the operator types; the box starts with the
// given bytes decoded as Latin-1.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text, int max) {
  auto* edit = new QLineEdit(FromLatin1(text), parent);
  edit->setObjectName(name);
  edit->setMaxLength(max);
  return edit;
}

}  // namespace

TComPortOptions::TComPortOptions(PortSettings& port, std::vector<std::string> entries,
                                 const DialogRunner& runner, QWidget* parent,
                                 const PortDialogOpening& opening)
    : QDialog(parent),
      port_(port),
      runner_(runner),
      model_(port, std::move(entries), opening.port) {
  setObjectName("ComPortOptions");
  setWindowTitle("Com Port Options");
  auto* top = new QVBoxLayout(this);
  // The explanatory sentence appears only when the dialog was opened with a reason; an empty why
  // adds no label.
  if (!opening.why.empty()) {
    auto* why = new QLabel(FromLatin1(opening.why), this);
    why->setObjectName("Why");
    why->setWordWrap(true);
    top->addWidget(why);
  }

  auto* upper = new QHBoxLayout;
  auto* comports = new QGroupBox("ComPorts", this);
  comports->setObjectName("Comports");
  auto* comLayout = new QVBoxLayout(comports);
  PortComboBox = new QComboBox(comports);
  PortComboBox->setObjectName("PortComboBox");
  PortComboBox->setMaxVisibleItems(9);
  for (const std::string& e : model_.entries()) PortComboBox->addItem(FromLatin1(e));
  // This is set before the currentIndexChanged connection further down, so the first choice does
  // not run the model's Select.
  PortComboBox->setCurrentIndex(model_.selected());
  comLayout->addWidget(PortComboBox);
  BitBtn3 = new QPushButton("8N1", comports);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn1 = new QPushButton("7E1", comports);
  BitBtn1->setObjectName("BitBtn1");
  comLayout->addWidget(BitBtn3);
  comLayout->addWidget(BitBtn1);
  comLayout->addStretch();
  upper->addWidget(comports);

  QStringList speeds;
  // Each table entry is listed times ten, so an entry of 960 is listed as 9600; the button ids
  // stay the table positions.
  for (std::int32_t s : kBaudTable) speeds << QString::number(s * 10);
  BaudsBox = RadioGroup(this, "Bauds", "&Baud rates:", speeds, Bauds);
  ParitysBox = RadioGroup(this, "Paritys", "&Parity:", {"None", "Odd", "Even"}, Paritys);
  DatabitsBox = RadioGroup(this, "Databits", "&Data bits:", {"8", "7"}, Databits);
  upper->addWidget(BaudsBox);
  upper->addWidget(ParitysBox);
  upper->addWidget(DatabitsBox);
  top->addLayout(upper);

  IPAddressBox = new QGroupBox("TCP/IP", this);
  IPAddressBox->setObjectName("IPAddressBox");
  auto* ipForm = new QFormLayout(IPAddressBox);
  IPAddress1 = Edit(IPAddressBox, "IPAddress1", model_.address, kIpAddressMax);
  IpPort1 = Edit(IPAddressBox, "IpPort1", model_.ipPort, kIpPortMax);
  ipForm->addRow("Address :", IPAddress1);
  ipForm->addRow("Port :", IpPort1);
  ipForm->addRow(new QLabel("Use \"|\" between alternate addresses", IPAddressBox));
  ipForm->addRow(new QLabel("and alternate ports", IPAddressBox));
  top->addWidget(IPAddressBox);

  IpRepsBox = new QGroupBox(this);
  IpRepsBox->setObjectName("IpRepsBox");
  auto* repsForm = new QFormLayout(IpRepsBox);
  NVXReportsViaIp1 = new QCheckBox("Reports over LAN from NVX", IpRepsBox);
  NVXReportsViaIp1->setObjectName("NVXReportsViaIp1");
  NVXReportsViaIp1->setChecked(model_.nvxReportsViaIp);
  IpUsername1 = Edit(IpRepsBox, "IpUsername1", model_.user, kIpLoginMax);
  IpUserpassword1 = Edit(IpRepsBox, "IpUserpassword1", model_.password, kIpLoginMax);
  IpUserpassword1->setEchoMode(QLineEdit::Password);
  IpUserLDEV1 = Edit(IpRepsBox, "IpUserLDEV1", model_.ldev, kIpLoginMax);
  repsForm->addRow(NVXReportsViaIp1);
  repsForm->addRow("MMC User Name", IpUsername1);
  repsForm->addRow("MMC User password", IpUserpassword1);
  repsForm->addRow("MMC LDEV nbr.", IpUserLDEV1);
  top->addWidget(IpRepsBox);

  const FootButtons foot = AddFootButtons(this, top, "OK", "Cancel", "BitBtn2", 1070, true);

  // The model's item indices pick which radio button starts checked in each group.
  Bauds->button(model_.baudItem)->setChecked(true);
  Paritys->button(model_.parityItem)->setChecked(true);
  Databits->button(model_.dataBitsItem)->setChecked(true);

  connect(PortComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.Select(index);
    ShowVisibility();
  });
  connect(BitBtn3, &QPushButton::clicked, this, [this] {
    // Only the parity and data-bit groups are brought back in line with the model; the baud group
    // is not touched.
    model_.Set8N1(port_);
    Paritys->button(model_.parityItem)->setChecked(true);
    Databits->button(model_.dataBitsItem)->setChecked(true);
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    model_.Set7E1(port_);
    Paritys->button(model_.parityItem)->setChecked(true);
    Databits->button(model_.dataBitsItem)->setChecked(true);
  });
  // The stored password is replaced only when the operator typed in the box.
  connect(IpUserpassword1, &QLineEdit::textEdited, this, [this] { model_.passwordEdited = true; });
  connect(foot.ok, &QPushButton::clicked, this, &TComPortOptions::OKClick);
  connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowVisibility();
}

// Shows or hides each group box as the model's current port needs, with both preset buttons
// following one flag. adjustSize then fits the dialog to what remains visible.
void TComPortOptions::ShowVisibility() {
  const PortBoxesVisible& v = model_.visible();
  BaudsBox->setVisible(v.Bauds);
  ParitysBox->setVisible(v.Paritys);
  DatabitsBox->setVisible(v.Databits);
  IPAddressBox->setVisible(v.IPAddressBox);
  IpRepsBox->setVisible(v.IpRepsBox);
  BitBtn3->setVisible(v.Buttons8N1);
  BitBtn1->setVisible(v.Buttons8N1);
  adjustSize();
}

void TComPortOptions::OKClick() {
  // Each text box is paired with the model field it fills, in the order they are checked.
  const std::pair<QLineEdit*, std::string*> boxes[] = {
      {IPAddress1, &model_.address},       {IpPort1, &model_.ipPort},   {IpUsername1, &model_.user},
      {IpUserpassword1, &model_.password}, {IpUserLDEV1, &model_.ldev},
  };
  for (const auto& [edit, text] : boxes) {
    const auto bytes = ToLatin1(edit->text());
    // The first box that cannot be represented in Latin-1 stops OK and takes the focus. Boxes
    // earlier in the list have already been written into the model.
    if (!bytes) {
      runner_.Tell(this, "The box " + edit->objectName() +
                             " holds characters that cannot be stored; please correct it.");
      edit->setFocus();
      return;
    }
    *text = *bytes;
  }
  // Check returns a problem text when the model refuses the values, and the dialog stays open
  // showing it.
  if (const auto problem = model_.Check()) {
    runner_.Tell(this, FromLatin1(*problem));
    return;
  }
  // The radio ids and the check box reach the model only after Check has passed.
  model_.baudItem = Bauds->checkedId();
  model_.parityItem = Paritys->checkedId();
  model_.dataBitsItem = Databits->checkedId();
  model_.nvxReportsViaIp = NVXReportsViaIp1->isChecked();
  accept();
}

}  // namespace quorlen
