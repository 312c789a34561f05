#pragma once
// The search form: two search texts with their histories, And or Or, and
// the buttons that step the search back (Ok, F8) and forward (F9). A window
// that stays on top of the main window while a search is defined; it holds
// widgets and wiring only, the rules are the viewer's.

#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quorlen {

struct ViewerScreen;

class TSearchForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSearchForm(QWidget* parent);

  // Brings the form in line with what the viewer shows.
  void Apply(const ViewerScreen& screen);

  std::string Text1() const;
  std::string Text2() const;
  std::uint16_t AndOr() const;
  // Selects the whole first text (after every search command).
  void SelectText1();

  QComboBox* SearchStr = nullptr;
  QComboBox* SearchStr2 = nullptr;
  QRadioButton* AndButton = nullptr;
  QRadioButton* OrButton = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* Button1 = nullptr;  // "F8"
  QPushButton* F9 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Print"
  QPushButton* BitBtn2 = nullptr;  // "Print Seq."
  QPushButton* BitBtn3 = nullptr;  // "Copy"
  QLabel* Label2 = nullptr;
  QLabel* SearchText1 = nullptr;   // date and time of the report looked at last
  QLabel* SearchState1 = nullptr;  // searching, found, or where the search ended

 signals:
  void okClicked();       // Ok, F8, Enter: search back
  void f9Clicked();       // F9: search forward
  void cancelClicked();   // end the search
  void historyDropped();  // the Down arrow opened the history: the search ends
  void viewerKey(int key, Qt::KeyboardModifiers modifiers);  // the viewer's other keys
  void printClicked();
  void printSequenceClicked();
  void copyClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;  // Esc is Cancel

 private:
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  // Away from the report's first lines, where a found line is shown.
  void PlaceBesideTheReport();

  std::uint64_t boxesRevision_ = ~std::uint64_t{0};
  QElapsedTimer progressShown_;
};

}  // namespace quorlen
