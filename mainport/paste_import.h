#pragma once
// A paste (Ctrl+V) as an import: the clipboard's text becomes the import file
// "rep.lll" in the form the report import reads, written line by line as it
// is scanned (no second copy of the text in memory, whatever its size).
//
// The file: a line holding STX; then every pasted line except those holding
// only STX or only ETX, a report header (a "-" in column 27 and a ":" in
// column 40) preceded by a line holding STX; then a line holding ETX. Lines
// end in CR LF, LF or CR alone (LineSplitter); the last line needs no line
// end.

#include <string>
#include <string_view>

namespace quorlen {

// Returns 0 or the errno of the failure.
int WritePasteImport(const std::string& path, std::string_view clipboard);

// Whether a line is a report header: "-" in column 27, ":" in column 40.
bool IsPastedHeader(std::string_view line);

}  // namespace quorlen
