#include "decompressor/ui/tvorpak2.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>

namespace quorlen {
namespace {

// Paths stay bytes; only what is shown is decoded (names that are no valid
// UTF-8 are shown with replacement characters but keep their bytes).
QString Shown(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string Bytes(const QString& text) {
  const QByteArray bytes = QFile::encodeName(text);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The folder lists' icons by kind only: the system's icon for a file is
// found from its content type, which costs milliseconds a file, and the
// lists take a new entry for every text a run writes beside its input.
class PlainIcons final : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override { return info.isDir() ? "Folder" : "File"; }
};

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// Puts what a step changed back, however it ends.
class ScopeRestore {
 public:
  explicit ScopeRestore(std::function<void()> restore) : restore_(std::move(restore)) {}
  ~ScopeRestore() { restore_(); }
  ScopeRestore(const ScopeRestore&) = delete;
  ScopeRestore& operator=(const ScopeRestore&) = delete;

 private:
  std::function<void()> restore_;
};

}  // namespace

TVorpak2::TVorpak2(const QString& startFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      decoder_(std::make_unique<ReportFileDecoder>()),
      run_(std::make_unique<WorkListRun>(clock_, poster_, *decoder_)) {
  setObjectName("Vorpak2");
  setWindowTitle("Quorlen decompressor 04 June 2003");

  // The box shows the folder the lists show (a typed folder is gone to);
  // its list offers the mounted volumes.
  DriveBox = new QComboBox(this);
  DriveBox->setObjectName("DriveBox");
  DriveBox->setEditable(true);
  DriveBox->setInsertPolicy(QComboBox::NoInsert);
  icons_ = std::make_unique<PlainIcons>();
  dirModel_ = new QFileSystemModel(this);
  dirModel_->setIconProvider(icons_.get());
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  dirModel_->setRootPath("/");
  DirList = new QTreeView(this);
  DirList->setObjectName("DirList");
  DirList->setModel(dirModel_);
  for (int column = 1; column < dirModel_->columnCount(); ++column) DirList->hideColumn(column);
  DirList->header()->hide();
  DirList->setMinimumSize(200, 230);

  FileList = new QListView(this);
  FileList->setObjectName("FileList");
  ListFilesAnew();
  FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileList->setMinimumSize(170, 230);
  FileList->setUniformItemSizes(true);

  ControlChars = new QCheckBox("Included control chars", this);
  ControlChars->setObjectName("ControlChars");
  ControlChars->setChecked(true);

  AddBtn = Button("AddBtn", "&Add", this);
  BitBtn1 = Button("BitBtn1", "Add All", this);
  RemoveBtn = Button("RemoveBtn", "&Remove", this);

  Label4 = new QLabel("Files to be decompressed/decrypted", this);
  Label4->setObjectName("Label4");
  OutgoingList = new QListWidget(this);
  OutgoingList->setObjectName("OutgoingList");
  OutgoingList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  OutgoingList->setMinimumSize(280, 230);
  OutgoingList->setUniformItemSizes(true);
  OutgoingList->installEventFilter(this);

  Label3 = new QLabel("Result list", this);
  Label3->setObjectName("Label3");
  DestDisLabel = new QLabel(this);
  DestDisLabel->setObjectName("DestDisLabel");
  mmoInfo = new QListWidget(this);
  mmoInfo->setObjectName("mmoInfo");
  mmoInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
  mmoInfo->setMinimumHeight(130);
  // One line each: the list lays out thousands of rows without measuring
  // each of them.
  mmoInfo->setUniformItemSizes(true);
  RunProgress = new QProgressBar(this);
  RunProgress->setObjectName("RunProgress");
  RunProgress->setRange(0, 1);
  RunProgress->setValue(0);
  RunProgress->setTextVisible(false);

  OkBtn = Button("OkBtn", "OK", this);
  OkBtn->setEnabled(false);
  CancelBtn = Button("CancelBtn", "Cancel", this);
  StopBtn = Button("StopBtn", "&Stop", this);
  StopBtn->setToolTip("Stop the run after the file being decoded");
  StopBtn->setEnabled(false);
  DestDir1 = Button("DestDir1", "Dest Dir", this);
  DestDir1->setToolTip("Select destination directory");
  Button1 = Button("Button1", "Clear Dest Dir", this);
  Button1->setToolTip("Clear destination directory");

  auto* top = new QHBoxLayout;
  auto* folders = new QVBoxLayout;
  folders->addWidget(DriveBox);
  folders->addWidget(DirList, 1);
  top->addLayout(folders);
  top->addWidget(FileList);
  auto* adds = new QVBoxLayout;
  adds->addStretch();
  adds->addWidget(AddBtn);
  adds->addWidget(BitBtn1);
  adds->addWidget(RemoveBtn);
  adds->addStretch();
  top->addLayout(adds);
  auto* work = new QVBoxLayout;
  work->addWidget(Label4);
  work->addWidget(OutgoingList, 1);
  top->addLayout(work);

  auto* bottom = new QHBoxLayout;
  auto* results = new QVBoxLayout;
  auto* resultTitle = new QHBoxLayout;
  resultTitle->addWidget(Label3);
  resultTitle->addSpacing(12);
  resultTitle->addWidget(DestDisLabel, 1);
  results->addLayout(resultTitle);
  results->addWidget(mmoInfo, 1);
  results->addWidget(RunProgress);
  bottom->addLayout(results, 1);
  auto* commands = new QVBoxLayout;
  commands->addWidget(OkBtn);
  commands->addWidget(CancelBtn);
  commands->addWidget(StopBtn);
  commands->addStretch();
  commands->addWidget(DestDir1);
  commands->addWidget(Button1);
  bottom->addLayout(commands);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(ControlChars);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  showError = [this](const QString& text) {
    QMessageBox::critical(this, QApplication::applicationName(), text, QMessageBox::Ok);
  };
  chooseFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, "Select Output Directory", start);
  };

  connect(FileList, &QListView::doubleClicked, this, &TVorpak2::FileListDblClick);
  connect(AddBtn, &QPushButton::clicked, this, &TVorpak2::AddBtnClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TVorpak2::BitBtn1Click);
  connect(RemoveBtn, &QPushButton::clicked, this, &TVorpak2::RemoveBtnClick);
  connect(OutgoingList, &QListWidget::itemDoubleClicked, this, &TVorpak2::OutgoingListDblClick);
  connect(mmoInfo, &QListWidget::itemDoubleClicked, this, &TVorpak2::OutgoingListDblClick);
  connect(OkBtn, &QPushButton::clicked, this, &TVorpak2::OkBtnClick);
  connect(StopBtn, &QPushButton::clicked, this, &TVorpak2::StopBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TVorpak2::CancelBtnClick);
  connect(DestDir1, &QPushButton::clicked, this, &TVorpak2::DestDir1Click);
  connect(Button1, &QPushButton::clicked, this, &TVorpak2::Button1Click);
  // The folders are read in the background: show the current one once the
  // folders on its way have been read.
  connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    if (folder_.startsWith(path)) DirList->scrollTo(dirModel_->index(folder_));
  });
  // The folders it reads come in unsorted and are sorted after: the listed
  // folder, in view before its row moved, is kept in view.
  const auto before = [this] {
    const QModelIndex current = DirList->currentIndex();
    folderInView_ =
        current.isValid() && DirList->viewport()->rect().contains(DirList->visualRect(current));
  };
  const auto after = [this] {
    if (folderInView_) DirList->scrollTo(DirList->currentIndex());
  };
  connect(dirModel_, &QAbstractItemModel::layoutAboutToBeChanged, this, before);
  connect(dirModel_, &QAbstractItemModel::layoutChanged, this, after);
  connect(dirModel_, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
  connect(dirModel_, &QAbstractItemModel::rowsInserted, this, after);
  connect(DirList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) SetCurrentFolder(dirModel_->filePath(current));
          });

  const QString start =
      QDir(startFolder.isEmpty() ? QDir::currentPath() : startFolder).absolutePath();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) DriveBox->addItem(volume.rootPath());
  }
  const QString startRoot = QStorageInfo(start).rootPath();
  if (DriveBox->findText(startRoot) < 0) DriveBox->addItem(startRoot);
  DriveBox->setCurrentIndex(DriveBox->findText(startRoot));
  DirList->setRootIndex(dirModel_->index(startRoot));
  connect(DriveBox, &QComboBox::activated, this, &TVorpak2::DriveChanged);
  connect(DriveBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const QString typed = QDir::cleanPath(DriveBox->currentText());
    if (QDir(typed).exists()) {
      const QString root = QStorageInfo(typed).rootPath();
      if (DriveBox->findText(root) >= 0) DirList->setRootIndex(dirModel_->index(root));
      SetCurrentFolder(typed);
    }
    DriveBox->setEditText(folder_);
  });
  SetCurrentFolder(start);
  // Until a folder is chosen each text goes beside its input, and the label
  // says so.
  DestDisLabel->setText(Shown(names_.DestinationText()));

  adjustSize();
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TVorpak2::~TVorpak2() {
  // The run's hooks reach into the window: it ends with the window.
  run_->Stop();
  // The folder models read files on a thread of their own with the icons:
  // they go before the icons do.
  DirList->setModel(nullptr);
  FileList->setModel(nullptr);
  delete dirModel_;
  delete fileModel_;
}

void TVorpak2::SetCurrentFolder(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  const QModelIndex dir = dirModel_->index(folder);
  if (DirList->currentIndex() != dir) {
    DirList->setCurrentIndex(dir);
    DirList->scrollTo(dir);
  }
  // A model that read the folder listed before would drop this one from
  // its listing of the folder above (it shows files only) when that
  // listing changes, and the list would show the top of the disk.
  ListFilesAnew();
  DriveBox->setEditText(folder);
}

void TVorpak2::ListFilesAnew() {
  QFileSystemModel* old = fileModel_;
  fileModel_ = new QFileSystemModel(this);
  fileModel_->setIconProvider(icons_.get());
  fileModel_->setFilter(QDir::Files | QDir::Hidden | QDir::System);
  FileList->setModel(fileModel_);
  if (!folder_.isEmpty()) {
    fileModel_->setRootPath(folder_);
    FileList->setRootIndex(fileModel_->index(folder_));
  }
  if (old != nullptr) old->deleteLater();
}

void TVorpak2::FollowFolders(bool on) {
  for (QFileSystemModel* model : {dirModel_, fileModel_}) {
    model->setOption(QFileSystemModel::DontWatchForChanges, !on);
  }
}

void TVorpak2::DriveChanged(int index) {
  if (index < 0) return;
  const QString root = DriveBox->itemText(index);
  DirList->setRootIndex(dirModel_->index(root));
  SetCurrentFolder(root);
}

std::string TVorpak2::FolderBytes() const {
  return Bytes(folder_);
}

std::vector<std::string> TVorpak2::FilesOf(const QModelIndexList& indexes) const {
  // A name that is no valid UTF-8 does not survive the way through the
  // model: the file is the one of the folder that shows as it.
  std::map<QString, std::string> byShownName;
  for (const std::string& path : ListFolderFiles(FolderBytes())) {
    byShownName.emplace(Shown(path.substr(path.rfind('/') + 1)), path);
  }
  std::vector<std::string> files;
  for (const QModelIndex& index : indexes) {
    const auto found = byShownName.find(fileModel_->fileName(index));
    if (found != byShownName.end()) files.push_back(found->second);
  }
  return files;
}

std::vector<int> TVorpak2::SelectedRows(const QListWidget* list) const {
  std::vector<int> rows;
  for (const QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
  return rows;
}

void TVorpak2::ShowWorkList() {
  OutgoingList->clear();
  for (const std::string& item : workList_.items()) OutgoingList->addItem(Shown(item));
  OkBtn->setEnabled(workList_.okEnabled());
}

void TVorpak2::FileListDblClick(const QModelIndex& index) {
  if (!index.isValid() || running()) return;
  workList_.Add(FilesOf({index}));
  ShowWorkList();
}

void TVorpak2::AddBtnClick() {
  const QModelIndexList selected = FileList->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ScopeRestore cursor([] { QApplication::restoreOverrideCursor(); });
  workList_.Add(FilesOf(selected));
  FileList->clearSelection();
  ShowWorkList();
}

void TVorpak2::BitBtn1Click() {
  workList_.ReplaceAll(ListFolderFiles(FolderBytes()));
  ShowWorkList();
}

void TVorpak2::RemoveBtnClick() {
  workList_.Remove(SelectedRows(OutgoingList));
  ShowWorkList();
}

void TVorpak2::OutgoingListDblClick() {
  const int row = OutgoingList->currentRow();
  if (row < 0 || running()) return;
  workList_.Remove({row});
  ShowWorkList();
}

void TVorpak2::OutgoingListKeyDown() {
  const int current = workList_.DeleteKey(SelectedRows(OutgoingList), OutgoingList->currentRow());
  ShowWorkList();
  if (current >= 0) OutgoingList->setCurrentRow(current);
  OutgoingList->setFocus();
}

bool TVorpak2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == OutgoingList && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !workList_.empty() && !running()) {
    OutgoingListKeyDown();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TVorpak2::OkBtnClick() {
  if (running()) return;
  mmoInfo->clear();
  newResults_.clear();
  RunHooks hooks;
  hooks.resultLine = [this](const std::string& line) { newResults_ << Shown(line); };
  hooks.progress = [this](std::size_t done, std::size_t total) {
    ShowNewResults();
    RunProgress->setRange(0, static_cast<int>(total));
    RunProgress->setValue(static_cast<int>(done));
  };
  hooks.ended = [this](const RunOutcome& outcome) { RunEnded(outcome); };
  if (!run_->Start(workList_, names_, ControlChars->isChecked(), std::move(hooks))) {
    OkBtn->setEnabled(workList_.okEnabled());
    if (showError) showError(Shown(std::string(kNothingToDo)));
    return;
  }
  RunProgress->setRange(0, static_cast<int>(workList_.items().size()));
  RunProgress->setValue(0);
  RunProgress->setFormat("%v of %m files");
  RunProgress->setTextVisible(true);
  // The arrow with the hourglass: the window is busy, yet Stop answers.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  ShowRunning(true);
  // Each text written beside its input would have the folder lists read
  // the whole folder again: they wait for the end of the run.
  FollowFolders(false);
}

void TVorpak2::StopBtnClick() {
  run_->Stop();
}

void TVorpak2::ShowNewResults() {
  if (newResults_.isEmpty()) return;
  // The list follows the new lines unless the user scrolled up to read.
  QScrollBar* bar = mmoInfo->verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  mmoInfo->addItems(newResults_);
  newResults_.clear();
  if (following) mmoInfo->scrollToBottom();
}

void TVorpak2::RunEnded(const RunOutcome& outcome) {
  ShowNewResults();
  RunProgress->setValue(static_cast<int>(outcome.done));
  QApplication::restoreOverrideCursor();
  ShowRunning(false);
  ShowWorkList();
  FollowFolders(true);
  ListFilesAnew();
}

void TVorpak2::ShowRunning(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{AddBtn, BitBtn1, RemoveBtn, OutgoingList,
                                                    ControlChars, DestDir1, Button1}) {
    w->setEnabled(!running);
  }
  if (running) OkBtn->setEnabled(false);
  StopBtn->setEnabled(running);
}

void TVorpak2::closeEvent(QCloseEvent* event) {
  run_->Stop();
  QWidget::closeEvent(event);
}

void TVorpak2::CancelBtnClick() {
  close();
}

void TVorpak2::DestDir1Click() {
  if (!chooseFolder) return;
  const QString folder =
      chooseFolder(names_.destination().empty() ? folder_ : Shown(names_.destination()));
  if (folder.isEmpty()) return;
  names_.SetDestination(Bytes(folder));
  DestDisLabel->setText(Shown(names_.DestinationText()));
}

void TVorpak2::Button1Click() {
  names_.ClearDestination();
  DestDisLabel->setText(Shown(names_.DestinationText()));
  mmoInfo->clear();
}

}  // namespace quorlen
