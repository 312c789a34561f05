#pragma once
// What the print engine draws on: one printer document of pages, lines of
// text drawn at a height in the device's pixels. The Qt surface puts it on a
// QPrinter (a CUPS queue or a PDF file); the tests record the calls.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlen {

class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  // Begins a document on the printer named printer (empty: the system's
  // default), titled title. False when it cannot (printer gone).
  virtual bool Begin(const std::string& printer, const std::string& title) = 0;
  // The font: family name (a "<n>cpi" name not installed becomes a fixed-
  // pitch font of n characters per inch), size in points, style bits (1
  // bold, 2 italic, 4 underline, 8 strike-out).
  virtual void SetFont(const std::string& name, int pointSize, std::uint8_t style) = 0;
  // Only the family changes; size and style stay, except that the font is
  // made smaller where lineChars of its characters would be wider than the
  // page's printable width (0: as named).
  virtual void SetFontName(const std::string& name, std::size_t lineChars) = 0;
  virtual int PageHeight() = 0;  // in device pixels
  virtual int LineHeight() = 0;  // of the current font, in device pixels
  virtual void DrawText(int y, const std::string& text) = 0;  // at the left edge
  virtual void NewPage() = 0;
  virtual void End() = 0;
  // Where the document begun last goes: the file a PDF is written to, else
  // the printer's name.
  virtual std::string Destination() const = 0;
};

}  // namespace quorlen
