// The offscreen platform's size-hint notice is dropped, and only it: the
// same words at another level or in another category, and every other
// warning, still reach the handler installed before.
#include <QLoggingCategory>
#include <QStringList>
#include <QtTest>

#include "platform/qt/qt_notices.h"
#include "support/qtest_main.h"

namespace quorlen {
namespace {

QStringList heard;

void Hear(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  heard << QString("%1 %2 %3").arg(int{type}).arg(context.category).arg(text);
}

Q_LOGGING_CATEGORY(platformNotices, "qt.qpa.offscreen")

}  // namespace

class QtNoticesTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyTheSizeHintNoticeIsDropped() {
    const QtMessageHandler testHandler = qInstallMessageHandler(Hear);
    DropSizeHintNotice();
    DropSizeHintNotice();  // twice: still one drop, nothing heard twice
    const char* notice = "This plugin does not support propagateSizeHints()";
    qWarning("%s", notice);
    qWarning("This plugin does not support raise()");
    qInfo("%s", notice);
    qCWarning(platformNotices, "%s", notice);
    qWarning("%s.", notice);
    qInstallMessageHandler(testHandler);
    QCOMPARE(heard,
             (QStringList{
                 QString("%1 default This plugin does not support raise()").arg(QtWarningMsg),
                 QString("%1 default %2").arg(QtInfoMsg).arg(notice),
                 QString("%1 qt.qpa.offscreen %2").arg(QtWarningMsg).arg(notice),
                 QString("%1 default %2.").arg(QtWarningMsg).arg(notice),
             }));
  }
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::QtNoticesTest)
#include "qt_notices_qtest.moc"
