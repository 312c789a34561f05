/*
 * Builds the Qt sockets and windows the links ask for, and ties each window to its model while the
 * window lives. Each Make call first frees any earlier window of its kind, so there is at most one
 * of each. The link and server windows are registered as the view of LinksSubsystem or
 * ReportServer. Their Free calls clear that view before the widget is destroyed, so the model
 * never calls into a deleted window.
 */
#include "links/ui/qt_link_platform.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "links/qt/qt_link_driver.h"
#include "links/qt/qt_server_driver.h"

namespace quorlen {

QtLinkPlatform::QtLinkPlatform() = default;

QtLinkPlatform::~QtLinkPlatform() {
  FreeLinkWindow();
  FreeFilterWindow();
}

std::unique_ptr<LinkDriver> QtLinkPlatform::MakeDriver() {
  return std::make_unique<QtLinkDriver>();
}

void QtLinkPlatform::MakeLinkWindow(LinkManager& manager, LinksSubsystem& links) {
  FreeLinkWindow();
  links_ = &links;
  // The old window is gone and its view cleared by FreeLinkWindow above, so links never holds a
  // view to a destroyed window.
  window_ = std::make_unique<TMultiPort1>(manager);
  links.SetWindowView(window_.get());
}

void QtLinkPlatform::ShowLinkWindow() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void QtLinkPlatform::FreeLinkWindow() {
  if (links_ != nullptr) links_->SetWindowView(nullptr);
  links_ = nullptr;
  window_.reset();
}

std::unique_ptr<ServerDriver> QtLinkPlatform::MakeServerDriver() {
  return std::make_unique<QtServerDriver>();
}

void QtLinkPlatform::MakeServerWindow(ReportServer& server, Settings& settings,
                                      SharedState& state) {
  FreeServerWindow();
  server_ = std::make_unique<TServer1>(server, settings, state);
  reportServer_ = &server;
  server.SetView(server_.get());
  // The log's date and time in the user's short date and long time formats.
  server.SetTimeFormat([](const DateTime& t) {
    const QLocale locale;
    const QString text = locale.toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat) +
                         " " +
                         locale.toString(QTime(t.hour, t.minute, t.second), QLocale::LongFormat);
    return text.toLatin1().toStdString();  // the log is Latin-1
  });
}

void QtLinkPlatform::ShowServerWindow() {
  if (!server_) return;
  server_->show();
  server_->raise();
  // Focus goes straight to the host field of the server window.
  server_->HostPort1->setFocus();
}

void QtLinkPlatform::FreeServerWindow() {
  if (reportServer_ != nullptr) reportServer_->SetView(nullptr);
  reportServer_ = nullptr;
  server_.reset();
}

void QtLinkPlatform::MakeFilterWindow(ServerFilter& filter) {
  // The filter window is not registered as a view here; assigning the new window destroys any
  // earlier one.
  filter_ = std::make_unique<TServerFilterForm1>(filter);
}

void QtLinkPlatform::ShowFilterWindow() {
  if (!filter_) return;
  filter_->show();
  filter_->raise();
  filter_->activateWindow();
}

void QtLinkPlatform::FreeFilterWindow() {
  filter_.reset();
}

}  // namespace quorlen
