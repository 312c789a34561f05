/*
 * Pure functions over the printer list, font names and paper settings, used at start-up and when a
 * printer is chosen; none of them keeps state. Each lookup returns an index into the vector passed
 * in, or -1, so the caller must index that same vector. SystemPaperName reads files only through
 * ReadWholeFile, and any failed read turns into an empty name rather than an error.
 */
#include "printing/printer_choice.h"

#include <cctype>
#include <sstream>

#include "platform/file_io.h"

namespace quorlen {
namespace {

// compare clamps the count at the end of s, so a shorter s never matches, and an empty prefix
// matches every string.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const PrinterEntry& p, const std::string& what) {
  return p.name.find(what) != std::string::npos || p.description.find(what) != std::string::npos;
}

}  // namespace

bool RealPrinterInstalled(const std::vector<PrinterEntry>& printers) {
  for (const PrinterEntry& p : printers) {
    if (!p.standIn) return true;
  }
  return false;
}

int LastPrinterWithPrefix(const std::vector<PrinterEntry>& printers,
                          const std::string& PrinterName) {
  if (PrinterName.empty()) return -1;
  // Each match overwrites found, so the last one wins: with printers "LP1" and "LP2" and
  // PrinterName "LP" the result is 1.
  int found = -1;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (StartsWith(printers[i].name, PrinterName) ||
        StartsWith(printers[i].description, PrinterName)) {
      found = static_cast<int>(i);
    }
  }
  return found;
}

int PrinterNamed(const std::vector<PrinterEntry>& printers, const std::string& PrinterName) {
  if (PrinterName.empty()) return -1;
  // Unlike the prefix match, the first exact match wins here.
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (printers[i].name == PrinterName || printers[i].description == PrinterName) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int EpsonPreselection(const std::vector<PrinterEntry>& printers) {
  int found = -1;
  // A later model's match replaces an earlier one, and "Epson SQ-870 Scalable" also contains
  // "Epson SQ-870", so such an entry is found in both of the first two passes.
  for (const char* model : {"Epson SQ-870", "Epson SQ-870 Scalable", "EPSON  SQ-870"}) {
    for (std::size_t i = 0; i < printers.size(); ++i) {
      if (Contains(printers[i], model)) found = static_cast<int>(i);
    }
  }
  return found;
}

std::string WideFontFor(const std::string& PNameN, const std::vector<std::string>& fonts,
                        const std::string& PNameW) {
  // substr on a name shorter than six characters takes the whole name.
  const std::string prefix = PNameN.substr(0, 6);
  std::string wide = PNameW;
  const struct {
    const char* normal;
    const char* wide;
  } rules[] = {{"10", "15"}, {"12", "17"}, {"15", "20"}};
  for (const auto& rule : rules) {
    if (PNameN.find(rule.normal) == std::string::npos) continue;
    // A rule that applies but finds no matching font leaves the normal font itself, not PNameW:
    // "Courier 10cpi" with no font holding "15" gives "Courier 10cpi".
    wide = PNameN;
    for (const std::string& font : fonts) {
      if (font.find(rule.wide) != std::string::npos && StartsWith(font, prefix)) wide = font;
    }
  }
  return wide;
}

int CharsPerInchOf(const std::string& fontName) {
  // Only the first "cpi" counts. For "Courier 17cpi", at is 10, start walks back to 8, and the two
  // digits give 17.
  const std::size_t at = fontName.find("cpi");
  if (at == std::string::npos || at == 0) return 0;
  std::size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(fontName[start - 1]))) --start;
  // No digits, or more than three, gives 0, so stoi never sees an empty or overlong number.
  if (start == at || at - start > 3) return 0;
  return std::stoi(fontName.substr(start, at - start));
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The first word of the file that is not in a comment line.
std::string FirstWordOf(const std::string& path) {
  std::string text;
  // An empty path or any nonzero result from ReadWholeFile gives "".
  if (path.empty() || ReadWholeFile(path, text, kTextFileMaxBytes) != 0) return "";
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    // Blank lines are skipped, and so is any line whose first word begins with '#', even when
    // whitespace comes before it.
    if (!(words >> word) || word.front() == '#') continue;
    return word;
  }
  return "";
}

}  // namespace

std::string SystemPaperName(const char* papersizeVar, const char* paperconfVar,
                            const std::string& systemFile) {
  // Only the first word is used, so "a4 extra" gives "a4". A value of only whitespace gives "" and
  // does not fall back to the files.
  if (papersizeVar != nullptr && *papersizeVar != '\0') {
    std::istringstream words(papersizeVar);
    std::string word;
    words >> word;
    return Lower(word);
  }
  // A set PAPERCONF whose file cannot be read gives "" and does not fall back to systemFile.
  if (paperconfVar != nullptr && *paperconfVar != '\0') return Lower(FirstWordOf(paperconfVar));
  return Lower(FirstWordOf(systemFile));
}

}  // namespace quorlen
