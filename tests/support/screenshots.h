#pragma once
// Pictures of the windows a test drives, for looking at them: with
// QUORLEN_SCREENS_DIR set, the whole screen (window frames included when a
// window manager runs) is saved there as <name>.png. Without it, nothing.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace quorlen::testing {

inline void ScreenShot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("QUORLEN_SCREENS_DIR");
  if (dir.isEmpty()) return;
  if (window != nullptr && !window->isVisible()) window->show();
  // The window manager frames and places the window meanwhile.
  const QDeadlineTimer settle(400);
  while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  screen->grabWindow(0).save(dir + "/" + name + ".png");
}

// The window alone as it paints now, without running the event loop (for a
// picture taken in the middle of work the loop would carry on).
inline void WindowShot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("QUORLEN_SCREENS_DIR");
  if (dir.isEmpty()) return;
  window->grab().save(dir + "/" + name + ".png");
}

}  // namespace quorlen::testing
