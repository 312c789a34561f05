// The keys of the main window's two faces: Qt's key codes into the key map,
// and what its commands do here.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "core/small_routines.h"
#include "mainport/paste_import.h"
#include "mainwindow/key_command_map.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/view_font.h"
#include "platform/qt/help_topics.h"

namespace quorlen {
namespace {

// Turns a Qt key code into the key map's key. Of the letters only C, F, O, P and V are named, so
// any other key, digits and other letters included, reaches the map as Key::Other.
Key KeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_F1:
      return Key::F1;
    case Qt::Key_F2:
      return Key::F2;
    case Qt::Key_F3:
      return Key::F3;
    case Qt::Key_F4:
      return Key::F4;
    case Qt::Key_F5:
      return Key::F5;
    case Qt::Key_F6:
      return Key::F6;
    case Qt::Key_F7:
      return Key::F7;
    case Qt::Key_F8:
      return Key::F8;
    case Qt::Key_F9:
      return Key::F9;
    case Qt::Key_F10:
      return Key::F10;
    case Qt::Key_F11:
      return Key::F11;
    case Qt::Key_F12:
      return Key::F12;
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    case Qt::Key_PageUp:
      return Key::PageUp;
    case Qt::Key_PageDown:
      return Key::PageDown;
    case Qt::Key_Home:
      return Key::Home;
    case Qt::Key_End:
      return Key::End;
    case Qt::Key_Tab:
      return Key::Tab;
    case Qt::Key_Escape:
      return Key::Escape;
    case Qt::Key_C:
      return Key::C;
    case Qt::Key_F:
      return Key::F;
    case Qt::Key_O:
      return Key::O;
    case Qt::Key_P:
      return Key::P;
    case Qt::Key_V:
      return Key::V;
    default:
      return Key::Other;
  }
}

// Only Shift, Ctrl, Alt and Meta count here, so Shift on a keypad key still equals KeyMods::Shift
// in TerminalKeyDown.
KeyMods ModsOf(Qt::KeyboardModifiers m) {
  // The keypad and group-switch flags are not modifiers.
  return ExactMods(m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                   m.testFlag(Qt::AltModifier), m.testFlag(Qt::MetaModifier));
}

// Fires the slider action times times; a times of zero or less scrolls nothing.
void Scroll(QAbstractSlider* bar, QAbstractSlider::SliderAction action, int times = 1) {
  for (int i = 0; i < times; ++i) bar->triggerAction(action);
}

// Characters beyond Latin-1 have no byte: they become '?'.
std::string ClipboardBytes(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) out += c.unicode() > 0xFF ? '?' : static_cast<char>(c.unicode());
  return out;
}

// The font dialog of fixed-pitch fonts, from font; on OK font and stored take
// the choice.
bool ChooseFont(QWidget* parent, const char* title, QFont& font, FontSpec& stored) {
  // ok starts false, so a cancelled dialog leaves both font and stored as they were.
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, parent, title, QFontDialog::MonospacedFonts);
  if (!ok) return false;
  font = chosen;
  stored = FontSpecOf(chosen, stored);
  return true;
}

}  // namespace

// Printing counts as possible only in viewing mode, with a printer found or printing to a file.
// The map decides the command from the face, key, modifiers and this state; this switch only
// carries it out.
bool TMainForm::RunKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool viewerFace) {
  const KeyState state{
      ctx_.settings.preferences.SupportServer, ctx_.settings.preferences.UseMulti,
      (program_.state().PrinterFound || ctx_.printQueue.PrintToFile) && ctx_.viewer.ViewingMode};
  const KeyOutcome out = MapKey(viewerFace ? KeyFace::Viewer : KeyFace::Terminal, KeyOf(key),
                                ModsOf(modifiers), state);
  // The bars are fetched for every key, so ViewBox must already exist even in the live face.
  QScrollBar* v = ViewBox->verticalScrollBar();
  QScrollBar* h = ViewBox->horizontalScrollBar();
  switch (out.command) {
    case KeyCommand::None:
      break;
    case KeyCommand::HelpContents:
      HelpContents();
      break;
    case KeyCommand::SendBreak:
      // A break the port takes beeps with the kind the map chose; a refused one goes to
      // BreakRefused.
      if (program_.portEngine().port().SendBreak(out.breakText, out.echo)) {
        MessageBeep(out.beep);
      } else {
        BreakRefused();
      }
      break;
    case KeyCommand::BareBreak:
      Break1Click();
      break;
    case KeyCommand::ServerFilter:
    case KeyCommand::SelectFilter:
    case KeyCommand::SelectExchange:
    case KeyCommand::PaperControl:
    case KeyCommand::Print:
    case KeyCommand::PrintJob:
      // These six commands belong to registered subsystems and run through the registry by name,
      // not here.
      ctx_.registry.RunMenuCommand(RegisteredCommandName(out.command));
      break;
    case KeyCommand::DateTimeJump:
      DateTime1Click();
      break;
    case KeyCommand::ImportControl:
      F6IncludeClick();
      break;
    case KeyCommand::EnterViewer:
      // viewer_ is only set by AttachViewer, so the viewer commands need it to have run first.
      viewer_->EnterViewer();
      break;
    case KeyCommand::Search:
      F7Search1Click();
      break;
    case KeyCommand::StopSearch:
      viewer_->StopSearch();
      break;
    case KeyCommand::Prior:
      F8prior2Click();
      break;
    case KeyCommand::Next:
      F9Next2Click();
      break;
    case KeyCommand::PasteImport:
      // Empty clipboard text starts nothing.
      if (const QClipboard* clip = QApplication::clipboard(); !clip->text().isEmpty()) {
        PasteClipboard(clip->text());
      }
      break;
    case KeyCommand::Compress1567:
      viewer_->Compress1567();
      // The focus goes to the report box so its keys work after the compress.
      ViewBox->setFocus();
      break;
    case KeyCommand::FlatFileNow:
      // The exports' own command holds "Copy" off while an export is due.
      ctx_.registry.RunMenuCommand(RegisteredCommandName(out.command));
      break;
    case KeyCommand::ScrollLineUp:
      Scroll(v, QAbstractSlider::SliderSingleStepSub);
      break;
    case KeyCommand::ScrollLineDown:
      Scroll(v, QAbstractSlider::SliderSingleStepAdd);
      break;
    case KeyCommand::ScrollPageUp:
      Scroll(v, QAbstractSlider::SliderPageStepSub);
      break;
    case KeyCommand::ScrollPageDown:
      Scroll(v, QAbstractSlider::SliderPageStepAdd);
      break;
    case KeyCommand::ScrollPageLeft:
      Scroll(h, QAbstractSlider::SliderPageStepSub);
      break;
    case KeyCommand::ScrollPageRight:
      Scroll(h, QAbstractSlider::SliderPageStepAdd);
      break;
    case KeyCommand::ScrollHome:
      // Eight page steps rather than a jump, so the top is reached only from within eight pages:
      // ten pages down ends two pages down.
      Scroll(v, QAbstractSlider::SliderPageStepSub, 8);
      break;
    case KeyCommand::ScrollEnd:
      // Eight pages down, then one back up: within eight pages of the end this leaves the view one
      // page above the bottom.
      Scroll(v, QAbstractSlider::SliderPageStepAdd, 8);
      Scroll(v, QAbstractSlider::SliderPageStepSub);
      break;
    case KeyCommand::CopySelection:
      ViewBox->copy();
      break;
    case KeyCommand::LeaveViewer:
      Esc1Click();
      break;
  }
  // What the caller learns is the map's swallow flag, whether or not a command ran.
  return out.swallow;
}

void TMainForm::TerminalKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // The Shift hint shows in both faces, before the viewing-mode check.
  if (ModsOf(modifiers) == KeyMods::Shift) SetStatusLine(2, kShiftHint);
  // The live view only: the viewer's report box has its own keys.
  if (!ctx_.viewer.ViewingMode) RunKeyCommand(key, modifiers, false);
}

void TMainForm::TerminalKeyUp(int /*key*/, Qt::KeyboardModifiers modifiers) {
  // The hint is cleared only when the modifiers reported with the release are Shift alone.
  if (ModsOf(modifiers) == KeyMods::Shift) SetStatusLine(2, "");
}

bool TMainForm::ViewBoxKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Any key in the report box, even one without a command, restarts the viewer's idle countdown.
  program_.state().ViewIdleCountdown = kViewIdleMinutes;
  return RunKeyCommand(key, modifiers, true);
}

void TMainForm::PasteClipboard(const QString& text) {
  SharedState& st = ctx_.state;
  // "rep.lll" is the file a running or ending import reads: left alone.
  if (ctx_.mainPort.ImportRunning || ctx_.mainPort.ImportEndCountdown > 0 || st.WorkDir.empty())
    return;
  // The file's name is simply appended to WorkDir.
  const std::string path = st.WorkDir + kImportFileName;
  const int err = WritePasteImport(path, ClipboardBytes(text));
  // A failed write starts no import and shows nothing.
  if (err == 0) program_.portEngine().import().Start();
}

void TMainForm::HelpContents() {
  ShowHelpTopic(0);
}

void TMainForm::Online1Click() {
  QFont font = Terminal->font();
  // Settings are copied before the dialog, so WriteFonts writes only what the choice changed;
  // Cancel returns with nothing changed.
  const SettingsValues before = ctx_.settings;
  if (!ChooseFont(this, "Online", font, ctx_.settings.terminal.OnlineFont)) return;
  Terminal->setTerminalFont(font);
  WriteFonts(before);
  // The online font only changes the layout inside the frame, where the viewing font resizes the
  // window by SizeToFont.
  FormResize();
}

void TMainForm::ViewingClick() {
  QFont font = ViewBox->font();
  const SettingsValues before = ctx_.settings;
  if (!ChooseFont(this, "Viewing", font, ctx_.settings.terminal.ViewFont)) return;
  ViewBox->setFont(font);
  WriteFonts(before);
  SizeToFont();
}

void TMainForm::WriteFonts(const SettingsValues& before) {
  if (const int err = WriteChangedSettings(before, ctx_.settings, ctx_.state); err != 0) {
    // The error names the whole settings path and the writer's error number.
    messages_.ErrorBox("The settings file " + ctx_.state.WorkDir + kSettingsFileName +
                       " could not be written (error " + std::to_string(err) + ")");
  }
}

void TMainForm::Break1Click() {
  if (!program_.portEngine().port().SendBareBreak()) BreakRefused();
}

void TMainForm::BreakRefused() {
  // A break that cannot even wait its turn beeps plainly and says why.
  MessageBeep(0);
  // The message line gets the port's own reason for refusing.
  program_.messageLine().Tell(Teller::Port, program_.portEngine().port().BreakRefused());
}

}  // namespace quorlen
