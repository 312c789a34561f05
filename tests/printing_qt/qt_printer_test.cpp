// Real Qt printing: with no CUPS printer listed, two queued reports go into a
// PDF file below the data folder; the text and the pages are read back with
// poppler's tools.
#include "printing/qt/qt_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QStringList>

#include "platform/file_modes.h"
#include "platform/file_names.h"
#include "printing/print_engine.h"
#include "printing/print_fixture.h"

namespace quorlen {
namespace {

// The statics outlive every test, as QGuiApplication needs of argc and argv, and the application
// is built once, on the first call. QT_QPA_PLATFORM has to be set before that construction to take
// effect; a value already in the environment is left as it is, so the tests run without a display
// unless told otherwise.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "qt_printer_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

// Returns the tool's standard output, or an empty string when it has not finished within 30
// seconds or could not start; the checks on the text then fail and print what was read.
std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return "";
  return p.readAllStandardOutput().toStdString();
}

class QtPrinterTest : public testing::PrintTestBase {
 protected:
  // Every test of the fixture gets the application before it makes any Qt printing object.
  QtPrinterTest() { App(); }
};

TEST_F(QtPrinterTest, TwoReportsIntoAPdf) {
  // The catalog is expected to hold the single PDF entry only when the system lists no printer, so
  // the checks below hold on such systems alone.
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    GTEST_SKIP() << "a printer is installed: the PDF stand-in is not used";
  }
  QtPrinterCatalog catalog;
  ASSERT_EQ(catalog.Printers().size(), 1u);
  EXPECT_EQ(catalog.Printers()[0].name, kPdfPrinterName);

  QtPrintSurface pdf(ctx.state, ctx.clock);
  PrintEngine qtEngine(ctx, page, pdf, sink, windows);
  ctx.settings.printer.PrinterName = kPdfPrinterName;
  std::vector<std::string> second;
  for (int i = 0; i < 80; ++i) second.push_back("SECOND REPORT LINE " + std::to_string(i));
  Queue(Store({"FIRST REPORT", "  INDENTED LINE"}));
  Queue(Store(second, BodyForm::kDeflated, "110000"));
  // The empty loop polls until CheckPrintQueue returns true, bounded so a queue that never
  // finishes cannot hang the test; the PrinterOpen check below then reports it.
  for (int i = 0; i < 100000 && !qtEngine.CheckPrintQueue(); ++i) {
  }
  ASSERT_TRUE(page.PrinterOpen);
  const std::string path = pdf.pdfPath();
  EXPECT_EQ(path, Work() + "Printouts/Quorlen_20240312_100000.pdf");
  // The document is ended before pdftotext and pdfinfo read the file.
  qtEngine.EndDocument();

  // With -layout, the leading blanks stay, so "  INDENTED LINE" matches with its two spaces; "-"
  // sends the text to standard output.
  const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(path), "-"});
  EXPECT_NE(text.find("FIRST REPORT"), std::string::npos) << text;
  EXPECT_NE(text.find("  INDENTED LINE"), std::string::npos);
  EXPECT_NE(text.find("SECOND REPORT LINE 79"), std::string::npos);
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)});
  // Finds "name:" in pdfinfo's output, skips the blanks after the colon and takes the rest of that
  // line: "Pages:          2\n" gives "2"; a field that is absent gives an empty string.
  const auto field = [&](const std::string& name) {
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t from = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(from, info.find('\n', from) - from);
  };
  EXPECT_EQ(field("Pages"), "2") << info;
  EXPECT_EQ(field("Title"), "Quorlen") << info;
}

// The stand-in's PDF is on the paper the system names; a paper it does not
// know gives A4 and one line in the error log. Documents begun within one
// second are files of their own, and a name a link holds (one that leads
// nowhere yet) is passed over, never written through.
TEST_F(QtPrinterTest, ThePdfIsOnTheSystemsPaper) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    GTEST_SKIP() << "a printer is installed: the PDF stand-in is not used";
  }
  // The destructor clears PAPERSIZE on every way out, a failed ASSERT included, so later tests do
  // not inherit a paper.
  struct Unset {
    ~Unset() { qunsetenv("PAPERSIZE"); }
  } unset;
  struct Case {
    const char* papersize;
    const char* pdfinfo;
    // Pending() counts the whole log, so this is the running total after each case: only folio
    // adds one, giving 0, 0, 1.
    std::size_t notes;
  } cases[] = {{"Letter", "(letter)", 0}, {"a4", "(A4)", 0}, {"folio", "(A4)", 1}};
  const std::string stem = Work() + "Printouts/Quorlen_20240312_100000";
  ASSERT_EQ(MakeFolderPath(Work() + "Printouts"), 0);
  // The link takes the first name in the folder and points to a file that does not exist.
  ASSERT_EQ(::symlink((Work() + "elsewhere.pdf").c_str(), (stem + ".pdf").c_str()), 0);
  QtPrintSurface pdf(ctx.state, ctx.clock);
  std::vector<std::string> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.papersize);
    qputenv("PAPERSIZE", c.papersize);
    ASSERT_TRUE(pdf.Begin(kPdfPrinterName, "Quorlen"));
    pdf.DrawText(0, "ONE LINE");
    pdf.End();
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf.pdfPath())});
    EXPECT_NE(info.find(c.pdfinfo), std::string::npos) << info;
    EXPECT_EQ(ctx.state.errorLog.Pending().size(), c.notes);
    made.push_back(pdf.pdfPath());
  }
  // The linked name is passed over, so the first document is _2, and each later one, begun within
  // the same second, takes the next free suffix.
  EXPECT_EQ(made, (std::vector<std::string>{stem + "_2.pdf", stem + "_3.pdf", stem + "_4.pdf"}));
  for (const std::string& path : made) EXPECT_TRUE(FileExists(path)) << path;
  // A document written through the link would have created this file.
  EXPECT_FALSE(FileExists(Work() + "elsewhere.pdf"));
}

TEST(PrinterFont, AMissingCpiFontIsAFixedPitchFontOfThatWidth) {
  App();
  QImage device(850, 1100, QImage::Format_RGB32);  // 100 dots per inch below
  device.setDotsPerMeterX(3937);
  device.setDotsPerMeterY(3937);
  const QFont font = PrinterFontFor("NoSuchFamily 17cpi", 12, 0, &device);
  const qreal advance = QFontMetricsF(font, &device).horizontalAdvance(QChar('M'));
  // At 100 dots per inch, 17 characters per inch makes each advance about 100 / 17 ≈ 5.9 dots.
  EXPECT_NEAR(advance, 100.0 / 17, 0.5);
  EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

TEST(PrinterFont, AFontTooWideForItsLongestLineIsMadeSmaller) {
  App();
  QImage device(8, 8, QImage::Format_RGB32);  // 1200 dots per inch, as the printer's
  device.setDotsPerMeterX(47244);
  device.setDotsPerMeterY(47244);
  const QFont cpi17 = PrinterFontFor("NoSuchFamily 17cpi", 12, 0, &device);
  QFont proportional = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  proportional.setPointSize(12);
  // 9600 dots; a line fits when chars × advance ≤ 9600.
  const qreal page = 8 * 1200;  // 8 inches
  struct Case {
    const char* name;
    QFont font;
    std::size_t chars;
    bool smaller;
  } cases[] = {
      {"152 at 17 cpi: 8.9 inches", cpi17, 152, true},
      {"100 at 17 cpi: 5.9 inches", cpi17, 100, false},
      {"a line of no length", cpi17, 0, false},
      {"a proportional font's widest letter", proportional, 120, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QFont fitted = FontToFit(c.font, c.chars, page, &device);
    const QFontMetricsF m(fitted, &device);
    // The fitted font must hold the line in both a wide letter and a digit.
    EXPECT_LE(m.horizontalAdvance(QString(static_cast<qsizetype>(c.chars), 'W')), page);
    EXPECT_LE(m.horizontalAdvance(QString(static_cast<qsizetype>(c.chars), '0')), page);
    if (c.smaller) {
      EXPECT_LT(fitted.pointSizeF(), c.font.pointSizeF());
      // Hardly smaller than it must be.
      qreal widest = 0;
      for (char w : {'W', 'M', '@'}) widest = std::max(widest, m.horizontalAdvance(QChar(w)));
      // Bounds how far the font was shrunk: for 152 characters, the widest advance must exceed
      // 0.99 × 9600 / 152 ≈ 62.5 dots.
      EXPECT_GT(widest * static_cast<qreal>(c.chars), 0.99 * page);
    } else {
      // A line that already fits keeps the exact point size.
      EXPECT_EQ(fitted.pointSizeF(), c.font.pointSizeF());
    }
  }
}

}  // namespace
}  // namespace quorlen
