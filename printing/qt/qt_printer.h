#pragma once
// The printer on Qt: the installed CUPS queues (QPrinterInfo), and documents
// drawn with QPainter on a QPrinter. When the system lists no printer, one
// printer "PDF" stands in: each document becomes the file
// WorkDir + "Printouts/Quorlen_<yyyymmdd_hhnnss>.pdf", on the system's paper.
// Report text is drawn as the viewer shows it, each report in its font made
// smaller where its longest line would not fit the page.

#include <QFont>
#include <QPageSize>
#include <QString>
#include <memory>
#include <string>

#include "printing/print_surface.h"
#include "printing/printer_choice.h"

class QPainter;
class QPrinter;

namespace quorlen {

class Clock;
struct SharedState;

class QtPrinterCatalog final : public PrinterCatalog {
 public:
  std::vector<PrinterEntry> Printers() override;
  std::string DefaultPrinter() override;
};

// The font for a printer font name: the family when it is installed, else
// for a "<n>cpi" name an installed fixed-pitch family sized so that n
// characters fill an inch on paintDevice; else the fixed-pitch family.
QFont PrinterFontFor(const std::string& name, int pointSize, std::uint8_t style,
                     QPaintDevice* paintDevice);

// font, made smaller where lineChars of its widest character (of those
// report text holds) are wider than width pixels of paintDevice; as it is
// for lineChars 0.
QFont FontToFit(QFont font, std::size_t lineChars, qreal width, QPaintDevice* paintDevice);

// The face of family that the style bits (1 bold, 2 italic) ask for: an
// upright face unless bit 2 asks for a slanted one ("Oblique" and "Italic"
// faces alike), a bold one only for bit 1. Empty when the family lists no
// faces.
QString FaceFor(const QString& family, std::uint8_t style);
// The font the printer font dialog starts with: the family named when it is
// installed, else the fixed-pitch family PrinterFontFor takes, in the face
// the style asks for.
QFont PrinterDialogFont(const std::string& name, int pointSize, std::uint8_t style);

class QtPrintSurface final : public PrintSurface {
 public:
  // shared: the data folder and the error log; clock: the PDF file's name.
  QtPrintSurface(SharedState& shared, const Clock& clock);
  ~QtPrintSurface() override;
  QtPrintSurface(const QtPrintSurface&) = delete;
  QtPrintSurface& operator=(const QtPrintSurface&) = delete;

  bool Begin(const std::string& printer, const std::string& title) override;
  void SetFont(const std::string& name, int pointSize, std::uint8_t style) override;
  void SetFontName(const std::string& name, std::size_t lineChars) override;
  int PageHeight() override;
  int LineHeight() override;
  void DrawText(int y, const std::string& text) override;
  void NewPage() override;
  void End() override;
  std::string Destination() const override;

  // The PDF file of the last document begun on "PDF" (empty otherwise).
  const std::string& pdfPath() const { return pdfPath_; }

 private:
  // The PDF stand-in's paper: the system's (papersize(5)), else A4.
  QPageSize::PageSizeId PaperOfSystem();

  SharedState& shared_;
  const Clock& clock_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  int pointSize_ = 12;
  std::uint8_t style_ = 0;
  std::string pdfPath_;
  std::string printerName_;
  std::string unknownPaper_;  // a paper name already noted as unknown
};

}  // namespace quorlen
