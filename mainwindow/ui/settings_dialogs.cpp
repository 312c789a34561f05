/*
 * Carries the settings menu commands for the main window. The constructor registers one closure
 * per menu item with the program's service registry, each capturing this; the destructor removes
 * the same nine items, so no command can call into a destroyed object. Each command runs its
 * dialog through runner_, writes an accepted result into the shared ProgramContext (settings,
 * state, tables) and saves it. The object also serves as the PreferencesHost through which the
 * preference steps reach the menu, the port and the form.
 */
#include "mainwindow/ui/settings_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include "core/menu_items.h"
#include "core/small_routines.h"
#include "mainwindow/ui/tcomportoptions.h"
#include "mainwindow/ui/tfilterdlg.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/tpreferencesdlg.h"
#include "mainwindow/ui/trrndialogs.h"
#include "mainwindow/ui/tselectdlgs.h"
#include "mainwindow/ui/ttabledlgs.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/sound_player.h"

namespace quorlen {

SettingsDialogs::SettingsDialogs(TMainForm& form, Program& program, ProgramContext& ctx)
    : QObject(&form),
      form_(form),
      program_(program),
      ctx_(ctx),
      port_(ctx.settings, ctx.state, program.state(), program.portEngine().state(),
            program.portEngine().port()) {
  ServiceRegistry& r = program.registry();
  r.AddMenuCommand(menu_item::Preferences, [this] { PreferencesClick(); });
  r.AddMenuCommand(menu_item::ParametersAltP2, [this] { ParametersItemClick(); });
  r.AddMenuCommand(menu_item::Filters, [this] { FiltersClick(); });
  r.AddMenuCommand(menu_item::Exchanges, [this] { ExchangesClick(); });
  r.AddMenuCommand(menu_item::Delete, [this] { DeleteClick(); });
  r.AddMenuCommand(menu_item::F3Filter1, [this] { F3filterClick(); });
  r.AddMenuCommand(menu_item::F4Exch1, [this] { F4Exchange1Click(); });
  r.AddMenuCommand(menu_item::RrnToGroup, [this] { RrnToGroupClick(); });
  r.AddMenuCommand(menu_item::ExcludeRRN1, [this] { ExcludeRRN1Click(); });
}

SettingsDialogs::~SettingsDialogs() {
  ServiceRegistry& r = program_.registry();
  r.RemoveMenuCommand(menu_item::Preferences);
  // Exactly the eight items registered after Preferences in the constructor; a name left out here
  // would keep a closure over a freed this.
  for (const char* item :
       {menu_item::ParametersAltP2, menu_item::Filters, menu_item::Exchanges, menu_item::Delete,
        menu_item::F3Filter1, menu_item::F4Exch1, menu_item::RrnToGroup, menu_item::ExcludeRRN1}) {
    r.RemoveMenuCommand(item);
  }
}

// --- Preferences ---------------------------------------------------------------

void SettingsDialogs::PreferencesClick() {
  ProgramContext& ctx = ctx_;
  // The switches are taken before the dialog, so the steps run afterwards come from comparing them
  // with the switches after it.
  const PreferenceSwitches before = PreferenceSwitches::Of(ctx.settings.preferences);
  // Set before the dialog so a rejected dialog's early return leaves it true; it is cleared only
  // on OK.
  ctx.state.DialogCancelled = true;
  {
    // The inner scope destroys the dialog before the preference steps below run.
    TPreferencesDlg dialog(ctx.settings, ctx.state.WorkDir, runner_, &form_);
    if (runner_.Run(dialog) != QDialog::Accepted) return;
    ctx.state.DialogCancelled = false;
    // Each failure ApplyPreferences returns is told through the runner one at a time; failures do
    // not stop the steps below.
    for (const std::string& failure :
         ApplyPreferences(ctx.settings, ctx.state, program_.portEngine().state(), dialog.model())) {
      runner_.Tell(&form_, FromLatin1(failure));
    }
  }
  RunPreferenceSteps(ctx, program_.portEngine().state(), program_.poster(), *this,
                     PreferenceSteps(before, PreferenceSwitches::Of(ctx.settings.preferences)));
}

void SettingsDialogs::SetItemVisible(const std::string& item, bool visible) {
  QAction* action = form_.menuItem(item);
  // An unknown item name is ignored, and the menu is then not refreshed.
  if (action == nullptr) return;
  action->setVisible(visible);
  // The service the dialog switched made or freed the item's window: the
  // menu's own rule says which items are usable now.
  form_.RefreshMenu();
}

void SettingsDialogs::SetPortMenuCaption(const std::string& caption) {
  form_.SetPortMenuCaption(caption);
}

void SettingsDialogs::OpenComPort() {
  program_.portEngine().port().OpenComPort();
}

void SettingsDialogs::ChooseMainPort(const PortDialogOpening& opening) {
  RunPortDialog(opening);
}

void SettingsDialogs::SetDefaultPalette() {
  form_.RenewPalette();
}

void SettingsDialogs::SizeToFont() {
  form_.SizeToFont();
}

void SettingsDialogs::Tell(const std::string& text) {
  // Preference messages go to the message line under their own teller rather than into a box.
  program_.messageLine().Tell(Teller::Preferences, text);
}

// --- Parameters --------------------------------------------------------------

void SettingsDialogs::ParametersItemClick() {
  // The same path ChooseMainPort takes, with an empty opening.
  RunPortDialog({});
}

void SettingsDialogs::RunPortDialog(const PortDialogOpening& opening) {
  ProgramContext& ctx = ctx_;
  Guarded(ctx.state, "ParametersItemClick", [&] {
    // Start chooses the way: Nothing ends here, ShowMultiWindow switches the multi-link service on
    // instead of the dialog, and only OpenDialog goes on.
    switch (port_.Start()) {
      case PortCommand::Begin::Nothing:
        return;
      case PortCommand::Begin::ShowMultiWindow:
        ctx.registry.SwitchService(kMultiLinkService, true);
        return;
      case PortCommand::Begin::OpenDialog:
        break;
    }
    bool ok = false;
    {
      // The model is stored into the port settings only on OK and inside the scope, so the dialog
      // is gone before port_ acts on the new settings.
      TComPortOptions dialog(ctx.settings.port, PortListEntries(ctx.state.WorkDir), runner_, &form_,
                             opening);
      ok = runner_.Run(dialog) == QDialog::Accepted;
      if (ok) dialog.model().Store(ctx.settings.port);
    }
    // Every Start that reaches the dialog ends in either Cancel or Ok.
    if (!ok) {
      port_.Cancel();
      return;
    }
    std::string failure;
    // Between network ports the port opens again after a countdown on the
    // program's second, shown in the port's own panel.
    port_.Ok(failure);
    // An empty failure text means the change went through; otherwise it is told.
    if (!failure.empty()) runner_.Tell(&form_, FromLatin1(failure));
  });
}

// --- the tables ----------------------------------------------------------------

void SettingsDialogs::SaveTables() {
  // Shared by the Filters, Exchanges and Delete commands; a failed save is told, and the tables in
  // memory stay as edited.
  const std::string failure = SaveReferenceTables(ctx_.tables, ctx_.state);
  if (!failure.empty()) runner_.Tell(&form_, FromLatin1(failure));
}

void SettingsDialogs::FiltersClick() {
  ProgramContext& ctx = ctx_;
  bool ok = false;
  {
    TFilterDlg dialog(ctx.tables, runner_, &form_);
    ok = runner_.Run(dialog) == QDialog::Accepted;
  }
  // Unlike the other table commands, the flag is set only after the dialog, from its outcome.
  ctx.state.DialogCancelled = !ok;
  if (ok) {
    SaveTables();
  } else {
    ReadSettings(ctx.state, ctx.tables);  // the dialog's edits went into the tables: drop them
  }
  // In viewing mode the active filter mask is rebuilt after either outcome, since the tables were
  // either saved or read back.
  if (ctx.viewer.ViewingMode) RefreshActiveFilterMask(ctx.tables);
}

void SettingsDialogs::ExchangesClick() {
  ProgramContext& ctx = ctx_;
  ctx.state.DialogCancelled = true;
  TExchangeDlg dialog(ctx.tables, runner_, &form_);
  if (runner_.Run(dialog) != QDialog::Accepted) return;
  ctx.state.DialogCancelled = false;
  // Dialog name n goes to ExchangeNames entry n+1, so entry 0 is never written; three names fill
  // entries 1 to 3.
  for (std::size_t n = 0; n < dialog.names().size(); ++n) {
    ctx.tables.ExchangeNames.at(n + 1) = dialog.names()[n];
  }
  // The multi-link window is told only when that service currently exists.
  if (ctx.registry.multiLink) ctx.registry.multiLink->ExchangeNamesChanged();
  SaveTables();
}

void SettingsDialogs::DeleteClick() {
  ProgramContext& ctx = ctx_;
  ctx.state.DialogCancelled = true;
  TDeleteDlg dialog(ctx.tables, runner_, &form_);
  if (runner_.Run(dialog) != QDialog::Accepted) return;
  ctx.state.DialogCancelled = false;
  // Unlike the exchange names, retention months map index for index, starting at group 0.
  for (std::size_t g = 0; g < dialog.months().size(); ++g) {
    ctx.tables.GroupRetention.at(g) = dialog.months()[g];
  }
  SaveTables();
}

void SettingsDialogs::F3filterClick() {
  ViewerController& viewer = form_.viewer();
  // If the viewer refuses to begin a selection, no dialog opens and no End call follows.
  if (!viewer.BeginSelectFilter()) return;
  bool cancelled = true;
  int value = 0;
  {
    ProgramContext& ctx = ctx_;
    TSFilter dialog(ctx.tables, &form_);
    cancelled = runner_.Run(dialog) != QDialog::Accepted;
    // The value is read even when cancelled; EndSelectFilter gets the cancelled flag and decides.
    // The cast keeps the low eight bits only, so 300 would arrive as 44.
    value = dialog.rule().value();
  }
  viewer.EndSelectFilter(cancelled, static_cast<std::uint8_t>(value));
}

void SettingsDialogs::F4Exchange1Click() {
  ViewerController& viewer = form_.viewer();
  if (!viewer.BeginSelectExchange()) return;
  bool cancelled = true;
  int value = 0;
  {
    ProgramContext& ctx = ctx_;
    TSelExch dialog(ctx.tables, &form_);
    cancelled = runner_.Run(dialog) != QDialog::Accepted;
    value = dialog.rule().value();
  }
  viewer.EndSelectExchange(cancelled, static_cast<std::uint8_t>(value));
}

// --- RRNs ----------------------------------------------------------------------

void SettingsDialogs::RrnToGroupClick() {
  ProgramContext& ctx = ctx_;
  // Any playing sound is stopped before the dialog opens; the dialog gets its own play, beep and
  // stop actions below.
  form_.StopSound();
  ctx.state.DialogCancelled = true;
  SoundActions sounds{[this](const std::string& path) {
                        // The path is converted from the local 8-bit encoding before it reaches
                        // the player.
                        form_.sounds().PlayWave(QString::fromLocal8Bit(path.c_str()));
                      },
                      [this](unsigned kind) { form_.MessageBeep(kind); },
                      [this] { form_.StopSound(); }};
  TRrnToGrp dialog(ctx.tables, ctx.state.WorkDir, runner_, std::move(sounds), &form_);
  // The dialog edits a copy: anything but OK leaves the tables and files.
  if (runner_.Run(dialog) != QDialog::Accepted) return;
  ctx.state.DialogCancelled = false;
  // Saving writes both the tables and the edited copy; each failure text is told separately.
  for (const std::string& failure : SaveRrnTables(ctx.state, ctx.tables, dialog.editor())) {
    runner_.Tell(&form_, FromLatin1(failure));
  }
}

void SettingsDialogs::ExcludeRRN1Click() {
  ProgramContext& ctx = ctx_;
  // Made on the first call as a child of the form and reused afterwards, so a later call refreshes
  // and re-places the same window.
  if (HideRRN1 == nullptr) HideRRN1 = new THideRRN1(ctx.tables.ExclusionList, &form_);
  HideRRN1->Refresh();
  if (ctx.viewer.ViewingMode) {
    // In viewing mode the edit is pre-filled with the RRN the viewer shows, padded to five places.
    HideRRN1->RRN_edit1->setText(FromLatin1(IntToStrPad(form_.viewer().DisplayedRrn(), 5, true)));
  }
  // Right edge on the main window's left edge, bottoms level.
  const QRect main = form_.frameGeometry();
  HideRRN1->move(main.left() - HideRRN1->frameGeometry().width(),
                 main.top() + main.height() - HideRRN1->frameGeometry().height());
  HideRRN1->show();
  HideRRN1->raise();
}

}  // namespace quorlen
