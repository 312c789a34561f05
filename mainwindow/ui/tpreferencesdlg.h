#pragma once
// The Preferences dialog: 24 check boxes in two panels; the rules of which
// box is enabled and what OK stores are in PreferencesModel.

#include <QDialog>
#include <map>
#include <string>

#include "mainwindow/preferences_model.h"

class QCheckBox;

namespace quorlen {

struct DialogRunner;

class TPreferencesDlg : public QDialog {
  Q_OBJECT
 public:
  TPreferencesDlg(const Settings& settings, std::string workDir, const DialogRunner& runner,
                  QWidget* parent = nullptr);

  const PreferencesModel& model() const { return model_; }
  QCheckBox* box(const std::string& name) const { return boxes_.at(name); }
  // OK: the server question first; No keeps the dialog open.
  void OKBtnClick();

 private:
  void Refresh();

  const Settings& settings_;
  std::string workDir_;
  const DialogRunner& runner_;
  PreferencesModel model_;
  std::map<std::string, QCheckBox*> boxes_;
};

}  // namespace quorlen
