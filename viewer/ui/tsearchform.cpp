/*
 * Runs a non-modal, stay-on-top search dialog that is driven entirely by the viewer. Apply mirrors
 * a ViewerScreen into the boxes, the progress labels and the form's visibility. Buttons and keys
 * only emit signals and never change the search themselves. Key presses from the boxes, their line
 * edits and the buttons all pass through eventFilter into HandleKey, so the same keys work
 * wherever the focus is.
 */
#include "viewer/ui/tsearchform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/latin1_text.h"
#include "viewer/viewer_controller.h"

namespace quorlen {
namespace {

void SetItems(QComboBox* box, const std::vector<std::string>& items) {
  // The list is rebuilt only when it differs from items. Clearing it on every Apply would also
  // disturb the popup and the text being typed.
  if (box->count() == static_cast<int>(items.size())) {
    bool same = true;
    for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == FromLatin1(items[i]);
    if (same) return;
  }
  // clear() wipes the edit text, so the text is saved first and put back afterwards.
  const QString text = box->currentText();
  box->clear();
  for (const std::string& item : items) box->addItem(FromLatin1(item));
  box->setEditText(text);
}

// Progress texts come with every report looked at; a few a second are enough.
constexpr qint64 kProgressIntervalMs = 100;

}  // namespace

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SearchForm");
  setWindowTitle("Search for");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  setModal(false);

  auto makeBox = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // the viewer keeps the history
    box->setMinimumWidth(260);
    // The line edit inside the box gets the key events while typing, so it is filtered as well as
    // the box.
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    return box;
  };
  SearchStr = makeBox("SearchStr");
  SearchStr2 = makeBox("SearchStr2");

  auto* andOr = new QGroupBox(this);
  andOr->setObjectName("SeachAndOr1");
  auto* andOrLayout = new QHBoxLayout(andOr);
  AndButton = new QRadioButton("And", andOr);
  OrButton = new QRadioButton("Or", andOr);
  AndButton->setChecked(true);
  andOrLayout->addWidget(AndButton);
  andOrLayout->addWidget(OrButton);

  auto makeButton = [this](const char* name, const char* text, bool bold) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // With auto-default off, Return presses no button. HandleKey turns Return into okClicked
    // instead.
    b->setAutoDefault(false);
    b->installEventFilter(this);
    if (bold) {
      QFont f = b->font();
      f.setBold(true);
      b->setFont(f);
    }
    return b;
  };
  OkBtn = makeButton("OkBtn", "Ok", false);
  CancelBtn = makeButton("CancelBtn", "Cancel", false);
  Button1 = makeButton("Button1", "F8", true);
  F9 = makeButton("F9", "F9", true);
  BitBtn1 = makeButton("BitBtn1", "Print", false);
  BitBtn2 = makeButton("BitBtn2", "Print Seq.", false);
  BitBtn3 = makeButton("BitBtn3", "Copy", false);
  connect(OkBtn, &QPushButton::clicked, this, &TSearchForm::okClicked);
  // F8 does the same as Ok, because both clicks are forwarded to the okClicked signal.
  connect(Button1, &QPushButton::clicked, this, &TSearchForm::okClicked);
  connect(F9, &QPushButton::clicked, this, &TSearchForm::f9Clicked);
  connect(CancelBtn, &QPushButton::clicked, this, &TSearchForm::cancelClicked);
  connect(BitBtn1, &QPushButton::clicked, this, &TSearchForm::printClicked);
  connect(BitBtn2, &QPushButton::clicked, this, &TSearchForm::printSequenceClicked);
  connect(BitBtn3, &QPushButton::clicked, this, &TSearchForm::copyClicked);

  Label2 = new QLabel("While searching press  Alt-F7  to abort the search", this);
  Label2->setObjectName("Label2");
  SearchText1 = new QLabel(this);
  SearchText1->setObjectName("SearchText1");
  SearchText1->setAlignment(Qt::AlignCenter);
  QFont bold = SearchText1->font();
  bold.setBold(true);
  SearchText1->setFont(bold);
  SearchState1 = new QLabel(this);
  SearchState1->setObjectName("SearchState1");
  SearchState1->setAlignment(Qt::AlignCenter);

  auto* layout = new QGridLayout(this);
  layout->addWidget(SearchStr, 0, 0, 1, 4);
  layout->addWidget(andOr, 1, 0, 1, 4);
  layout->addWidget(SearchStr2, 2, 0, 1, 4);
  layout->addWidget(OkBtn, 3, 0);
  layout->addWidget(Button1, 3, 1);
  layout->addWidget(F9, 3, 2);
  layout->addWidget(CancelBtn, 3, 3);
  layout->addWidget(BitBtn1, 4, 0);
  layout->addWidget(BitBtn2, 4, 1);
  layout->addWidget(BitBtn3, 4, 2);
  layout->addWidget(Label2, 5, 0, 1, 4);
  layout->addWidget(SearchText1, 6, 0, 1, 4);
  layout->addWidget(SearchState1, 7, 0, 1, 4);
  // Starts the throttle clock, so the first progress text during a running search waits until 100
  // ms after the form was made.
  progressShown_.start();
}

void TSearchForm::Apply(const ViewerScreen& screen) {
  SetItems(SearchStr, screen.history1);
  SetItems(SearchStr2, screen.history2);
  // The box texts and the And/Or choice are set only when the revision changes. Otherwise every
  // Apply would overwrite what the user is typing.
  if (screen.searchBoxesRevision != boxesRevision_) {
    boxesRevision_ = screen.searchBoxesRevision;
    SearchStr->setEditText(FromLatin1(screen.searchBox1));
    SearchStr2->setEditText(FromLatin1(screen.searchBox2));
    (screen.searchAndOr == 1 ? OrButton : AndButton)->setChecked(true);
  }
  // While the search runs, a few progress texts a second; whatever it
  // shows when it stops (the match, or the last report it looked at) at once.
  const bool running = screen.searchState == kSearching;
  const QString progress = FromLatin1(screen.searchText1);
  // A hidden form, or a search that has stopped, gets the text at once. Only a running search on a
  // visible form is held to one text per 100 ms.
  if (progress != SearchText1->text() &&
      (!running || !isVisible() || progressShown_.elapsed() >= kProgressIntervalMs)) {
    SearchText1->setText(progress);
    progressShown_.restart();
  }
  SearchState1->setText(FromLatin1(screen.searchState));
  if (screen.searchFormVisible && !isVisible()) {
    PlaceBesideTheReport();
    show();
    raise();
    activateWindow();
    SearchStr->setFocus();
    // The first text is selected so that typing replaces it.
    SelectText1();
  } else if (!screen.searchFormVisible && isVisible()) {
    hide();
  }
}

void TSearchForm::PlaceBesideTheReport() {
  const QWidget* main = parentWidget();
  if (main == nullptr) return;
  // adjustSize runs first so that frameGeometry gives the form's current size.
  adjustSize();
  // The bottom right corner of the main window: the viewer shows a found
  // line in the report's first lines, at the left.
  const QRect area = main->geometry();
  // If the main window's right edge is at 1200 and the form is 400 wide, the form goes to x 800.
  // The max keeps the form's top-left corner inside the main window when the form is larger than
  // it.
  move(std::max(area.left(), area.right() - frameGeometry().width()),
       std::max(area.top(), area.bottom() - frameGeometry().height()));
}

std::string TSearchForm::Text1() const {
  return Latin1Bytes(SearchStr->currentText());
}
std::string TSearchForm::Text2() const {
  return Latin1Bytes(SearchStr2->currentText());
}
std::uint16_t TSearchForm::AndOr() const {
  return OrButton->isChecked() ? 1 : 0;
}

void TSearchForm::SelectText1() {
  SearchStr->lineEdit()->selectAll();
}

bool TSearchForm::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F8:
      emit okClicked();
      return true;
    case Qt::Key_F9:
      emit f9Clicked();
      return true;
    case Qt::Key_Down: {
      auto* box =
          SearchStr2->hasFocus() || SearchStr2->lineEdit()->hasFocus() ? SearchStr2 : SearchStr;
      box->showPopup();
      emit historyDropped();
      return true;
    }
    case Qt::Key_Escape:
      // As in every dialog: Esc is Cancel, the form closes and the search
      // ends on the report shown.
      emit cancelClicked();
      return true;
    default:
      break;
  }
  // The viewer's function keys, Alt combinations and its print keys (Ctrl+P,
  // Ctrl+O) work here as well; the rest is typing.
  const bool printKey = (modifiers & Qt::ControlModifier) && (key == Qt::Key_P || key == Qt::Key_O);
  // This comes after the switch, so F8 and F9 never reach it and are kept by the form.
  if ((key >= Qt::Key_F1 && key <= Qt::Key_F12) || (modifiers & Qt::AltModifier) || printKey) {
    emit viewerKey(key, modifiers);
    return true;
  }
  return false;
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Every key of the form comes here first, whichever box has the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the key, so the box never sees it.
    if (HandleKey(key->key(), key->modifiers())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TSearchForm::keyPressEvent(QKeyEvent* event) {
  // This covers keys that reach the dialog itself when no filtered child has the focus.
  if (HandleKey(event->key(), event->modifiers())) return;
  QDialog::keyPressEvent(event);
}

// QDialog::reject is not called, so the form does not hide itself. It stays up until Apply sees
// searchFormVisible false.
void TSearchForm::reject() {
  emit cancelClicked();
}

}  // namespace quorlen
