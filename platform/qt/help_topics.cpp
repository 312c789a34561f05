#include "platform/qt/help_topics.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace quorlen {
namespace {

QString ShippedPage() {
  return QCoreApplication::applicationDirPath() + "/help/index.html";
}

}  // namespace

QString HelpTopicUrl(int topic) {
  QUrl url = QUrl::fromLocalFile(ShippedPage());
  if (topic != 0) url.setFragment("topic" + QString::number(topic));
  return url.toString();
}

bool ShowHelpTopic(int topic) {
  return QDesktopServices::openUrl(QUrl(HelpTopicUrl(topic)));
}

QString HelpPageTopicUrl(const QString& pagePath, int topic) {
  QFile f(pagePath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray anchor = "id=\"topic" + QByteArray::number(topic) + "\"";
  if (!f.readAll().contains(anchor)) return {};
  QUrl url = QUrl::fromLocalFile(pagePath);
  url.setFragment("topic" + QString::number(topic));
  return url.toString();
}

QString ShippedHelpTopicUrl(int topic) {
  return HelpPageTopicUrl(ShippedPage(), topic);
}

}  // namespace quorlen
