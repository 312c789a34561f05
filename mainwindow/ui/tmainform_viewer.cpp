// The report viewer's side of the main window: the report box, the search
// form and the date and time dialog, wired to the viewer's rules.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "core/menu_items.h"
#include "mainport/main_port.h"
#include "mainwindow/palette.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/viewer_pane.h"
#include "platform/qt/latin1_text.h"
#include "program/main_timers.h"
#include "viewer/ui/tsearchform.h"
#include "viewer/ui/ttimedate.h"

namespace quorlen {
namespace {

// The index wraps modulo kPaletteSize, so any byte the viewer sends picks a palette entry instead
// of reading past the table.
QColor ColourOf(std::uint8_t index) {
  const Rgb c = StandardPalette()[index % kPaletteSize];
  return QColor(c.r, c.g, c.b);
}

}  // namespace

// What the viewer asks of the window.
MainFormViewerPane::MainFormViewerPane(TMainForm& form, TSearchForm& search, ProgramState& state,
                                       MainPort& port)
    : form_(form),
      terminal_(*form.terminalWidget()),
      viewBox_(*form.viewBox()),
      bottomLine_(*form.bottomLine()),
      messageLine_(*form.statusLine(2)),
      search_(search),
      state_(state),
      port_(port) {}

// ApplyViewerScreen compares revisions and cached values, so a call with nothing changed touches
// no widgets.
void MainFormViewerPane::ScreenChanged() {
  form_.ApplyViewerScreen();
}
void MainFormViewerPane::WriteLine(const std::string& text) {
  form_.WriteLine(text);
}
void MainFormViewerPane::MessageBeep(std::uint32_t kind) {
  form_.MessageBeep(kind);
}
void MainFormViewerPane::Status() {
  form_.ShowStatusLines();
}
// Swapping the terminal for the view box and giving it focus lets its key presses reach
// eventFilter. SizeToFont runs after the visibility change.
void MainFormViewerPane::ShowViewerFace() {
  terminal_.hide();
  viewBox_.show();
  viewBox_.setEnabled(true);
  viewBox_.setFocus();
  form_.SizeToFont();
}
// Any palette set on the message line is dropped back to the application's default, as Esc1Click
// also does.
void MainFormViewerPane::ShowLiveFace() {
  viewBox_.hide();
  bottomLine_.show();
  terminal_.show();
  terminal_.setFocus();
  messageLine_.setPalette(QApplication::palette(&messageLine_));
  form_.SizeToFont();
}
std::pair<std::string, std::string> MainFormViewerPane::SearchBoxTexts() {
  return {search_.Text1(), search_.Text2()};
}
// Restarts the viewer's idle countdown at its full kViewIdleMinutes.
void MainFormViewerPane::ResetViewIdleCountdown() {
  state_.ViewIdleCountdown = kViewIdleMinutes;
}
bool MainFormViewerPane::PrinterFound() {
  return state_.PrinterFound;
}
void MainFormViewerPane::ShowBottomLine() {
  bottomLine_.show();
}
void MainFormViewerPane::HideBottomLine() {
  bottomLine_.hide();
}
void MainFormViewerPane::PausePort(bool on) {
  port_.PausePort(on);
}

void MainFormViewerCommands::StopSearch() {
  viewer_.StopSearch();
}

void MainFormViewerCommands::OpenForChosenReport() {
  viewer_.OpenForChosenReport();
}

void MainFormViewerCommands::ShowStoredReport(const TDayIndexRecord& record) {
  viewer_.DisplayReport(record);
}

// Goes through the form's handler rather than the viewer directly, so the focus rule of
// F8prior2Click applies as for the menu item.
void MainFormViewerCommands::StepBack() {
  form_.F8prior2Click();
}

void MainFormViewerCommands::ReturnToLiveView() {
  // Esc1Click also resets the message line's palette before the viewer leaves.
  form_.Esc1Click();
}

// Must run before any of the connected slots or ApplyViewerScreen, since all of them dereference
// viewer_ and SearchForm. Caching the current colours means the first ApplyViewerScreen repaints
// only if they change.
void TMainForm::AttachViewer(ViewerController& viewer, TSearchForm& search) {
  viewer_ = &viewer;
  SearchForm = &search;
  shownColours_ = viewer_->screen().colours;

  connect(SearchForm, &TSearchForm::okClicked, this, [this] { SearchFormCommand(false); });
  connect(SearchForm, &TSearchForm::f9Clicked, this, [this] { SearchFormCommand(true); });
  connect(SearchForm, &TSearchForm::cancelClicked, this, [this] {
    // After the viewer cancels, Text1 is selected for retyping and focus goes back to the main
    // window: the view box in viewing mode, the terminal otherwise.
    viewer_->CancelBtnClick();
    SearchForm->SelectText1();
    activateWindow();  // the form was the active window
    if (ctx_.viewer.ViewingMode) {
      ViewBox->setFocus();
    } else {
      Terminal->setFocus();
    }
  });
  connect(SearchForm, &TSearchForm::historyDropped, this, [this] { viewer_->DropHistory(); });
  connect(SearchForm, &TSearchForm::viewerKey, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { ViewBoxKeyDown(key, modifiers); });
  // Printing and copying are other parts of the program; until they are
  // there the buttons say so instead of doing nothing.
  const auto printCommand = [this](const char* item) {
    // An unregistered item always gets the not-available message. A registered one runs only when
    // a printer was found or printing goes to a file, and the viewer is in viewing mode; otherwise
    // the click does nothing.
    if (!ctx_.registry.HasMenuCommand(item)) {
      viewer_->SayNotAvailable(kPrintingNotAvailable);
    } else if ((program_.state().PrinterFound || ctx_.printQueue.PrintToFile) &&
               ctx_.viewer.ViewingMode) {
      RunOwnOrRegistered(item);
    }
  };
  connect(SearchForm, &TSearchForm::printClicked, this,
          [printCommand] { printCommand(menu_item::Print1); });
  connect(SearchForm, &TSearchForm::printSequenceClicked, this,
          [printCommand] { printCommand(menu_item::PrintJob1); });
  connect(SearchForm, &TSearchForm::copyClicked, this, [this] {
    // A false result from RunOwnOrRegistered is taken to mean nothing ran, and brings the
    // not-available message.
    if (!RunOwnOrRegistered(menu_item::CopyFunction1))
      viewer_->SayNotAvailable(kCopyingNotAvailable);
  });

  // The function keys and Esc are registered by menu item name, so anything that looks these items
  // up in the registry runs the handlers below.
  ctx_.registry.AddMenuCommand(menu_item::F8prior2, [this] { F8prior2Click(); });
  ctx_.registry.AddMenuCommand(menu_item::F9Next2, [this] { F9Next2Click(); });
  ctx_.registry.AddMenuCommand(menu_item::F7Find1, [this] { F7Search1Click(); });
  ctx_.registry.AddMenuCommand(menu_item::F5Time1, [this] { DateTime1Click(); });
  ctx_.registry.AddMenuCommand(menu_item::Esc1, [this] { Esc1Click(); });
}

void TMainForm::ApplyViewerScreen() {
  const ViewerScreen& s = viewer_->screen();
  if (s.linesRevision != shownLinesRevision_) {
    shownLinesRevision_ = s.linesRevision;
    ShowReportLines(s.lines);
    // A search's first found line ("->" in front) in view, near the top.
    int found = 0;
    for (std::size_t i = 1; i < s.lines.size(); ++i) {
      if (s.lines[i].starts_with("->")) {
        found = static_cast<int>(i);
        break;
      }
    }
    // The number of whole lines the view box shows. max(1) keeps a zero line spacing from dividing
    // by zero.
    const int shown =
        ViewBox->viewport()->height() / std::max(1, ViewBox->fontMetrics().lineSpacing());
    ViewBox->verticalScrollBar()->setValue(found + 3 > shown ? found - 2 : 0);
    program_.state().N7Expanded = false;
    // Shown again for each report it applies to; its own command hides it.
    items_.at(menu_item::ExpandN71)->setVisible(s.expandN7Visible);
  }
  // Hiding happens on every call, but showing only with new lines, so once the item's own command
  // hides it, later calls for the same lines do not bring it back.
  if (!s.expandN7Visible) items_.at(menu_item::ExpandN71)->setVisible(false);
  if (!(s.colours == shownColours_)) {
    shownColours_ = s.colours;
    QPalette pal = ViewBox->palette();
    pal.setColor(QPalette::Base, ColourOf(s.colours.bg));
    pal.setColor(QPalette::Text, ColourOf(s.colours.fg));
    ViewBox->setPalette(pal);
  }
  // WA_SetCursor is set by setCursor and cleared by unsetCursor, so the cursor is switched only
  // when the wanted state differs.
  if (s.busyCursor != ViewBox->testAttribute(Qt::WA_SetCursor)) {
    if (s.busyCursor) {
      ViewBox->setCursor(Qt::WaitCursor);
    } else {
      ViewBox->unsetCursor();
    }
  }
  // Goes by revision, not text, so the same text sent again is told once per revision.
  if (s.statusLine2Revision != shownStatusRevision_) {
    shownStatusRevision_ = s.statusLine2Revision;
    // What the viewer found stays readable; an empty text withdraws it.
    program_.messageLine().Tell(Teller::Viewer, s.statusLine2);
  }
  for (const char* item : {menu_item::Print1, menu_item::PrintJob1}) {
    // Each print item needs both the viewer's permission and a registered command.
    items_.at(item)->setEnabled(s.printItemsEnabled && ctx_.registry.HasMenuCommand(item));
  }
  SearchForm->Apply(s);
}

// Both texts and the and/or choice are read before the call. F9 searches on with F9Click, OK
// starts with OkBtnClick. Text1 is then selected so the next typing replaces it.
void TMainForm::SearchFormCommand(bool forward) {
  const std::string text1 = SearchForm->Text1();
  const std::string text2 = SearchForm->Text2();
  const std::uint16_t andOr = SearchForm->AndOr();
  if (forward) {
    viewer_->F9Click(text1, text2, andOr);
  } else {
    viewer_->OkBtnClick(text1, text2, andOr);
  }
  SearchForm->SelectText1();
}

void TMainForm::F8prior2Click() {
  viewer_->F8prior2Click();
  // An open search form keeps the focus. Otherwise the visible view box takes it back.
  if (ViewBox->isVisible() && !SearchForm->isVisible()) ViewBox->setFocus();
}

void TMainForm::F9Next2Click() {
  viewer_->F9Next2Click();
  if (ViewBox->isVisible() && !SearchForm->isVisible()) ViewBox->setFocus();
}

void TMainForm::F7Search1Click() {
  viewer_->F7Search1Click();
}

void TMainForm::Esc1Click() {
  // The message line goes back to the default palette before the viewer handles Esc.
  StatusLine2->setPalette(QApplication::palette(StatusLine2));
  viewer_->Esc1Click();
  // A refresh of the message line.
  StatusLine2->setText(StatusLine2->text());
}

void TMainForm::DateTime1Click() {
  // The viewer can refuse the jump; then no dialog appears and EndDateTimeJump is not called.
  if (!viewer_->BeginDateTimeJump()) return;
  bool ok = false;
  {
    // The dialog is scoped so it is destroyed before EndDateTimeJump runs. The date and time it
    // ends with are stored even when it is cancelled; ok tells the viewer whether to act on them.
    TTimeDate dialog(ctx_.viewer.GotoDate, ctx_.viewer.GotoTime, ctx_.clock, this);
    ok = dialog.exec() == QDialog::Accepted;
    ctx_.viewer.GotoDate = dialog.GotoDate();
    ctx_.viewer.GotoTime = dialog.GotoTime();
  }
  viewer_->EndDateTimeJump(ok);
  if (!SearchForm->isVisible()) ViewBox->setFocus();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ViewBox && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A true result from ViewBoxKeyDown consumes the key. Other keys and events go to the base
    // class.
    if (ViewBoxKeyDown(key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace quorlen
