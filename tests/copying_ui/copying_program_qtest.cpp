// Copying in the running program: the main window started on a data folder
// with a stored report, its menu commands, Alt+F11, and a copy ordered by a
// real client on the local socket, carried out by the idle passes and
// acknowledged.
#include <QAction>
#include <QLocalSocket>
#include <QShortcut>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "copying/copy_subsystem.h"
#include "copying/dde_server.h"
#include "copying/ui/copying_ui.h"
#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainwindow/ui/qt_program.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/clock.h"
#include "platform/copy_data.h"
#include "platform/dde_frames.h"
#include "platform/file_io.h"
#include "platform/qt/local_dde.h"
#include "platform/qt/local_messages.h"
#include "support/user_folders.h"

namespace quorlen {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  std::ofstream(path, std::ios::binary) << text;
}

// Files one coded report of exchange 0 on day Day at Time below WorkDir.
void FileReport(const std::string& WorkDir, const std::string& Day, const std::string& Time,
                 const std::vector<std::string>& lines) {
  TDayIndexRecord r;
  r.Date = Day;
  r.Time = Time;
  r.Group = 7;
  QDir().mkpath(QString::fromStdString(DayFolder(WorkDir, Day)));
  const std::vector<std::string> names(65);
  QVERIFY(StoreReportBody(DayDataFilePath(WorkDir, r, names), lines, BodyForm::kCoded, r).ok());
  DayIndexFile index;
  QCOMPARE(index.Open(DayIndexPath(WorkDir, Day), DayIndexFile::Mode::kCreate), 0);
  std::int32_t n = 0;
  QCOMPARE(index.Append(r, n), 0);
}

}  // namespace

class CopyingProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    testing::UseUserFoldersIn(runtime_);
    programDir_ = program_.path().toStdString() + "/";
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlen.Snd"}) {
      Write(programDir_ + f, std::string("shipped ") + f + "\r\n");
    }
    clock_.Set({2024, 3, 12, 14, 5, 0, 0});
  }

  void copyOrderedOverTheSocketIsWrittenByTheIdlePasses() {
    const std::string data = base_.path().toStdString() + "/Data/";
    FileReport(data, "20240312", "100000", {"FIRST REPORT", "ITS SECOND LINE"});
    FileReport(data, "20240312", "110000", {"SECOND REPORT"});

    QtProgram app(clock_);
    TMainForm form(app.program);
    form.setTimersRunning(false);
    form.setIdleRunning(false);
    CopyingUi copying(form, app.program.copying(), "quorlen");
    QCOMPARE(form.FormCreate(Args({data})), TMainForm::StartupOutcome::Complete);
    form.setIdleRunning(false);
    QVERIFY2(copying.listenError().empty(), copying.listenError().c_str());
    QVERIFY(form.menuItem("CopyFunction1")->isEnabled());
    // "Flat File" is hidden while the exports are off; its command is there.
    QVERIFY(form.context().registry.HasMenuCommand("FlatFile2"));
    QVERIFY(form.findChild<QShortcut*>("FlatFileRaise") != nullptr);

    // A client of another program orders a copy of the day.
    QLocalSocket socket;
    socket.connectToServer(LocalEndpointPath(DdeEndpointName("Quorlen", kDdeTopicName)));
    QVERIFY(socket.waitForConnected(2000));
    CopyDataFrameReader reader;
    const std::string target = out_.path().toStdString() + "/Day.TXT";
    const std::string frame = EncodeCopyDataFrame(
        kDdeExecuteMessage, "COPY " + target + " 20240312 000000 20240312 235959");
    socket.write(frame.data(), static_cast<qint64>(frame.size()));
    CopyDataMessage answer;
    bool answered = false;
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
      const QByteArray bytes = socket.readAll();
      reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      answered = answered || reader.Next(answer);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 3000);
    QCOMPARE(answer.Data, std::string("1"));
    QVERIFY(form.context().copyQueue.CopyQueueActive);

    // The registered copy batch runs in the idle passes until the copy ends.
    int passes = 0;
    while (form.context().copyQueue.CopyQueueActive && passes < 50) {
      form.AppIdle();
      QCoreApplication::processEvents();
      ++passes;
    }
    QVERIFY(!form.context().copyQueue.CopyQueueActive);
    const std::string copy = Read(target);
    QVERIFY(copy.find("FIRST REPORT\r\nITS SECOND LINE\r\n") != std::string::npos);
    QVERIFY(copy.find("SECOND REPORT") != std::string::npos);

    // The close ends the server: no further orders are heard.
    form.CloseWithoutQuestion();
    QVERIFY(!copying.dde().listening());
  }

  void altF11RaisesTheWeeklyExport() {
    const std::string data = base_.path().toStdString() + "/Data2/";
    QtProgram app(clock_);
    TMainForm form(app.program);
    form.setTimersRunning(false);
    CopyingUi copying(form, app.program.copying(), "quorlen2");
    QCOMPARE(form.FormCreate(Args({data})), TMainForm::StartupOutcome::Complete);
    form.setIdleRunning(false);
    FlatFileState& flat = app.program.copying().flat();
    QVERIFY(!flat.FlatFileWeeklyDue);
    form.findChild<QShortcut*>("FlatFileRaise")->activated();
    QVERIFY(flat.FlatFileWeeklyDue);
    QVERIFY(flat.FlatFileWeekRaised);
    QVERIFY(!form.menuItem("CopyFunction1")->isEnabled());
  }

 private:
  TMainForm::StartupArgs Args(std::vector<std::string> args) {
    TMainForm::StartupArgs a;
    a.args = std::move(args);
    a.ProgramDir = programDir_;
    a.HomeDir = base_.path().toStdString();
    a.CurrentDir = base_.path().toStdString();
    return a;
  }

  QTemporaryDir runtime_;
  QTemporaryDir program_;
  QTemporaryDir base_;
  QTemporaryDir out_;
  std::string programDir_;
  FakeClock clock_;
};

}  // namespace quorlen

QTEST_MAIN(quorlen::CopyingProgramTest)
#include "copying_program_qtest.moc"
