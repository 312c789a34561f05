// Vorpak's window on the offscreen platform: picking files into the work
// list, removing them, and runs that end well, find nothing to do, or stop
// at a damaged compressed report.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <cstdio>
#include <fstream>

#include "decompressor/decoder_fixtures.h"
#include "decompressor/ui/tvorpak2.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {

using testing::CodedBlock;

class Vorpak2Test : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    Write("20030604.07", CodedBlock());
    Write("20030604.05", CodedBlock() + CodedBlock());
    Write("20030604.IDX", std::string(40, '\0'));
    window_ = std::make_unique<TVorpak2>(dir_->path());
    window_->showError = [this](const QString& text) { errors_ << text; };
    errors_.clear();
    window_->show();
  }
  void cleanup() { window_.reset(); }

  void opensReady() {
    QCOMPARE(window_->windowTitle(), QString("Quorlen decompressor 04 June 2003"));
    QVERIFY(window_->ControlChars->isChecked());
    QCOMPARE(window_->ControlChars->text(), QString("Included control chars"));
    QVERIFY(!window_->OkBtn->isEnabled());
    QCOMPARE(window_->currentFolder(), dir_->path());
    QCOMPARE(window_->DestDir1->toolTip(), QString("Select destination directory"));
  }

  void addingTwiceKeepsOneItemAndAddAllReplaces() {
    const QModelIndex day = FileRow("20030604.07");
    QVERIFY(day.isValid());
    window_->FileListDblClick(day);
    window_->FileListDblClick(day);
    window_->FileList->selectionModel()->select(day, QItemSelectionModel::Select);
    window_->AddBtnClick();
    QCOMPARE(Items(), QStringList{Path("20030604.07")});
    QVERIFY(window_->OkBtn->isEnabled());
    QVERIFY(window_->FileList->selectionModel()->selectedIndexes().isEmpty());

    window_->BitBtn1Click();
    QCOMPARE(Items(),
             (QStringList{Path("20030604.05"), Path("20030604.07"), Path("20030604.IDX")}));
  }

  void deleteKeyAndDoubleClickRemove() {
    window_->BitBtn1Click();
    window_->OutgoingList->setFocus();
    window_->OutgoingList->setCurrentRow(1);
    QTest::keyClick(window_->OutgoingList, Qt::Key_Delete);
    QCOMPARE(Items(), (QStringList{Path("20030604.05"), Path("20030604.IDX")}));
    QCOMPARE(window_->OutgoingList->currentRow(), 1);

    window_->OutgoingList->setCurrentRow(0);
    window_->OutgoingListDblClick();
    QCOMPARE(Items(), QStringList{Path("20030604.IDX")});
    window_->OutgoingList->setCurrentRow(0);
    QTest::keyClick(window_->OutgoingList, Qt::Key_Delete);
    QVERIFY(Items().isEmpty());
    QVERIFY(!window_->OkBtn->isEnabled());
  }

  void emptyRunHasNothingToDo() {
    window_->OkBtnClick();
    QVERIFY(!window_->running());
    QCOMPARE(errors_, QStringList{"Nothing to do !"});
    QVERIFY(window_->mmoInfo->isEnabled());
  }

  void runFillsTheResultList() {
    QTemporaryDir out;
    window_->chooseFolder = [&](const QString&) { return out.path(); };
    window_->DestDir1Click();
    QCOMPARE(window_->DestDisLabel->text(), out.path() + "/");
    window_->ControlChars->setChecked(false);
    window_->BitBtn1Click();
    Run();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Results(), (QStringList{out.path() + "/20030604.05t", out.path() + "/20030604.07t"}));
    QVERIFY(Items().isEmpty());
    QVERIFY(window_->OkBtn->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QFile text(out.path() + "/20030604.07t");
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(text.readAll(), QByteArray("\r\n    AB\r\nX\r\n\r\n"));

    // Cleared: beside each input again.
    window_->Button1Click();
    QCOMPARE(window_->DestDisLabel->text(), QString("Beside each input file"));
    QVERIFY(window_->mmoInfo->count() == 0);
  }

  // The folder box shows the folder the lists show; until a folder is
  // chosen each text goes beside its input (in the store's day folder for a
  // data file picked there), and the destination label says so.
  void theFolderBoxAndTheOutputFolderAreShown() {
    QCOMPARE(window_->DriveBox->currentText(), dir_->path());
    QCOMPARE(window_->DestDisLabel->text(), QString("Beside each input file"));
    QVERIFY(QDir(dir_->path()).mkpath("M200306/Day04"));
    const QString day = dir_->path() + "/M200306/Day04";
    QVERIFY(QFile::copy(Path("20030604.07"), day + "/20030604.07"));
    window_->SetCurrentFolder(day);
    QCOMPARE(window_->DriveBox->currentText(), day);
    window_->BitBtn1Click();
    Run();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Results(), QStringList{day + "/20030604.07t"});
    QVERIFY(QFile::exists(day + "/20030604.07t"));
    QVERIFY(!QFile::exists(Path("20030604.07t")));
    QCOMPARE(window_->DestDisLabel->text(), QString("Beside each input file"));
    // A folder typed into the box is gone to.
    window_->DriveBox->setEditText(dir_->path());
    QTest::keyClick(window_->DriveBox->lineEdit(), Qt::Key_Return);
    QCOMPARE(window_->currentFolder(), dir_->path());
    QCOMPARE(window_->DriveBox->currentText(), dir_->path());
    testing::ScreenShot(window_.get(), "TVorpak2");
  }

  // The folder tree selects the folder the file list shows and scrolls to
  // it, on the folder Vorpak opens on as on one the user picks, though the
  // tree reads the folders on its way in the background.
  void theFolderTreeShowsTheListedFolder() {
    for (int i = 0; i < 60; ++i)
      QVERIFY(QDir(dir_->path()).mkpath(QString("f%1").arg(i, 2, 10, QChar('0'))));
    const QString low = dir_->path() + "/f57";
    for (const bool onOpen : {false, true}) {
      if (onOpen) {
        window_ = std::make_unique<TVorpak2>(low);
        window_->show();
      } else {
        window_->SetCurrentFolder(dir_->path() + "/f01");
        window_->SetCurrentFolder(low);
      }
      QTreeView* tree = window_->DirList;
      const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
      const auto inView = [&] {
        const QModelIndex current = tree->currentIndex();
        return model->filePath(current) == low &&
               tree->viewport()->rect().contains(tree->visualRect(current));
      };
      const auto where = [&] {
        return QString("%1: %2 at %3 of a viewport %4 high")
            .arg(onOpen ? "opened" : "picked")
            .arg(model->filePath(tree->currentIndex()))
            .arg(tree->visualRect(tree->currentIndex()).top())
            .arg(tree->viewport()->height());
      };
      QVERIFY2(QTest::qWaitFor(inView, 5000), qPrintable(where()));
      // And it stays there once the tree has read and sorted the folders.
      QTest::qWait(300);
      QVERIFY2(inView(), qPrintable(where()));
    }
    testing::ScreenShot(window_.get(), "TVorpak2_tree");
  }

  // The file list keeps showing the folder picked, though the listing of
  // the folder above, asked for when that one was shown, comes after.
  void theFileListKeepsTheFolderPicked() {
    QVERIFY(QDir(dir_->path()).mkpath("Day04"));
    Write("Day04/20030604.07", CodedBlock());
    window_->SetCurrentFolder(dir_->path() + "/Day04");
    const QAbstractItemModel* files = window_->FileList->model();
    QVERIFY(QTest::qWaitFor([&] { return files->rowCount(window_->FileList->rootIndex()) == 1; },
                            5000));
    // The tree, which read the folder above when the window opened, lists
    // the new folder; by then a file list that read it too had its listing.
    const auto* tree = qobject_cast<const QFileSystemModel*>(window_->DirList->model());
    const QModelIndex above = tree->index(dir_->path());
    QVERIFY(QTest::qWaitFor([&] { return tree->rowCount(above) == 1; }, 5000));
    QVERIFY(window_->FileList->rootIndex().isValid());
    QCOMPARE(files->rowCount(window_->FileList->rootIndex()), 1);
  }

  void namesThatAreNoUtf8KeepTheirBytes() {
    // The folder lists cannot show such a name; "Add All" takes it as it is.
    const std::string folder = QFile::encodeName(dir_->path()).toStdString() + "/";
    const std::string cafe = folder + "caf\xE9.07";
    std::ofstream(cafe, std::ios::binary) << CodedBlock();
    window_->BitBtn1Click();
    QCOMPARE(window_->workList().items().size(), 4u);
    QCOMPARE(window_->workList().items().back(), cafe);
    Run();
    QVERIFY(errors_.isEmpty());
    QVERIFY(std::ifstream(cafe + "t", std::ios::binary).good());
    std::remove((cafe + "t").c_str());
    std::remove(cafe.c_str());
  }

  // A report that cannot be read whole is said in the result list below its
  // file, and the run goes on with the next files.
  void aDamagedReportIsSaidAndTheRunGoesOn() {
    Write("20030604.06", CodedBlock() + std::string("QZ\x00\x04\xFF\xFF\xFF\xFF", 8));
    window_->BitBtn1Click();
    Run();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Results(),
             (QStringList{Path("20030604.05t"), Path("20030604.06t"),
                          Path("20030604.06") +
                              ": the report at byte 64 is left out: the compressed report at byte "
                              "64 is damaged",
                          Path("20030604.07t")}));
    QVERIFY(Items().isEmpty());
    QVERIFY(window_->OkBtn->isEnabled());
    QVERIFY(window_->mmoInfo->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    testing::ScreenShot(window_.get(), "vorpak_report_left_out");
  }

  // A run over many files goes on in slices: the window answers meanwhile
  // (a click made while the run goes on is taken before its end), the bar
  // shows how far it has come, rows appear before the end, and Stop ends
  // the run between two files: the files not handled stay in the work list
  // and get no output; OK goes on with them.
  void aLongRunAnswersAndStops() {
    constexpr int kFiles = 1500;
    QVERIFY(QDir(dir_->path()).mkpath("many"));
    const auto name = [](int i) { return QString("many/%1.07").arg(i, 5, 10, QChar('0')); };
    for (int i = 0; i < kFiles; ++i) Write(name(i), CodedBlock());
    window_->SetCurrentFolder(dir_->path() + "/many");
    window_->BitBtn1Click();
    QCOMPARE(Items().size(), kFiles);

    int rowsSeen = -1;
    QMetaObject::Connection first =
        connect(window_->RunProgress, &QProgressBar::valueChanged, this, [&](int value) {
          if (value <= 0 || rowsSeen >= 0) return;
          rowsSeen = window_->mmoInfo->count();
          QVERIFY(window_->running());
          QVERIFY(!window_->OkBtn->isEnabled());
          QVERIFY(window_->StopBtn->isEnabled());
          QVERIFY(!window_->BitBtn1->isEnabled());
          QVERIFY(!window_->DestDir1->isEnabled());
          testing::WindowShot(window_.get(), "vorpak_running");
          // The user's click, queued behind the slice just run: it is taken
          // only when the event loop runs while the run goes on.
          QTimer::singleShot(0, window_->StopBtn,
                             [this] { QTest::mouseClick(window_->StopBtn, Qt::LeftButton); });
        });
    QTest::mouseClick(window_->OkBtn, Qt::LeftButton);
    QVERIFY(window_->running());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QVERIFY(QTest::qWaitFor([this] { return !window_->running(); }, 20000));
    disconnect(first);

    QVERIFY(rowsSeen > 0);
    const int done = window_->RunProgress->value();
    QVERIFY2(done >= rowsSeen && done < kFiles, qPrintable(QString::number(done)));
    const QStringList results = Results();
    QCOMPARE(results.size(), done + 1);
    QCOMPARE(results.first(), Path(name(0)) + "t");
    QCOMPARE(results.last(), QString("Stopped after %1 of %2 files; the other %3 stay in the "
                                     "work list")
                                 .arg(done)
                                 .arg(kFiles)
                                 .arg(kFiles - done));
    QCOMPARE(Items().size(), kFiles - done);
    QCOMPARE(Items().first(), Path(name(done)));
    QVERIFY(QFile::exists(Path(name(done - 1)) + "t"));
    QVERIFY(!QFile::exists(Path(name(done)) + "t"));
    QVERIFY(window_->OkBtn->isEnabled());
    QVERIFY(!window_->StopBtn->isEnabled());
    QVERIFY(window_->BitBtn1->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    testing::ScreenShot(window_.get(), "vorpak_stopped");

    // OK goes on with the rest.
    Run();
    QCOMPARE(Results().size(), kFiles - done);
    QVERIFY(Items().isEmpty());
    QVERIFY(QFile::exists(Path(name(kFiles - 1)) + "t"));
    QCOMPARE(window_->RunProgress->value(), kFiles - done);
    // The file list, which waited for the end of the run, lists the texts.
    const QAbstractItemModel* files = window_->FileList->model();
    QVERIFY(QTest::qWaitFor(
        [&] { return files->rowCount(window_->FileList->rootIndex()) == 2 * kFiles; }, 10000));
    testing::ScreenShot(window_.get(), "vorpak_done");
  }

  // Closing the window during a run stops it.
  void aCloseStopsTheRun() {
    for (int i = 0; i < 300; ++i) Write(QString("c%1.07").arg(i), CodedBlock());
    window_->BitBtn1Click();
    window_->OkBtnClick();
    QVERIFY(window_->running());
    window_->CancelBtnClick();
    QVERIFY(!window_->running());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QTest::qWait(50);
    QVERIFY(!QFile::exists(Path("c299.07t")));
  }

 private:
  // OK, and the run's slices until it ends.
  void Run() {
    window_->OkBtnClick();
    QVERIFY(QTest::qWaitFor([this] { return !window_->running(); }, 10000));
  }
  void Write(const QString& name, const std::string& bytes) {
    std::ofstream(Path(name).toStdString(), std::ios::binary) << bytes;
  }
  QString Path(const QString& name) const { return dir_->path() + "/" + name; }

  // The file list's row of name, once the model has read the folder.
  QModelIndex FileRow(const QString& name) {
    auto* model = qobject_cast<QFileSystemModel*>(window_->FileList->model());
    if (!QTest::qWaitFor([&] { return model->rowCount(window_->FileList->rootIndex()) >= 3; },
                         5000)) {
      qWarning("the file list did not read the folder");
    }
    return model->index(Path(name));
  }
  static QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  QStringList Items() const { return Texts(window_->OutgoingList); }
  QStringList Results() const { return Texts(window_->mmoInfo); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TVorpak2> window_;
  QStringList errors_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::Vorpak2Test)
#include "tvorpak2_qtest.moc"
