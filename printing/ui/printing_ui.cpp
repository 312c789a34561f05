/*
 * Connects the print subsystem to Qt. The constructor builds the Qt surface and catalog that this
 * object owns and attaches them, together with itself as the UI, to the PrintSubsystem; the
 * destructor detaches them again. Most methods pass straight through to the main window services.
 * The confirmations, printer choice and font choice run as modal dialogs and return their answer.
 * The change-disk dialog returns at once and sends its answer to the engine later.
 */
#include "printing/ui/printing_ui.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

#include "core/copy_queue.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/ui/main_window_services.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/tchangedisk.h"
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

PrintingUi::PrintingUi(MainWindowServices& main, PrintSubsystem& printing, SharedState& shared,
                       const CopyQueue& copy, const PrinterSettings& printer, const Clock& clock)
    : main_(main),
      printing_(printing),
      shared_(shared),
      copy_(copy),
      printer_(printer),
      surface_(std::make_unique<QtPrintSurface>(shared, clock)),
      catalog_(std::make_unique<QtPrinterCatalog>()) {
  // This runs after surface_ and catalog_ are built, so the subsystem is never handed a null
  // surface or catalog while this object lives.
  printing_.Attach(surface_.get(), catalog_.get(), this);
}

PrintingUi::~PrintingUi() {
  // The members are destroyed only after this body runs, so the subsystem is detached before the
  // surface and catalog it points to go away.
  printing_.Attach(nullptr, nullptr, nullptr);
}

std::string PrintingUi::Title() {
  return main_.Title();
}

void PrintingUi::MessageBeep(std::uint32_t kind) {
  main_.MessageBeep(kind);
}

std::int64_t PrintingUi::MeasureFreeKB() {
  // CheckDiskSpace stores its result in shared_.FreeDiskKB for the copy target, and that value is
  // read back here.
  CheckDiskSpace(shared_, copy_.CopyTargetName);
  return shared_.FreeDiskKB;
}

void PrintingUi::ShowChangeDisk(const std::string& prompt, bool answerWanted) {
  auto* dialog = new TChangeDisk(prompt, copy_.CopyTargetName, main_.ParentWidget());
  // WA_DeleteOnClose frees the dialog once it closes, which is why it is created with new and
  // never deleted here.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (answerWanted) {
    // The answer reaches the engine only through finished, with the parent widget as the
    // connection's context; when answerWanted is false the engine gets no answer at all.
    QObject::connect(dialog, &QDialog::finished, main_.ParentWidget(), [this, dialog](int result) {
      printing_.engine().ChangeDiskAnswered(result == QDialog::Accepted, dialog->TargetName());
    });
  }
  // open shows the dialog as window-modal and returns at once, unlike exec.
  dialog->open();
}

// The texts go to the message line through the program; the bottom line
// that holds it shows while the job runs and keeps where it went.
void PrintingUi::PrintProgress(const std::string&) {
  main_.ShowBottomLine(true);
}

void PrintingUi::PrintEnded(const std::string&) {
  main_.ShowBottomLine(true);
}

bool PrintingUi::ConfirmClearPrintQueue() {
  // Only Yes gives true; No, or closing the box, gives false.
  return QMessageBox::warning(main_.ParentWidget(), "Quorlen", "Clear Printer Queue ?",
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool PrintingUi::ConfirmPrintJob() {
  return QMessageBox::question(main_.ParentWidget(), "Quorlen",
                               "Print all reports with this Sequence Number?",
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void PrintingUi::SetItemVisible(const std::string& item, bool visible) {
  main_.SetMenuItemVisible(item, visible);
}

void PrintingUi::SetItemEnabled(const std::string& item, bool enabled) {
  main_.SetMenuItemEnabled(item, enabled);
}

std::optional<std::string> PrintingUi::ChoosePrinter(const std::vector<PrinterEntry>& printers,
                                                     const std::string& selected,
                                                     const std::string& why) {
  // The dialog receives the configured PrinterName as well as the preselected entry; nullopt means
  // the dialog was cancelled.
  TBtnRightDlg1 dialog(printers, printer_.PrinterName, selected, why, main_.ParentWidget());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SelectedPrinter();
}

std::optional<FontSpec> PrintingUi::ChooseFont(const FontSpec& font) {
  // The advice sits inside the dialog, where it cannot end up behind it.
  QFontDialog dialog(main_.ParentWidget());
  dialog.setObjectName("PrinterFontDialog");
  dialog.setWindowTitle("Printer font");
  // MonospacedFonts limits the family list. DontUseNativeDialog keeps Qt's own widgets, which the
  // grid layout and button box lookups below depend on.
  dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
  // Set after the options, which the family list follows from here on.
  dialog.setCurrentFont(PrinterDialogFont(font.Name, font.Size, font.Style));
  auto* advice = new QLabel(kFontAdvice, &dialog);
  advice->setObjectName("FontHelp");
  advice->setWordWrap(true);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // The advice row goes under every existing row and spans all columns; the label is placed only
    // when the layout is a QGridLayout.
    grid->addWidget(advice, grid->rowCount(), 0, 1, grid->columnCount());
  }
  if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
    box->addButton(QDialogButtonBox::Help);
    QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog,
                     [] { ShowHelpTopic(kPrinterFontsHelpTopic); });
  }
  // A hook that is set can inspect or drive the dialog before exec; when it is unset this step is
  // skipped.
  if (fontDialogShown_) fontDialogShown_(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QFont chosen = dialog.selectedFont();
  FontSpec out = font;
  // toLatin1 turns characters outside Latin-1 into '?'.
  out.Name = chosen.family().toLatin1().toStdString();
  // pointSize is -1 for a font sized in pixels; in that case the previous size is kept.
  out.Size = static_cast<std::int16_t>(chosen.pointSize() > 0 ? chosen.pointSize() : font.Size);
  // These are the same style bits that SetFont takes: 1 bold, 2 italic, 4 underline, 8 strike-out.
  out.Style =
      static_cast<std::uint8_t>((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                                (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0));
  // This is set to true whatever family was chosen.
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
  // The lines the viewer currently shows, which is what printing the view uses.
  return main_.ShownReportLines();
}

}  // namespace quorlen
