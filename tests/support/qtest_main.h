#pragma once
// The Qt Test classes of a folder of tests/ share one program,
// <folder>_qtests: linking one program per class cost more than running
// them. Each *_qtest.cpp ends with QUORLEN_QTEST_MAIN(Class) where a program
// of its own would have QTEST_MAIN(Class), and the program runs the class
// its first argument names by its file's name (without ".cpp"), with the
// rest of the arguments as Qt Test's own:
//
//     build/normal/tests/mainwindow_ui_qtests keys_qtest -v2 someFunction
//
// Each file stays a CTest test of its own, <folder>.<file's name>. A test
// with a main of its own (its own display, say) registers that function with
// QUORLEN_QTEST_RUN(function) instead.

#include <QApplication>
#include <QTest>

namespace quorlen::testing {

// A test's whole run: what main() would be in a program of its own.
using QtTestRun = int (*)(int argc, char** argv);

// Registers `run` under the name of `file` (its __FILE__) without folder and
// extension. Returns true, to initialise a static with.
bool RegisterQtTest(const char* file, QtTestRun run);

}  // namespace quorlen::testing

// The names these macros declare are numbered (__COUNTER__): the files of a
// folder are compiled together, several to a translation unit.
#define QUORLEN_QTEST_CAT2(a, b) a##b
#define QUORLEN_QTEST_CAT(a, b) QUORLEN_QTEST_CAT2(a, b)
#define QUORLEN_QTEST_RUN(function) QUORLEN_QTEST_RUN_AS(function, __COUNTER__)
#define QUORLEN_QTEST_RUN_AS(function, n)                                     \
  [[maybe_unused]] static const bool QUORLEN_QTEST_CAT(quorlenQtTestRun, n) = \
      ::quorlen::testing::RegisterQtTest(__FILE__, function);

// QTEST_MAIN's run (a QApplication, 96 dpi, QFINDTESTDATA's source path).
#define QUORLEN_QTEST_MAIN(TestObject) QUORLEN_QTEST_MAIN_AS(TestObject, __COUNTER__)
#define QUORLEN_QTEST_MAIN_AS(TestObject, n)                                  \
  static int QUORLEN_QTEST_CAT(QuorlenQtTestMain, n)(int argc, char** argv) { \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();        \
    QApplication app(argc, argv);                                             \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                  \
    TestObject tc;                                                            \
    QTEST_SET_MAIN_SOURCE_PATH                                                \
    return QTest::qExec(&tc, argc, argv);                                     \
  }                                                                           \
  QUORLEN_QTEST_RUN(QUORLEN_QTEST_CAT(QuorlenQtTestMain, n))
