#pragma once
// tests/support/smtp_sink.py (Debian's aiosmtpd) on a free loopback port,
// for the tests that send the alarm e-mail to a real server: it refuses the
// recipients given with "--refuse", answers each command after "--delay"
// seconds, and writes each message it takes, with its envelope and what
// Python's e-mail parser finds in it, into a folder of its own. It ends when
// its input closes. The test's CMake defines QUORLEN_SMTP_SINK, the path of
// the script.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "support/program_rig.h"

namespace quorlen::testing {

class SmtpSink {
 public:
  explicit SmtpSink(const QStringList& options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3",
                   QStringList{QUORLEN_SMTP_SINK, "--out", dir_.path()} + options);
    for (int i = 0; i < 100 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
    const QByteArray line = process_.readLine().trimmed();
    if (line.startsWith("PORT ")) port = line.mid(5).toInt();
  }
  ~SmtpSink() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // Message n (from 1) as the server took it; empty when there is none.
  QJsonObject Message(int n) const {
    QFile f(dir_.filePath(QString::number(n) + ".json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // The number of messages taken.
  int Count() const {
    int n = 0;
    while (QFile::exists(dir_.filePath(QString::number(n + 1) + ".json"))) ++n;
    return n;
  }
  std::string Log() const { return ReadFile(dir_.filePath("server.log").toStdString()); }
  int port = 0;

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

}  // namespace quorlen::testing
