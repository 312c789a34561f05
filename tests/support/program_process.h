#pragma once
// The built program (QUORLEN_EXE) as a process for the tests, on a data
// folder and home of the test's own.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/report_body.h"

namespace quorlen::testing {

// Makes the data folder with empty reference files of its own, so the
// start-up runs to its end whatever ships beside the program; false when a
// file cannot be made.
inline bool MakeDataFolder(const QString& data) {
  QDir().mkpath(data);
  for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
    QFile file(data + "/" + f);
    if (!file.open(QIODevice::WriteOnly)) return false;
  }
  return true;
}

// The program started offscreen on data, with home as its home, runtime and
// configuration folder, and the variables in more; null when it did not
// start within waitMs.
inline std::unique_ptr<QProcess> StartProgram(const QString& home, const QString& data,
                                              const QList<QPair<QString, QString>>& more,
                                              int waitMs) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home);
  env.insert("XDG_RUNTIME_DIR", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  for (const auto& [name, value] : more) env.insert(name, value);
  p->setProcessEnvironment(env);
  p->start(qEnvironmentVariable("QUORLEN_EXE"), {data});
  if (!p->waitForStarted(waitMs)) return nullptr;
  return p;
}

// Every report the program left in the store of data, once per record, as
// a reader reads it (the exchange table a start writes: only exchange 0 is
// named).
struct StoredReport {
  TDayIndexRecord record;
  ReportBody body;
};
inline std::vector<StoredReport> StoredReports(const QString& data) {
  std::vector<std::string> names(65);
  names[0] = "All Exchanges";
  std::vector<StoredReport> stored;
  QDirIterator it(data, {"*.IDX"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(it.next().toStdString(), records);
    for (const TDayIndexRecord& rec : records) {
      stored.push_back({rec, ReadStoredReport(data.toStdString() + "/", rec, names)});
    }
  }
  return stored;
}

}  // namespace quorlen::testing
