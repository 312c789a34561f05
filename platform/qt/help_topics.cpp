#include "platform/qt/help_topics.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace quorlen {

QString HelpTopicUrl(int topic) {
  QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/help/index.html");
  if (topic != 0) url.setFragment("topic" + QString::number(topic));
  return url.toString();
}

bool ShowHelpTopic(int topic) {
  return QDesktopServices::openUrl(QUrl(HelpTopicUrl(topic)));
}

}  // namespace quorlen
