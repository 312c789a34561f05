#pragma once
// The built program (QUORLEN_EXE) as a process for the tests, on a data
// folder and home of the test's own.

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <memory>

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

}  // namespace quorlen::testing
