#include "platform/qt/help_topics.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeySequence>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>

namespace quorlen {
namespace {

QString ShippedPage() {
  return QCoreApplication::applicationDirPath() + "/help/index.html";
}

QPointer<QTextBrowser>& TheHelpWindow() {
  static QPointer<QTextBrowser> window;
  return window;
}

// The page's text with an anchor of the older kind before every element
// that carries an id, which the help window scrolls to.
QString WithNamedAnchors(const QString& html) {
  static const QRegularExpression element(R"re((<[a-zA-Z0-9]+[^>]*\sid="([^"]+)"[^>]*>))re");
  QString out = html;
  out.replace(element, R"re(<a name="\2"></a>\1)re");
  return out;
}

}  // namespace

QString HelpTopicUrl(int topic) {
  QUrl url = QUrl::fromLocalFile(ShippedPage());
  if (topic != 0) url.setFragment("topic" + QString::number(topic));
  return url.toString();
}

bool BrowserAvailable() {
  for (const QString& entry : qEnvironmentVariable("BROWSER").split(':', Qt::SkipEmptyParts)) {
    if (!QStandardPaths::findExecutable(entry.section(' ', 0, 0)).isEmpty()) return true;
  }
  if (QStandardPaths::findExecutable("xdg-open").isEmpty()) return false;
  for (const char* browser :
       {"x-www-browser", "gnome-www-browser", "firefox", "firefox-esr", "chromium",
        "chromium-browser", "google-chrome", "epiphany-browser", "epiphany", "konqueror", "falkon",
        "qutebrowser", "midori", "opera", "brave-browser", "microsoft-edge"}) {
    if (!QStandardPaths::findExecutable(browser).isEmpty()) return true;
  }
  return false;
}

QTextBrowser* HelpWindow() {
  return TheHelpWindow();
}

QTextBrowser* ShowInHelpWindow(const QString& address) {
  const QUrl url(address);
  // In front of the window in use: a modal dialog blocks every window but
  // its own, so its help must be one of them.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QPointer<QTextBrowser>& window = TheHelpWindow();
  // The help window itself in front stays with the window it belongs to:
  // taken for its own owner, it would be deleted under the new one.
  if (window != nullptr && owner == window) owner = window->parentWidget();
  if (window != nullptr && window->parentWidget() != owner) delete window;
  if (window == nullptr) {
    window = new QTextBrowser(owner);
    window->setWindowFlag(Qt::Window);
    window->setObjectName("HelpWindow");
    window->setWindowTitle("Quorlen Help");
    window->setOpenExternalLinks(false);
    // Framed, it still fits below a main window of the default size on a
    // 1280x1024 screen.
    window->resize(640, 500);
    // Escape closes it, as it closes every dialog of the program.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    if (owner == nullptr) {
      window->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
  }
  QFile page(url.toLocalFile());
  if (page.open(QIODevice::ReadOnly)) {
    window->document()->setMetaInformation(QTextDocument::DocumentUrl,
                                           url.adjusted(QUrl::RemoveFragment).toString());
    window->setHtml(WithNamedAnchors(QString::fromUtf8(page.readAll())));
  } else {
    window->setPlainText("The help page " + url.toLocalFile() + " cannot be read.");
  }
  window->show();
  window->raise();
  window->activateWindow();
  if (!url.fragment().isEmpty()) window->scrollToAnchor(url.fragment());
  return window;
}

bool ShowHelpUrl(const QString& url) {
  if (url.isEmpty()) return false;
  if (BrowserAvailable() && QDesktopServices::openUrl(QUrl(url))) return true;
  ShowInHelpWindow(url);
  return true;
}

bool ShowHelpTopic(int topic) {
  return ShowHelpUrl(HelpTopicUrl(topic));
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
