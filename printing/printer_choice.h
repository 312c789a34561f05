#pragma once
// Choosing the printer and its fonts by name: the installed printers as the
// system lists them (for CUPS the queue name, and its description, which
// holds the blanks of a model name), the start-up's prefix match of
// PrinterName, the preselection of an Epson SQ-870, the wide font that goes
// with a normal one, and the system's paper.

#include <string>
#include <vector>

namespace quorlen {

// The printer that stands in when the system lists none: each document goes
// into a PDF file below the data folder.
inline constexpr const char* kPdfPrinterName = "PDF";

struct PrinterEntry {
  std::string name;         // the queue name
  std::string description;  // what the system shows for it; may be empty
  // The PDF file that stands in when the system lists no printer.
  bool standIn = false;
};

// At least one printer the system lists (the PDF stand-in is none).
bool RealPrinterInstalled(const std::vector<PrinterEntry>& printers);

// The installed printers in the system's order.
class PrinterCatalog {
 public:
  virtual ~PrinterCatalog() = default;
  virtual std::vector<PrinterEntry> Printers() = 0;
  // The system's default printer's name; empty when there is none.
  virtual std::string DefaultPrinter() = 0;
};

// The start-up's match: the last printer whose name (or description) begins
// with PrinterName; -1 when none does or PrinterName is empty.
int LastPrinterWithPrefix(const std::vector<PrinterEntry>& printers,
                          const std::string& PrinterName);
// The printer named exactly PrinterName (name or description); -1 when none.
// "Printer Select" preselects it as the start-up finds it.
int PrinterNamed(const std::vector<PrinterEntry>& printers, const std::string& PrinterName);
// The Epson preselection: the last printer containing "Epson SQ-870", then
// "Epson SQ-870 Scalable", then "EPSON  SQ-870" (compared with case; the last
// match of the three passes wins); -1 when none.
int EpsonPreselection(const std::vector<PrinterEntry>& printers);

// The wide font for reports with lines over 80 characters, from the normal
// font PNameN and the printer's font names: a name holding "10" gets the last
// font holding "15" and beginning with PNameN's first six characters (none:
// PNameN itself); then likewise "12" with "17" and "15" with "20", each rule
// that applies replacing the result of the one before. When none applies the
// wide font stays PNameW.
std::string WideFontFor(const std::string& PNameN, const std::vector<std::string>& fonts,
                        const std::string& PNameW);

// The characters per inch a font name such as "Courier 17cpi" asks for; 0
// when the name holds no "<n>cpi".
int CharsPerInchOf(const std::string& fontName);

// The paper the system prints on, as Debian's paper configuration names it
// (papersize(5)): papersizeVar ($PAPERSIZE) when set and not empty, else the
// first word of the file paperconfVar ($PAPERCONF) names, else of
// systemFile ("/etc/papersize"); lines starting with "#" are comments. In
// lower case ("a4", "letter"); empty when nothing names a paper.
std::string SystemPaperName(const char* papersizeVar, const char* paperconfVar,
                            const std::string& systemFile);

}  // namespace quorlen
