#include "printing/ui/printing_ui.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

#include "copying/ui/tchangedisk.h"
#include "core/program_context.h"
#include "mainwindow/ui/tmainform.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/tbtnrightdlg1.h"

namespace quorlen {
namespace {

constexpr const char* kFontAdvice =
    "Printer fonts selection:\n"
    "Choose a fixed-pitch font for the reports.\n"
    "A font of 10 characters per inch gets its 15 cpi sister for reports "
    "wider than 80 characters, 12 cpi gets 17 cpi and 15 cpi gets 20 cpi.\n"
    "The size sets the height of a line; 72 lines make a page.";

}  // namespace

PrintingUi::PrintingUi(TMainForm& form, PrintSubsystem& printing)
    : form_(form),
      printing_(printing),
      surface_(std::make_unique<QtPrintSurface>(form.context())),
      catalog_(std::make_unique<QtPrinterCatalog>()) {
  FontHelp = new QPlainTextEdit(&form_);
  FontHelp->setObjectName("FontHelp");
  FontHelp->setReadOnly(true);
  FontHelp->setPlainText(kFontAdvice);
  FontHelp->hide();
  printing_.Attach(surface_.get(), catalog_.get(), this);
  auto* eject = new QShortcut(QKeySequence(Qt::Key_F12), &form_);
  eject->setObjectName("PrinterEject");
  QObject::connect(eject, &QShortcut::activated, &form_, [this] { printing_.Eject(); });
}

PrintingUi::~PrintingUi() {
  printing_.Attach(nullptr, nullptr, nullptr);
}

std::string PrintingUi::Title() {
  return form_.windowTitle().toLatin1().toStdString();
}

void PrintingUi::MessageBeep(std::uint32_t kind) {
  form_.MessageBeep(kind);
}

std::int64_t PrintingUi::MeasureFreeKB() {
  ProgramContext& ctx = form_.context();
  CheckDiskSpace(ctx.state);
  return ctx.state.FreeDiskKB;
}

void PrintingUi::ShowChangeDisk(const std::string& prompt, bool answerWanted) {
  auto* dialog = new TChangeDisk(prompt, form_.context().state.CopyTargetName, &form_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (answerWanted) {
    QObject::connect(dialog, &QDialog::finished, &form_, [this, dialog](int result) {
      printing_.engine().ChangeDiskAnswered(result == QDialog::Accepted, dialog->TargetName());
    });
  }
  dialog->open();
}

void PrintingUi::HideBottomLine() {
  if (QFrame* line = form_.bottomLine()) line->hide();
}

bool PrintingUi::ConfirmClearPrintQueue() {
  return QMessageBox::warning(&form_, "Quorlen", "Clear Printer Queue ?",
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool PrintingUi::ConfirmPrintJob() {
  return QMessageBox::question(&form_, "Quorlen", "Print all reports with this Sequence Number?",
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void PrintingUi::SetItemVisible(const std::string& item, bool visible) {
  if (QAction* action = form_.menuItem(item)) action->setVisible(visible);
}

void PrintingUi::SetItemEnabled(const std::string& item, bool enabled) {
  if (QAction* action = form_.menuItem(item)) action->setEnabled(enabled);
}

std::optional<std::string> PrintingUi::ChoosePrinter(const std::vector<PrinterEntry>& printers,
                                                     const std::string& selected) {
  TBtnRightDlg1 dialog(printers, form_.context().settings.printer.PrinterName, selected, &form_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SelectedPrinter();
}

std::optional<FontSpec> PrintingUi::ChooseFont(const FontSpec& font) {
  FontHelp->setGeometry(0, form_.menuWidget() ? form_.menuWidget()->height() : 0, 260, 220);
  FontHelp->show();
  FontHelp->raise();
  QFont initial = PrinterFontFor(font.Name, font.Size, font.Style, nullptr);
  initial.setFamily(QString::fromLatin1(font.Name.c_str()));
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, &form_, "Printer font",
                                            QFontDialog::MonospacedFonts);
  FontHelp->hide();
  if (!ok) return std::nullopt;
  FontSpec out = font;
  out.Name = chosen.family().toLatin1().toStdString();
  out.Size = static_cast<std::int16_t>(chosen.pointSize() > 0 ? chosen.pointSize() : font.Size);
  out.Style = static_cast<std::uint8_t>((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                                        (chosen.underline() ? 4 : 0) |
                                        (chosen.strikeOut() ? 8 : 0));
  out.FixedPitch = true;
  return out;
}

std::vector<std::string> PrintingUi::FixedPitchFonts() {
  std::vector<std::string> out;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family)) out.push_back(family.toLatin1().toStdString());
  }
  return out;
}

std::vector<std::string> PrintingUi::ViewLines() {
  std::vector<std::string> out;
  if (QPlainTextEdit* view = form_.viewBox()) {
    for (const QString& line : view->toPlainText().split('\n')) {
      out.push_back(line.toLatin1().toStdString());
    }
  }
  return out;
}

void PrintingUi::RunLater(std::function<void()> step) {
  QTimer::singleShot(0, &form_, std::move(step));
}

}  // namespace quorlen
