#pragma once
// The call-out setup dialog "Call Out": eight pages of widgets over
// CallOutSettingsForm, which holds every rule. Closing it by the title bar
// is Cancel. The SMS page's test button sends through the call-out's SMS
// channel, the call-out window showing its lines.

#include <QDialog>
#include <functional>
#include <memory>

#include "callout/callout_channels.h"
#include "callout/callout_setup.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace quorlen {

class TCallOutSetup : public QDialog {
  Q_OBJECT
 public:
  struct Environment {
    // The serial devices offered for the modem and the SMS modem.
    std::vector<std::string> devices;
    // The canonical device behind a port text ("COMn" or a path).
    std::function<std::string(const std::string&)> devicePath;
    // The SMS channel the test SMS goes through, and the call-out window
    // that shows its lines; may be null.
    SmsChannel* sms = nullptr;
    CallOutWindow* callOutWindow = nullptr;
    // The modem's commands were edited ("Setup"): give them to the modem.
    std::function<void(const ModemConfig&)> modemConfigChanged;
    // The phone book's last chosen name, kept for the program's life.
    std::string* lastPhonebookName = nullptr;
    // Message boxes; unset: Qt's boxes.
    std::function<void(const std::string&)> error;
    std::function<bool(const std::string&)> confirm;
    // The address of a help topic, empty when the help has none (Help is
    // then hidden); unset: the shipped help page beside the program.
    std::function<QString(int)> helpTopicUrl;
  };
  TCallOutSetup(ProgramContext& ctx, Environment env, QWidget* parent = nullptr);
  ~TCallOutSetup() override;

  CallOutSettingsForm& form() { return form_; }

  QTabWidget* PageControl1 = nullptr;
  QComboBox *PortComboBox = nullptr, *ComboBox1 = nullptr, *FirstName = nullptr,
            *SecondName = nullptr;
  QListWidget *ScheduleList = nullptr, *TriggerStringBox = nullptr, *DestNbrList1 = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QSpinBox *Hour = nullptr, *Minutes = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QWidget* TriggerPanel = nullptr;
  std::array<QLineEdit*, 4> TriggerString{};
  QLineEdit *SMSText1 = nullptr, *SMSDestNbr1 = nullptr, *SMStext2 = nullptr;
  QPushButton *OkBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildModemPage();
  QWidget* BuildSchedulerPage();
  QWidget* BuildRrnPage();
  QWidget* BuildEmailPage();
  QWidget* BuildCallOutPage();
  QWidget* BuildPagerPage();
  QWidget* BuildTriggerPage();
  QWidget* BuildSmsPage();
  QCheckBox* Box(QWidget* page, const char* name, const char* caption,
                 bool CallOutSettings::*member);
  QLineEdit* Edit(QWidget* page, const char* name, const char* caption,
                  std::string CallOutSettings::*member, int maxLength = 255);
  QLineEdit* NumberEdit(QWidget* page, const char* name, const char* caption,
                        std::string CallOutSettingsForm::*text);
  void Show();  // the form's state into the widgets
  void Take();  // the widgets into the form
  void ApplyEnabling();
  void ShowGrid();
  void ShowTriggers(int select);
  void ShowSchedule(int select);
  void SetTriggerpanel(bool show);
  void SetupModemClick();
  void Error(const std::string& text);

  ProgramContext& ctx_;
  Environment env_;
  CallOutSettingsForm form_;
  bool triggerEditMode_ = false;
  bool ended_ = false;
  struct BoxBinding {
    QCheckBox* box;
    bool CallOutSettings::*member;
  };
  struct EditBinding {
    QLineEdit* edit;
    std::string CallOutSettings::*member;
  };
  struct NumberBinding {
    QLineEdit* edit;
    std::string CallOutSettingsForm::*text;
  };
  std::vector<BoxBinding> boxes_;
  std::vector<EditBinding> edits_;
  std::vector<NumberBinding> numbers_;
};

// Runs the dialog as the call-out window's setup (the menu's "Call-Out"):
// OK writes [CallOut] and [Port] again, any other end reads them back from
// the settings file. True when it ended with OK.
bool SetupCallOutPageControl(ProgramContext& ctx, TCallOutSetup::Environment env, QWidget* owner);

// The serial devices of the machine, for the device lists.
std::vector<std::string> SerialDeviceNames();

}  // namespace quorlen
