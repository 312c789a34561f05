/*
 * Builds the "Flat File handling" dialog over a FlatFileDialogModel it references: the widgets
 * start from the model's fields, spin-box changes reach the model at once, and the date pickers
 * are copied back only when "Do Now" is pressed, just before the model's action runs.
 */
#include "copying/ui/tflatfile1.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorlen {
namespace {

QDate ToQDate(const DateTime& t) {
  // Takes only the date part; the time stays in the model and WithDate puts it back.
  return QDate(t.year, t.month, t.day);
}

// The picker's date with the time the model holds.
DateTime WithDate(DateTime t, const QDate& d) {
  // t is a copy, so only year, month and day change and the rest of the model's value is kept.
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  return t;
}

}  // namespace

TFlatFile1::TFlatFile1(FlatFileDialogModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), model_(model) {
  setWindowTitle("Flat File handling");
  auto* column = new QVBoxLayout(this);

  auto* panel1 = new QGroupBox("Schedule periodic flat file generation.", this);
  auto* form1 = new QFormLayout(panel1);
  SpinEdit1 = new QSpinBox(panel1);
  // Days run 1 to 7 and hours 0 to 23, so the model only gets values in those ranges.
  SpinEdit1->setRange(1, 7);
  SpinEdit1->setValue(model_.SpinEdit1);
  Daylabel = new QLabel(QString::fromLatin1(model_.Daylabel.c_str()), panel1);
  auto* dayRow = new QHBoxLayout;
  dayRow->addWidget(SpinEdit1);
  dayRow->addWidget(Daylabel);
  form1->addRow("Day of the week", dayRow);
  SpinEdit2 = new QSpinBox(panel1);
  SpinEdit2->setRange(0, 23);
  SpinEdit2->setValue(model_.SpinEdit2);
  form1->addRow("Hour of day", SpinEdit2);
  Save1 = new QPushButton("Save", panel1);
  form1->addRow(Save1);
  form1->addRow(new QLabel("Note : Filters are set to OFF", panel1));
  column->addWidget(panel1);

  auto* panel2 = new QGroupBox("Make flat files for a period.", this);
  auto* form2 = new QFormLayout(panel2);
  DateTimePicker1 = new QDateEdit(ToQDate(model_.DateTimePicker1), panel2);
  DateTimePicker2 = new QDateEdit(ToQDate(model_.DateTimePicker2), panel2);
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker2->setCalendarPopup(true);
  form2->addRow("Start Day", DateTimePicker1);
  form2->addRow("Stop Day (not today)", DateTimePicker2);
  DoNow1 = new QPushButton("Do Now", panel2);
  form2->addRow(DoNow1);
  form2->addRow(new QLabel("Note : You can select a filter  before  entering this screen", panel2));
  column->addWidget(panel2);

  // Connected after the initial setValue calls, so filling the widgets does not call the model's
  // change handlers; the day label is reread because the model sets its text.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int day) {
    model_.SpinEdit1Change(day);
    Daylabel->setText(QString::fromLatin1(model_.Daylabel.c_str()));
  });
  connect(SpinEdit2, &QSpinBox::valueChanged, this,
          [this](int hour) { model_.SpinEdit2Change(hour); });
  connect(Save1, &QPushButton::clicked, this, [this] {
    model_.Save1Click();
    accept();
  });
  connect(DoNow1, &QPushButton::clicked, this, [this] {
    // Pulls the picker dates first so DoNow1Click works on the shown period; the spin values are
    // already in the model.
    PullDates();
    model_.DoNow1Click();
    accept();
  });
}

void TFlatFile1::PullDates() {
  model_.DateTimePicker1 = WithDate(model_.DateTimePicker1, DateTimePicker1->date());
  model_.DateTimePicker2 = WithDate(model_.DateTimePicker2, DateTimePicker2->date());
}

}  // namespace quorlen
