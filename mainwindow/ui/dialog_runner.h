#pragma once
// How the menu commands show their modal dialogs: exec() on a screen, or a
// test's driver that fills the boxes and presses OK or Cancel itself.

#include <QDialog>
#include <QMessageBox>
#include <functional>

namespace quorlen {

struct DialogRunner {
  // Given a dialog just made; it ends the dialog with accept() or reject().
  std::function<void(QDialog&)> driver;
  // Answers a Yes/No question; the texts a box would show.
  std::function<bool(const QString&)> question;
  // Shows an error or a warning.
  std::function<void(const QString&)> message;

  int Run(QDialog& dialog) const {
    if (driver) {
      driver(dialog);
      return dialog.result();
    }
    return dialog.exec();
  }
  bool Ask(QWidget* parent, const QString& text) const {
    if (question) return question(text);
    return QMessageBox::question(parent, "Quorlen", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  }
  void Tell(QWidget* parent, const QString& text) const {
    if (message) {
      message(text);
      return;
    }
    QMessageBox::warning(parent, "Quorlen", text);
  }
};

}  // namespace quorlen
