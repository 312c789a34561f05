#pragma once
// A paste (Ctrl+V) as an import: the clipboard's text becomes the import file
// "rep.lll" as a chosen file does in the report import. The text is written
// as it is and then reformatted in place by the import's own reformatting,
// so a paste and a file of the same text give the same reports: each report
// header (a "-" in column 27 and a ":" in column 40) begins a report, what
// comes before the first header belongs to none, and a text without a
// header is nothing to import.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

struct PasteImport {
  std::int32_t reportsFound = 0;
  // Why there is no import file (empty: there is one, or no report was
  // found and the file is gone).
  std::string error;
};

// Writes the import file at path from clipboard. With no report found, or
// when it fails, no file is left at path.
PasteImport WritePasteImport(const std::string& path, std::string_view clipboard);

}  // namespace quorlen
