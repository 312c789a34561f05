#include "printing/qt/qt_printer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/shared_state.h"
#include "core/small_routines.h"
#include "platform/file_modes.h"
#include "platform/named_file.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/local_text.h"

namespace quorlen {
namespace {

void ApplyStyle(QFont& font, std::uint8_t style) {
  font.setBold((style & 1) != 0);
  font.setItalic((style & 2) != 0);
  font.setUnderline((style & 4) != 0);
  font.setStrikeOut((style & 8) != 0);
}

// The papers a paper configuration may name, and Qt's sizes for them.
struct NamedPaper {
  const char* name;
  QPageSize::PageSizeId id;
};
constexpr NamedPaper kPapers[] = {
    {"a3", QPageSize::A3},
    {"a4", QPageSize::A4},
    {"a5", QPageSize::A5},
    {"b5", QPageSize::B5},
    {"letter", QPageSize::Letter},
    {"legal", QPageSize::Legal},
    {"executive", QPageSize::Executive},
    {"tabloid", QPageSize::Tabloid},
    {"11x17", QPageSize::Tabloid},
    {"ledger", QPageSize::Ledger},
};

}  // namespace

std::vector<PrinterEntry> QtPrinterCatalog::Printers() {
  std::vector<PrinterEntry> out;
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    out.push_back({Local8(info.printerName()), Local8(info.description())});
  }
  if (out.empty()) out.push_back({kPdfPrinterName, "PDF file in the data folder", true});
  return out;
}

std::string QtPrinterCatalog::DefaultPrinter() {
  const QString name = QPrinterInfo::defaultPrinterName();
  if (!name.isEmpty()) return Local8(name);
  return QPrinterInfo::availablePrinters().isEmpty() ? kPdfPrinterName : "";
}

QFont PrinterFontFor(const std::string& name, int pointSize, std::uint8_t style,
                     QPaintDevice* paintDevice) {
  const QString family = FromLatin1(name);
  const int size = pointSize > 0 ? pointSize : 10;
  QFont font;
  if (!name.empty() && QFontDatabase::hasFamily(family)) {
    font = QFont(family, size);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
      // The platform's fixed font is not always one: the first installed
      // fixed-pitch family serves.
      for (const QString& f : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(f) && !QFontDatabase::isPrivateFamily(f)) {
          font = QFont(f);
          break;
        }
      }
    }
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(size);
    if (const int cpi = CharsPerInchOf(name); cpi > 0 && paintDevice != nullptr) {
      // Sized so that cpi characters fill an inch on the device.
      font.setPointSizeF(12);
      const qreal advance = QFontMetricsF(font, paintDevice).horizontalAdvance(QChar('M'));
      const qreal wanted = static_cast<qreal>(paintDevice->logicalDpiX()) / cpi;
      if (advance > 0) font.setPointSizeF(12 * wanted / advance);
    }
  }
  ApplyStyle(font, style);
  return font;
}

QFont FontToFit(QFont font, std::size_t lineChars, qreal width, QPaintDevice* paintDevice) {
  if (lineChars == 0 || width <= 0) return font;
  // The widest character report text holds (all alike in a fixed-pitch
  // font), as many times as the line is long.
  QChar widest(' ');
  {
    const QFontMetricsF metrics(font, paintDevice);
    for (char16_t c = 0x21; c < 0x7F; ++c) {
      if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(widest)) widest = c;
    }
  }
  const QString line(static_cast<qsizetype>(lineChars), widest);
  const auto lineWidth = [&](qreal size) {
    QFont sized = font;
    sized.setPointSizeF(size);
    return QFontMetricsF(sized, paintDevice).horizontalAdvance(line);
  };
  qreal tooWide = font.pointSizeF();
  const qreal needed = lineWidth(tooWide);
  if (needed <= width) return font;
  // Advances do not grow in step with the size (they are rounded to the
  // device's pixels): from a size that fits, the largest that does.
  qreal fits = tooWide * width / needed;
  while (fits > 1 && lineWidth(fits) > width) fits *= 0.95;
  for (int i = 0; i < 10; ++i) {
    const qreal size = (fits + tooWide) / 2;
    (lineWidth(size) <= width ? fits : tooWide) = size;
  }
  font.setPointSizeF(fits);
  return font;
}

QString FaceFor(const QString& family, std::uint8_t style) {
  const bool bold = (style & 1) != 0;
  const bool italic = (style & 2) != 0;
  QString best;
  int bestScore = -1;
  for (const QString& face : QFontDatabase::styles(family)) {
    // Oblique faces slant as italic ones do (QFontDatabase::italic says no).
    const bool faceItalic = QFontDatabase::font(family, face, 12).style() != QFont::StyleNormal;
    const bool faceBold = QFontDatabase::weight(family, face) >= QFont::DemiBold;
    // The slant must match; the weight should; a plain face name wins a tie.
    int score = 0;
    if (faceItalic == italic) score += 4;
    if (faceBold == bold) score += 2;
    if (score == 6 && !face.contains("Condensed") && !face.contains("Light")) score += 1;
    if (score > bestScore) {
      bestScore = score;
      best = face;
    }
  }
  return best;
}

QFont PrinterDialogFont(const std::string& name, int pointSize, std::uint8_t style) {
  QFont font = PrinterFontFor(name, pointSize, style, nullptr);
  const QString face = FaceFor(font.family(), style);
  if (!face.isEmpty()) font.setStyleName(face);
  return font;
}

QtPrintSurface::QtPrintSurface(SharedState& shared, const Clock& clock)
    : shared_(shared), clock_(clock) {}

QtPrintSurface::~QtPrintSurface() {
  End();
}

bool QtPrintSurface::Begin(const std::string& printer, const std::string& title) {
  End();
  pdfPath_.clear();
  printerName_.clear();
  const QList<QPrinterInfo> installed = QPrinterInfo::availablePrinters();
  if (installed.isEmpty() || printer == kPdfPrinterName) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const std::string folder = shared_.WorkDir + "Printouts/";
    MakeFolderPath(folder);
    const DateTime now = clock_.Now();
    const std::string stem = folder + "Quorlen_" + LongToStrPad(now.year, 4, true) +
                             LongToStrPad(now.month, 2, true) + LongToStrPad(now.day, 2, true) +
                             "_" + LongToStrPad(now.hour, 2, true) +
                             LongToStrPad(now.minute, 2, true) + LongToStrPad(now.second, 2, true);
    // A second document begun within the same second (the N7 view printed
    // twice) gets a name of its own instead of replacing the first.
    // The name is taken here, as a new file: a link or any other file at
    // it is never written through.
    pdfPath_ = stem + ".pdf";
    for (int n = 2; MakeNewFile(pdfPath_) == EEXIST; ++n) {
      pdfPath_ = stem + "_" + std::to_string(n) + ".pdf";
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromLocal8Bit(pdfPath_.c_str()));
    printer_->setPageSize(QPageSize(PaperOfSystem()));
  } else {
    // The printer named exactly, else the system's default.
    QPrinterInfo chosen = QPrinterInfo::defaultPrinter();
    for (const QPrinterInfo& info : installed) {
      if (Local8(info.printerName()) == printer || Local8(info.description()) == printer) {
        chosen = info;
      }
    }
    printer_ = std::make_unique<QPrinter>(chosen, QPrinter::HighResolution);
    printerName_ = Local8(chosen.printerName());
  }
  printer_->setDocName(FromLatin1(title));
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    printer_.reset();
    if (!pdfPath_.empty()) std::remove(pdfPath_.c_str());  // the name taken goes again
    return false;
  }
  return true;
}

std::string QtPrintSurface::Destination() const {
  return pdfPath_.empty() ? printerName_ : pdfPath_;
}

QPageSize::PageSizeId QtPrintSurface::PaperOfSystem() {
  const std::string name =
      SystemPaperName(std::getenv("PAPERSIZE"), std::getenv("PAPERCONF"), "/etc/papersize");
  for (const NamedPaper& p : kPapers) {
    if (name == p.name) return p.id;
  }
  if (!name.empty() && name != unknownPaper_) {
    unknownPaper_ = name;
    shared_.errorLog.Note("Printing: the paper \"" + name +
                          "\" of the system is not known here; PDF files are A4");
  }
  return QPageSize::A4;
}

void QtPrintSurface::SetFont(const std::string& name, int pointSize, std::uint8_t style) {
  pointSize_ = pointSize;
  style_ = style;
  SetFontName(name, 0);
}

void QtPrintSurface::SetFontName(const std::string& name, std::size_t lineChars) {
  if (!painter_) return;
  const QFont named = PrinterFontFor(name, pointSize_, style_, printer_.get());
  const qreal width = printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
  painter_->setFont(FontToFit(named, lineChars, width, printer_.get()));
}

int QtPrintSurface::PageHeight() {
  if (!printer_) return 0;
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

int QtPrintSurface::LineHeight() {
  if (!painter_) return 1;
  return QFontMetrics(painter_->font(), printer_.get()).height();
}

void QtPrintSurface::DrawText(int y, const std::string& text) {
  if (!painter_) return;
  const QFontMetrics metrics(painter_->font(), printer_.get());
  painter_->drawText(0, y + metrics.ascent(), ShownText(text));
}

void QtPrintSurface::NewPage() {
  if (printer_) printer_->newPage();
}

void QtPrintSurface::End() {
  if (painter_) painter_->end();
  painter_.reset();
  printer_.reset();
  // Qt makes the document 0666 less the umask.
  if (!pdfPath_.empty()) NarrowCreatedMode(pdfPath_);
}

}  // namespace quorlen
