#pragma once
// The menu commands of the settings dialogs (Preferences, Parameters) as the
// main window carries them: each shows its dialog and applies what the
// dialog's model decided. Registered with the service registry by caption
// name.

#include <QObject>
#include <memory>

#include "mainwindow/port_options_model.h"
#include "mainwindow/preferences_model.h"
#include "mainwindow/ui/dialog_runner.h"

namespace quorlen {

class Program;
class THideRRN1;
class TMainForm;

class SettingsDialogs : public QObject, private PreferencesHost {
  Q_OBJECT
 public:
  SettingsDialogs(TMainForm& form, Program& program, ProgramContext& ctx);
  ~SettingsDialogs() override;

  // Tests replace the modal loops and the message boxes.
  DialogRunner& runner() { return runner_; }

  void PreferencesClick();
  void ParametersItemClick();
  void FiltersClick();
  void ExchangesClick();
  void DeleteClick();
  void F3filterClick();
  void F4Exchange1Click();
  void RrnToGroupClick();
  void ExcludeRRN1Click();
  THideRRN1* exclusionWindow() const { return HideRRN1; }

 private:
  // PreferencesHost.
  void SetItemVisible(const std::string& item, bool visible) override;
  void SetPortMenuCaption(const std::string& caption) override;
  void OpenComPort() override;
  void ChooseMainPort(const PortDialogOpening& opening) override;
  void SetDefaultPalette() override;
  void SizeToFont() override;
  void Tell(const std::string& text) override;
  void SaveTables();
  void RunPortDialog(const PortDialogOpening& opening);

  TMainForm& form_;
  Program& program_;
  ProgramContext& ctx_;
  DialogRunner runner_;
  PortCommand port_;
  THideRRN1* HideRRN1 = nullptr;  // made at the first use, kept for the run
};

}  // namespace quorlen
