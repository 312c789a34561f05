// Real Qt printing: with no CUPS printer listed, two queued reports go into a
// PDF file below the data folder; the text and the pages are read back with
// poppler's tools.
#include "printing/qt/qt_printer.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QStringList>

#include "printing/print_engine.h"
#include "printing/print_fixture.h"

namespace quorlen {
namespace {

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "qt_printer_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return "";
  return p.readAllStandardOutput().toStdString();
}

class QtPrinterTest : public testing::PrintTestBase {
 protected:
  QtPrinterTest() { App(); }
};

TEST_F(QtPrinterTest, TwoReportsIntoAPdf) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    GTEST_SKIP() << "a printer is installed: the PDF stand-in is not used";
  }
  QtPrinterCatalog catalog;
  ASSERT_EQ(catalog.Printers().size(), 1u);
  EXPECT_EQ(catalog.Printers()[0].name, kPdfPrinterName);

  QtPrintSurface pdf(ctx);
  PrintEngine qtEngine(ctx, page, pdf, sink, windows);
  ctx.settings.printer.PrinterName = kPdfPrinterName;
  std::vector<std::string> second;
  for (int i = 0; i < 80; ++i) second.push_back("SECOND REPORT LINE " + std::to_string(i));
  Queue(Store({"FIRST REPORT", "  INDENTED LINE"}));
  Queue(Store(second, BodyForm::kDeflated, "110000"));
  for (int i = 0; i < 100000 && !qtEngine.CheckPrintQueue(); ++i) {
  }
  ASSERT_TRUE(page.PrinterOpen);
  const std::string path = pdf.pdfPath();
  EXPECT_EQ(path, Work() + "Printouts/Quorlen_20240312_100000.pdf");
  qtEngine.EndDocument();

  const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(path), "-"});
  EXPECT_NE(text.find("FIRST REPORT"), std::string::npos) << text;
  EXPECT_NE(text.find("  INDENTED LINE"), std::string::npos);
  EXPECT_NE(text.find("SECOND REPORT LINE 79"), std::string::npos);
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)});
  const auto field = [&](const std::string& name) {
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t from = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(from, info.find('\n', from) - from);
  };
  EXPECT_EQ(field("Pages"), "2") << info;
  EXPECT_EQ(field("Title"), "Quorlen") << info;
}

TEST(PrinterFont, AMissingCpiFontIsAFixedPitchFontOfThatWidth) {
  App();
  QImage device(850, 1100, QImage::Format_RGB32);  // 100 dots per inch below
  device.setDotsPerMeterX(3937);
  device.setDotsPerMeterY(3937);
  const QFont font = PrinterFontFor("NoSuchFamily 17cpi", 12, 0, &device);
  const qreal advance = QFontMetricsF(font, &device).horizontalAdvance(QChar('M'));
  EXPECT_NEAR(advance, 100.0 / 17, 0.5);
  EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

}  // namespace
}  // namespace quorlen
