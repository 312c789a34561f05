/*
 * Builds the "Goto Date - Time" dialog around a TimeDateModel, which holds the date, the time and
 * their rules. The dialog has two line edits for the texts, six spin boxes for the date and time
 * parts, and Now, OK and Cancel buttons. Show copies the model into every widget. While it runs,
 * the showing_ flag stops the valueChanged signals that Show itself causes from feeding back into
 * the model. Leaving an edit or moving a spin box updates the model and redraws. Every way of
 * closing passes through done, which gives the model the final edit texts and calls its Close.
 */
#include "viewer/ui/ttimedate.h"
#include "platform/qt/latin1_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace quorlen {
TTimeDate::TTimeDate(const std::string& GotoDate, const std::string& GotoTime, const Clock& clock,
                     QWidget* parent)
    : QDialog(parent), model_(GotoDate, GotoTime), clock_(clock) {
  setObjectName("TimeDate");
  setWindowTitle("Goto Date - Time");
  auto* layout = new QGridLayout(this);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setMaxLength(static_cast<int>(TimeDateModel::kDateEditMax));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setMaxLength(static_cast<int>(TimeDateModel::kTimeEditMax));
  layout->addWidget(new QLabel("Date", this), 0, 0);
  layout->addWidget(Edit1, 0, 1);
  layout->addWidget(new QLabel("Time", this), 0, 2);
  layout->addWidget(Edit2, 0, 3);
  connect(Edit1, &QLineEdit::editingFinished, this, &TTimeDate::EditExit);
  connect(Edit2, &QLineEdit::editingFinished, this, &TTimeDate::EditExit);

  static const char* const kNames[] = {"YearSpin", "MonthSpin",  "DaySpin",
                                       "HourSpin", "MinuteSpin", "SecondSpin"};
  static const char* const kLabels[] = {"Year", "Month", "Day", "Hour", "Min.", "Sec."};
  for (int s = 0; s < TimeDateModel::kSpinCount; ++s) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(kNames[s]);
    spin->setRange(TimeDateModel::kRanges[s].min, TimeDateModel::kRanges[s].max);
    Spins[s] = spin;
    // The spin boxes go three to a row from row 1, each label just left of its box. For example, s
    // = 4 (minutes) lands in row 2, with the label in column 2 and the box in column 3.
    layout->addWidget(new QLabel(kLabels[s], this), 1 + s / 3, 2 * (s % 3));
    layout->addWidget(spin, 1 + s / 3, 2 * (s % 3) + 1);
    connect(spin, &QSpinBox::valueChanged, this, [this, s](int value) {
      if (showing_) return;
      model_.SetSpin(static_cast<TimeDateModel::Spin>(s), value);
      Show();
    });
  }

  Now1 = new QPushButton("Now", this);
  Now1->setObjectName("Now1");
  Now1->setAutoDefault(false);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAutoDefault(false);
  layout->addWidget(Now1, 3, 0);
  layout->addWidget(OKBtn, 3, 2);
  layout->addWidget(CancelBtn, 3, 3);
  connect(Now1, &QPushButton::clicked, this, [this] {
    model_.Now(clock_.Now());
    Show();
    // Now sets the model to the clock's present time, shows it, and closes the dialog as accepted
    // at once.
    accept();
  });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  Show();
  // The dialog opens on the edits as they were given.
  Edit1->setText(FromLatin1(model_.Edit1()));
  Edit2->setText(FromLatin1(model_.Edit2()));
  // The focus is set from the event loop once the dialog is up, so the date edit has the cursor
  // when the dialog opens.
  QTimer::singleShot(0, Edit1, [this] { Edit1->setFocus(); });
}

void TTimeDate::Show() {
  showing_ = true;
  Edit1->setText(FromLatin1(model_.Edit1()));
  Edit2->setText(FromLatin1(model_.Edit2()));
  for (int s = 0; s < TimeDateModel::kSpinCount; ++s) {
    Spins[s]->setValue(model_.Value(static_cast<TimeDateModel::Spin>(s)));
  }
  showing_ = false;
}

void TTimeDate::EditExit() {
  if (showing_) return;
  model_.SetEdit1(Latin1Bytes(Edit1->text()));
  model_.SetEdit2(Latin1Bytes(Edit2->text()));
  model_.EditExit();
  Show();
}

void TTimeDate::done(int result) {
  // Texts still being typed reach the model too, whether OK, Cancel, Now or Esc closed the dialog.
  model_.SetEdit1(Latin1Bytes(Edit1->text()));
  model_.SetEdit2(Latin1Bytes(Edit2->text()));
  model_.Close();
  QDialog::done(result);
}

}  // namespace quorlen
