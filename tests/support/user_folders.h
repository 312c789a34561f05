#pragma once
// Qt tests: the per-user folders (runtime, for the local message endpoints;
// config, for the settings the platform keeps) inside a temporary folder,
// so a test never meets the endpoints or settings of a program the user runs.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace quorlen::testing {

inline void UseUserFoldersIn(const QTemporaryDir& dir) {
  qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
}

}  // namespace quorlen::testing
