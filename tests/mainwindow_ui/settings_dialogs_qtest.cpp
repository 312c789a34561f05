// The settings dialogs through their menu commands on the real main window:
// boxes filled, OK or Cancel pressed, the settings file's bytes compared; the
// port dialog's reopening reaches a loopback fake exchange and a pty.
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "apps/quorlen/qt_program.h"
#include "mainport/port_rig.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/tcomportoptions.h"
#include "mainwindow/ui/tfilterdlg.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/tpreferencesdlg.h"
#include "mainwindow/ui/trrndialogs.h"
#include "mainwindow/ui/tselectdlgs.h"
#include "mainwindow/ui/ttabledlgs.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/store_fixture.h"

namespace quorlen {
namespace {

using testing::kNoPortIni;

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void Press(QDialog& d, const char* button) {
  auto* b = d.findChild<QPushButton*>(button);
  QVERIFY(b != nullptr);
  b->click();
}

// With QUORLEN_SCREENS_DIR set, each dialog a test drives is saved there.
void Screenshot(QDialog& d, const char* name) {
  testing::ScreenShot(&d, name);
}

}  // namespace

class SettingsDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }

  void cleanup() { rig_.Stop(); }

  void init() {
    rig_.Init();
    data_ = rig_.data;
    ini_ = rig_.ini;
  }

  void preferencesCancelKeepsTheFile() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    const std::string before = testing::ReadFile(ini_);
    const ino_t inode = Inode(ini_);
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TPreferencesDlg&>(d);
      dlg.box("UseMulti1")->click();
      Press(d, "CancelBtn");
    });
    form_->settingsDialogs().PreferencesClick();
    QVERIFY(ctx().state.DialogCancelled);
    QCOMPARE(testing::ReadFile(ini_), before);
    QCOMPARE(Inode(ini_), inode);
    Stop();
  }

  void preferencesOkWritesTheBoxes() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TPreferencesDlg&>(d);
      QVERIFY(!dlg.box("InCharUseHeap1")->isEnabled());
      QVERIFY(!dlg.box("ShortDisplay1")->isEnabled());
      dlg.box("UseMulti1")->click();
      QVERIFY(dlg.box("ShortDisplay1")->isEnabled());
      dlg.box("ShowQuorlen1")->click();
      Screenshot(d, "TPreferencesDlg");
      Press(d, "OKBtn");
    });
    form_->settingsDialogs().PreferencesClick();
    const std::string ini = testing::ReadFile(ini_);
    for (const char* line : {"ComPort1=COMB", "UseMulti=TRUE", "ShowQuorlen=FALSE"}) {
      QVERIFY2(ini.find(line) != std::string::npos, line);
    }
    QCOMPARE(form_->menuItem("ParametersAltP2")->text(), QString("Multi TCP/IP Port"));
    Stop();
  }

  // Multi-link mode switched off gives the main port back: the one the
  // links had replaced, and the status line says which; when that port is
  // not known (the mode was on at the start), the port dialog asks. Each
  // switch says on the message line, for five seconds whatever the port
  // says meanwhile, where the reports come in now.
  void multiLinkOffGivesTheMainPortBack() {
    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                       "IPAddress=127.0.0.1\r\nIpPort=" +
                           std::to_string(exchange.serverPort()) + "\r\n");
    Start();
    QCOMPARE(form_->statusLine(1)->text(), QString("TCP/IP"));
    QTRY_VERIFY(exchange.hasPendingConnections());
    delete exchange.nextPendingConnection();
    const auto toggleMulti = [](QDialog& d) {
      dynamic_cast<TPreferencesDlg&>(d).box("UseMulti1")->click();
      Press(d, "OKBtn");
    };
    const QString address = "127.0.0.1:" + QString::number(exchange.serverPort());
    Drive(toggleMulti);
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(ctx().settings.port.ComPort1, std::string("COMB"));
    QCOMPARE(form_->statusLine(1)->text(), QString("Multi Port"));
    QVERIFY(testing::ReadFile(ini_).find("ComPort1=COMB") != std::string::npos);
    ExpectHeldMessage(
        "Multi-link mode is on: the reports come in over the links, and the main "
        "port TCP/IP " +
        address + " is closed.");

    Drive(toggleMulti);
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(ctx().settings.port.ComPort1, std::string("COMA"));
    QVERIFY(testing::ReadFile(ini_).find("ComPort1=COMA") != std::string::npos);
    QCOMPARE(form_->statusLine(1)->text(), QString("TCP/IP"));
    QTRY_VERIFY(exchange.hasPendingConnections());  // reports can arrive again
    // The port's own word on the connection waits its turn.
    ExpectHeldMessage("Multi-link mode is off: the reports come in over the main port TCP/IP " +
                      address + ".");
    QTRY_VERIFY(form_->statusLine(2)->text().startsWith(" IP Connected"));
    Stop();

    // Started in multi-link mode: the dialog says why it opened and shows
    // the network port with the address and port [Port] kept; its OK
    // receives reports again.
    const std::string port = std::to_string(exchange.serverPort());
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\nUseMulti=TRUE\r\n[Port]\r\n"
                       "ComPort1=COMB\r\nIPAddress=127.0.0.1\r\nIpPort=" +
                           port + "\r\n");
    Start();
    int portDialogs = 0;
    Drive([&](QDialog& d) {
      if (dynamic_cast<TPreferencesDlg*>(&d) != nullptr) {
        toggleMulti(d);
        return;
      }
      auto& dlg = dynamic_cast<TComPortOptions&>(d);
      ++portDialogs;
      auto* why = dlg.findChild<QLabel*>("Why");
      QVERIFY(why != nullptr && why->isVisibleTo(&dlg));
      QVERIFY2(why->text().startsWith("Multi-link mode is off"), qPrintable(why->text()));
      QCOMPARE(dlg.PortComboBox->currentText(), QString("TCP/IP"));
      QCOMPARE(dlg.IPAddress1->text(), QString("127.0.0.1"));
      QCOMPARE(dlg.IpPort1->text(), QString::fromStdString(port));
      Screenshot(d, "TComPortOptions_multi_off");
      Press(d, "OK");
    });
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(portDialogs, 1);
    QCOMPARE(ctx().settings.port.ComPort1, std::string("COMA"));
    ExpectHeldMessage("Multi-link mode is off: the reports come in over the main port TCP/IP " +
                      address + ".");
    QCOMPARE(form_->statusLine(1)->text(), QString("TCP/IP"));
    QTRY_VERIFY(exchange.hasPendingConnections());
    Stop();

    // The port dialog cancelled: no port, and the message says so.
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\nUseMulti=TRUE\r\n[Port]\r\n"
                       "ComPort1=COMB\r\nIPAddress=127.0.0.1\r\nIpPort=" +
                           port + "\r\n");
    Start();
    Drive([&](QDialog& d) {
      if (dynamic_cast<TPreferencesDlg*>(&d) != nullptr) {
        toggleMulti(d);
        return;
      }
      Press(d, "Cancel");
    });
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(ctx().settings.port.ComPort1, std::string("COMB"));
    QCOMPARE(form_->statusLine(1)->text(), QString("No Port"));
    ExpectHeldMessage(
        "Multi-link mode is off and no main port is chosen: no reports come in (Menu, Parameters "
        "chooses one).");
    Stop();
  }

  void serverSwitchedOnWithoutAListWarnsAndNoKeepsTheDialogOpen() {
    testing::WriteFile(
        ini_,
        "[Preferences]\r\nConfirmClose=FALSE\r\nServerPort=23\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    std::vector<QString> questions;
    bool answer = false;
    form_->settingsDialogs().runner().question = [&](const QString& q) {
      questions.push_back(q);
      return answer;
    };
    Drive([&](QDialog& d) {
      dynamic_cast<TPreferencesDlg&>(d).box("ServerActive1")->click();
      Press(d, "OKBtn");
      QCOMPARE(d.result(), 0);  // No: still open
      answer = true;
      Press(d, "OKBtn");
    });
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(questions.size(), std::size_t{2});
    QVERIFY(questions[0].contains("port 23"));
    QVERIFY(testing::ReadFile(ini_).find("ServerActive=TRUE") != std::string::npos);

    // The server runs: another box changed asks nothing.
    Drive([&](QDialog& d) {
      dynamic_cast<TPreferencesDlg&>(d).box("ShowQuorlen1")->click();
      Press(d, "OKBtn");
    });
    form_->settingsDialogs().PreferencesClick();
    QCOMPARE(questions.size(), std::size_t{2});
    QVERIFY(testing::ReadFile(ini_).find("ShowQuorlen=FALSE") != std::string::npos);
    QVERIFY(testing::ReadFile(ini_).find("ServerActive=TRUE") != std::string::npos);
    Stop();
  }

  void portNetworkChoiceIsStored() {
    testing::WriteFile(
        ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\nIpPort=\r\n");
    Start();
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TComPortOptions&>(d);
      dlg.PortComboBox->setCurrentText("TCP/IP");
      QVERIFY(dlg.findChild<QWidget*>("IPAddressBox")->isVisibleTo(&dlg));
      QVERIFY(!dlg.findChild<QWidget*>("Bauds")->isVisibleTo(&dlg));
      QCOMPARE(dlg.IpPort1->text(), QString("Telnet"));
      QTest::keyClicks(dlg.IPAddress1, QString(70, '1'));
      dlg.NVXReportsViaIp1->setChecked(true);
      dlg.Databits->button(1)->setChecked(true);
      QTest::keyClicks(dlg.IpUsername1, "mmc");
      QTest::keyClicks(dlg.IpUserpassword1, "secret123");
      Screenshot(d, "TComPortOptions");
      Press(d, "OK");
    });
    form_->settingsDialogs().ParametersItemClick();
    const std::string ini = testing::ReadFile(ini_);
    const std::vector<std::string> lines = {"ComPort1=COMA", "IpPort=Telnet",
                                            "IPAddress=" + std::string(60, '1') + "\r\n",
                                            "IpUserpassword=ENC1:"};
    for (const std::string& line : lines) {
      QVERIFY2(ini.find(line) != std::string::npos, (line + " in\n" + ini).c_str());
    }
    // Reports over the LAN keep 8 data bits, whatever the box said.
    QVERIFY(ini.find("DataBits1=7") == std::string::npos);
    QVERIFY(ini.find("secret") == std::string::npos);
    ctx().settings.port.IpUserpassword.clear();
    ctx().settings.SettingsFile.reset();
    ReadPortSettings(ctx().settings, ctx().state);
    QCOMPARE(ctx().settings.port.IpUserpassword, std::string("secret12"));
    Stop();
  }

  // A port outside 1 to 65535 (or no service name) is refused where it is
  // typed, with the reason; the dialog stays open and nothing is stored, so
  // the program goes on with its setting.
  void portOutOfRangeIsRefusedInTheDialog() {
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n"
                       "IpPort=2323\r\n");
    Start();
    const std::string before = testing::ReadFile(ini_);
    std::vector<QString> said;
    form_->settingsDialogs().runner().message = [&](const QString& m) { said.push_back(m); };
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TComPortOptions&>(d);
      dlg.PortComboBox->setCurrentText("TCP/IP");
      for (const char* port : {"99999", "2323|0", "no-such-service"}) {
        dlg.IpPort1->setText(port);
        Press(d, "OK");
        QCOMPARE(d.result(), 0);  // still open
      }
      Screenshot(d, "TComPortOptions_PortRefused");
      Press(d, "Cancel");
    });
    form_->settingsDialogs().ParametersItemClick();
    QCOMPARE(said.size(), std::size_t{3});
    QVERIFY2(said[0].contains("\"99999\" is not a network port"), qPrintable(said[0]));
    QVERIFY2(said[1].contains("\"0\""), qPrintable(said[1]));
    QCOMPARE(testing::ReadFile(ini_), before);
    QCOMPARE(ctx().settings.port.IpPort, std::string("2323"));
    Stop();
  }

  // A refused connection stops the retries and the dialog opens on the
  // network port with its address and port, for the operator to correct.
  void parametersAfterARefusedConnectionOpenOnTheNetworkPort() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();  // nobody answers there
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                       "IPAddress=127.0.0.1\r\nIpPort=" +
                           port.toStdString() + "\r\n");
    Start();
    QVERIFY(testing::WaitUntil([&] { return form_->statusLine(2)->text().startsWith(" Error"); }));
    const std::string before = testing::ReadFile(ini_);
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TComPortOptions&>(d);
      QCOMPARE(dlg.PortComboBox->currentText(), QString("TCP/IP"));
      QVERIFY(dlg.findChild<QWidget*>("IPAddressBox")->isVisibleTo(&dlg));
      QCOMPARE(dlg.IPAddress1->text(), QString("127.0.0.1"));
      QCOMPARE(dlg.IpPort1->text(), port);
      Screenshot(d, "TComPortOptions_refused");
      Press(d, "Cancel");
    });
    form_->settingsDialogs().ParametersItemClick();
    QCOMPARE(ctx().settings.port.ComPort1, std::string("COMA"));
    QCOMPARE(testing::ReadFile(ini_), before);
    Stop();
  }

  void portCancelOnASerialPortGreetsTheModem() {
    int master = -1, slave = -1;
    char name[256] = {};
    QVERIFY(openpty(&master, &slave, name, nullptr, nullptr) == 0);
    testing::WriteFile(data_ + "SerialPorts.txt", std::string("COM2=") + name + "\r\n");
    testing::WriteFile(
        ini_,
        "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COM2\r\nBaudRate1=9600\r\n");
    Start();  // with the first opening
    QVERIFY(form_->program().portEngine().port().IsOpen());
    std::string got;
    QVERIFY(testing::WaitUntil([&] {  // the first opening greets a modem too
      got += Drain(master, 20);
      return got == "AT\r";
    }));
    got.clear();
    Drive([](QDialog& d) { Press(d, "Cancel"); });
    form_->settingsDialogs().ParametersItemClick();
    QVERIFY(testing::WaitUntil([&] {
      got += Drain(master, 20);
      return got.size() >= 3;
    }));
    QCOMPARE(QByteArray::fromStdString(got).toHex(' '), QByteArray("41 54 0d"));
    Stop();
    ::close(master);
    ::close(slave);
  }

  void networkToNetworkCountsDownThenReachesTheExchange() {
    testing::FakeExchange exchange;
    testing::WriteFile(ini_,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                       "IPAddress=127.0.0.1\r\nIpPort=1\r\n");
    Start();
    const std::string port = std::to_string(exchange.port());
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TComPortOptions&>(d);
      dlg.IpPort1->setText(QString::fromStdString(port));
      Press(d, "OK");
    });
    form_->settingsDialogs().ParametersItemClick();
    // The countdown runs on the program's second and shows in the port's
    // panel, not over the message line.
    QStringList texts{form_->statusLine(1)->text()};
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(exchange.connections, 0);
      rig_.Seconds(1);
      if (i < 5) texts << form_->statusLine(1)->text();
    }
    QCOMPARE(texts.size(), 6);
    QCOMPARE(texts.front(),
             QString::fromStdString(" Opening of TCP/IP delayed by 5 Seconds->(127.0.0.1:" + port +
                                    ")"));
    QVERIFY(texts.back().contains("delayed by 0 Seconds"));
    QVERIFY(exchange.WaitForClient());
    Stop();
  }

  void filterSetupTakesAGroupAndCancelKeepsTheFile() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    testing::WriteFile(
        data_ + "Quorlen.Fil",
        "FILTER41=" + std::string(40, '0') + " : CORE\r\nREPORTGROUPDELETETIME05=60,1,ALARMS\r\n");
    Start();
    const std::string fil = data_ + "Quorlen.Fil";
    const std::string before = testing::ReadFile(fil);
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TFilterDlg&>(d);
      QCOMPARE(dlg.AvailableList->item(4)->text(), QString("05 : ALARMS"));
      emit dlg.AvailableList->itemClicked(dlg.AvailableList->item(4));
      QCOMPARE(dlg.SelectedList->count(), 1);
      Press(d, "CancelBtn");
    });
    form_->settingsDialogs().FiltersClick();
    QCOMPARE(testing::ReadFile(fil), before);
    QCOMPARE(ctx().tables.FilterTable[41].Flags, std::string(40, '0'));  // reloaded
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TFilterDlg&>(d);
      emit dlg.AvailableList->itemClicked(dlg.AvailableList->item(4));
      Screenshot(d, "TFilterDlg");
      Press(d, "OKBtn");
    });
    form_->settingsDialogs().FiltersClick();
    QVERIFY(testing::ReadFile(fil).find(
                "FILTER41=0000100000000000000000000000000000000000 : CORE\r\n") !=
            std::string::npos);
    Stop();
  }

  // Esc in a name grid is the grid's Cancel: the first ends a cell's edit,
  // the next goes back to the groups with the dialog open; Esc there closes
  // it as cancelled.
  void escInANameGridKeepsFilterSetupOpen() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    bool reachedGroups = false;
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TFilterDlg&>(d);
      d.show();
      QApplication::setActiveWindow(&d);
      for (QPushButton* edit : {dlg.EditFilter, dlg.EditGrp}) {
        QTableWidget* grid = edit == dlg.EditFilter ? dlg.FilterGrid : dlg.GroupGrid;
        QTest::mouseClick(edit, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(grid->isVisible());
        if (edit == dlg.EditFilter) Screenshot(d, "TFilterDlg_names");
        // A name typed into a cell, then Esc as a user presses it: each key
        // goes to the widget that has the focus.
        const QRect cell = grid->visualItemRect(grid->item(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        // The dialog's own focus: the window system may keep the main
        // window active meanwhile.
        QWidget* focus = d.focusWidget();
        QTest::keyClicks(focus, "X");
        QApplication::processEvents();
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        QVERIFY(d.isVisible());
        if (grid->isVisible()) {
          QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
          QApplication::processEvents();
        }
        QVERIFY(d.isVisible());
        QVERIFY(!grid->isVisible());
        QVERIFY(dlg.AvailableList->isVisible());
      }
      reachedGroups = true;
      QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
      QVERIFY(!d.isVisible());
    });
    form_->settingsDialogs().FiltersClick();
    QVERIFY(reachedGroups);
    QVERIFY(ctx().state.DialogCancelled);
    Stop();
  }

  void exchangeNamesBecomeFoldersOrAreRefused() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    std::vector<QString> refusals;
    form_->settingsDialogs().runner().message = [&](const QString& m) { refusals.push_back(m); };
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TExchangeDlg&>(d);
      for (const char* bad : {"..", "A/B"}) {
        dlg.Exchange->item(4, 1)->setText(bad);
        dlg.OKBtnClick();
        QCOMPARE(d.result(), 0);
      }
      dlg.Exchange->item(4, 1)->setText("north1   ");
      Screenshot(d, "TExchangeDlg");
      dlg.OKBtnClick();
    });
    form_->settingsDialogs().ExchangesClick();
    QCOMPARE(refusals.size(), std::size_t{2});
    QVERIFY(refusals[1].contains("row 5"));
    QVERIFY(testing::ReadFile(data_ + "Quorlen.Exc").find("EXCH05=NORTH1\r\n") !=
            std::string::npos);
    Stop();
  }

  // The close writes back only the tables the program changed: an exchange
  // added to Quorlen.Exc by hand while the program ran stays, and the
  // filter file is not even rewritten. The exchange dialog's OK replaces the
  // file with its table, and keeps the file edited by hand beside it.
  void tablesEditedByHandAreKept() {
    testing::WriteFile(ini_, kNoPortIni);
    Start();
    const std::string exc = data_ + "Quorlen.Exc";
    const ino_t filInode = Inode(data_ + "Quorlen.Fil");
    QVERIFY(filInode != 0);
    const std::string west = testing::ReadFile(exc) + "EXCH09=WEST\r\n";
    testing::WriteFile(exc, west);
    Stop();
    QCOMPARE(testing::ReadFile(exc), west);
    QCOMPARE(Inode(data_ + "Quorlen.Fil"), filInode);

    Start();
    QCOMPARE(ctx().tables.ExchangeNames[9], std::string("WEST"));
    const std::string east = testing::ReadFile(exc) + "EXCH10=EAST\r\n";
    testing::WriteFile(exc, east);
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TExchangeDlg&>(d);
      dlg.Exchange->item(4, 1)->setText("SOUTH");
      dlg.OKBtnClick();
    });
    form_->settingsDialogs().ExchangesClick();
    const std::string now = testing::ReadFile(exc);
    QVERIFY(now.find("EXCH05=SOUTH\r\n") != std::string::npos);
    QVERIFY(now.find("EXCH09=WEST\r\n") != std::string::npos);
    QCOMPARE(testing::ReadFile(exc + ".unreadable"), east);
    QVERIFY(ctx().state.errorLog.Pending().back().find("kept as Quorlen.Exc.unreadable") !=
            std::string::npos);
    Stop();
  }

  void deleteTimesAreMonthsFrom0To99() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    testing::WriteFile(data_ + "Quorlen.Fil", "REPORTGROUPDELETETIME05=60,1,ALARMS\r\n");
    Start();
    std::vector<QString> refusals;
    form_->settingsDialogs().runner().message = [&](const QString& m) { refusals.push_back(m); };
    Drive([&](QDialog& d) {
      auto& dlg = dynamic_cast<TDeleteDlg&>(d);
      for (const char* bad : {"120", ""}) {
        dlg.DeleteGrid->item(5, 2)->setText(bad);
        dlg.OKBtnClick();
        QCOMPARE(d.result(), 0);
      }
      dlg.DeleteGrid->item(5, 2)->setText("07");
      Screenshot(d, "TDeleteDlg");
      dlg.OKBtnClick();
    });
    form_->settingsDialogs().DeleteClick();
    QCOMPARE(refusals.size(), std::size_t{2});
    QVERIFY(refusals[0].contains("group 05"));
    QVERIFY(
        testing::ReadFile(data_ + "Quorlen.Fil").find("REPORTGROUPDELETETIME05=07,1,ALARMS\r\n") !=
        std::string::npos);
    Stop();
  }

  void selectionDialogsTakeTheTypedNumber() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TSFilter&>(d);
      dlg.Number->setText("61");
      dlg.OkBtnClick();
      QCOMPARE(d.result(), 0);  // still open
      dlg.List->button(12)->click();
      dlg.Number->clear();
      Screenshot(d, "TSFilter");
      dlg.OkBtnClick();
    });
    form_->settingsDialogs().F3filterClick();
    QCOMPARE(int{ctx().tables.ActiveFilterNo}, 12);
    QVERIFY(ctx().viewer.ViewingMode);
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TSelExch&>(d);
      dlg.Number->setText("1");
      Screenshot(d, "TSelExch");
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    form_->settingsDialogs().F4Exchange1Click();
    QCOMPARE(int{ctx().tables.ExchangeFilter}, 0);
    form_->Esc1Click();
    Stop();
  }

  // A fresh data folder's RRN table is empty: every report is in group 00,
  // which a filter or an exchange choice leaves out. The rule stays, and the
  // window says why nothing is shown: the message line names the reason, the
  // selection panel names the choice (yellow), and both stay while F8 beeps.
  void aChoiceThatHidesEveryReportSaysWhy() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    const std::vector<std::string> names = {"All Exchanges", "NORTH"};
    testing::FixtureReport r;
    r.date = "20240310";
    r.exchange = 1;
    r.group = 0;
    testing::FileFixtureReport(data_, names, r);
    Start();
    QCOMPARE(ctx().tables.RrnCount, std::int16_t{1});  // the empty table's sentinel alone
    QVERIFY(form_->statusLine(3)->text().contains("F8:Activate Viewer"));
    QVERIFY(form_->statusLine(3)->text().contains("KB Free"));

    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TSelExch&>(d);
      dlg.Number->setText("1");
      dlg.OkBtnClick();
    });
    form_->settingsDialogs().F4Exchange1Click();
    QVERIFY(ctx().viewer.ViewingMode);
    const QString why = form_->statusLine(2)->text();
    QVERIFY2(why.startsWith("No report passes the filter or exchange chosen: the RRN table is "
                            "empty, so all reports are in group 00"),
             qPrintable(why));
    QVERIFY(why.contains("Preferences, \"Show reports with group 00\""));
    // Said in full in the empty view.
    QVERIFY(form_->viewBox()->toPlainText().simplified().contains(why));
    QCOMPARE(form_->statusLine(2)->toolTip(), why);
    QVERIFY(form_->width() < 700);  // the long message does not widen the window
    QVERIFY2(form_->statusLine(3)->text().startsWith("01 NORTH"),
             qPrintable(form_->statusLine(3)->text()));
    QCOMPARE(form_->statusLine(3)->palette().color(QPalette::Window), QColor(Qt::yellow));
    QCOMPARE(form_->statusLine(2)->palette().color(QPalette::Window), QColor(Qt::yellow));

    // F8 finds nothing either, and the key then only beeps; the reason stays
    // in view.
    form_->F8prior2Click();
    QVERIFY2(form_->statusLine(2)->text().startsWith("No earlier report passes"),
             qPrintable(form_->statusLine(2)->text()));
    form_->F8prior2Click();
    QVERIFY(form_->statusLine(2)->text().contains("the RRN table is empty"));
    testing::ScreenShot(form_, "group00_hidden_by_the_choice");

    // With group 00 shown, the same choice shows the report.
    ctx().settings.preferences.ShowWith00 = true;
    form_->Esc1Click();
    form_->settingsDialogs().F4Exchange1Click();
    QVERIFY(form_->viewBox()->toPlainText().contains("BODY"));
    QCOMPARE(form_->statusLine(2)->text(), QString());
    form_->Esc1Click();
    form_->Esc1Click();
    Stop();
  }

  // A dialog's OK writes the keys it changed and no others: the file as it
  // was, with only those lines new or changed. A value edited by hand while
  // the program runs stays; sections the program never wrote stay absent.
  void aDialogWritesOnlyWhatItChanged_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("Preferences, one box") << 0 << QStringList{"[Preferences]WarningSound=FALSE"};
    QTest::newRow("Preferences, no box") << 1 << QStringList{};
    QTest::newRow("Port, the MMC log-in only")
        << 2 << QStringList{"[Port]IpUsername=mmc", "[Port]IpUserpassword=ENC1:"};
    QTest::newRow("Port, nothing") << 3 << QStringList{};
  }

  void aDialogWritesOnlyWhatItChanged() {
    QFETCH(int, dialog);
    QFETCH(QStringList, written);
    testing::WriteFile(ini_,
                       "; kept as it is\r\n[Preferences]\r\nConfirmClose=FALSE\r\nNoSuchKey=1\r\n"
                       "[Port]\r\nComPort1=COMB\r\nIpPort=2323\r\n");
    Start();
    // Edited by hand while the program runs.
    std::string before = testing::ReadFile(ini_);
    before.replace(before.find("IpPort=2323"), 11, "IpPort=4444");
    testing::WriteFile(ini_, before);
    const ino_t inode = Inode(ini_);
    if (dialog <= 1) {
      Drive([dialog](QDialog& d) {
        if (dialog == 0) dynamic_cast<TPreferencesDlg&>(d).box("WarningSound1")->click();
        Screenshot(d, "TPreferencesDlg_OneBox");
        Press(d, "OKBtn");
      });
      form_->settingsDialogs().PreferencesClick();
    } else {
      Drive([dialog](QDialog& d) {
        auto& dlg = dynamic_cast<TComPortOptions&>(d);
        if (dialog == 2) {
          QTest::keyClicks(dlg.IpUsername1, "mmc");
          QTest::keyClicks(dlg.IpUserpassword1, "pw");
        }
        Press(d, "OK");
      });
      form_->settingsDialogs().ParametersItemClick();
    }
    const std::string after = testing::ReadFile(ini_);
    if (written.isEmpty()) {
      QCOMPARE(after, before);
      QCOMPARE(Inode(ini_), inode);  // not even rewritten
    } else {
      // Each line written sits in its section; without them the file is as
      // it was.
      std::string rest = after;
      for (const QString& w : written) {
        const std::string section = w.left(w.indexOf(']') + 1).toStdString();
        const std::string line = w.mid(w.indexOf(']') + 1).toStdString();
        const std::size_t at = rest.find(line);
        QVERIFY2(at != std::string::npos, (line + " in\n" + after).c_str());
        QVERIFY2(rest.rfind('[', at) == rest.rfind(section, at), (line + " in " + section).c_str());
        rest.erase(at, rest.find("\r\n", at) + 2 - at);
      }
      QCOMPARE(rest, before);
    }
    Stop();
  }

  void rrnDialogSavesOnlyOnOk() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    const std::string three = " 00000 00 00 N\r\n 01234 05 07 Y\r\n 01500 03 00 N\r\n";
    testing::WriteFile(data_ + "Quorlen.Rrn", three);
    Start();
    const std::string rrn = data_ + "Quorlen.Rrn";
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TRrnToGrp&>(d);
      QVERIFY(!(dlg.StringGrid1->item(0, 0)->flags() & Qt::ItemIsEditable));  // the sentinel
      Screenshot(d, "TRrnToGrp");
      dlg.OKBtnClick();
    });
    const ino_t rrnInode = Inode(rrn);
    const ino_t sndInode = Inode(data_ + "Quorlen.Snd");
    form_->settingsDialogs().RrnToGroupClick();
    QCOMPARE(testing::ReadFile(rrn), three);
    // Nothing changed: neither table is written again.
    QCOMPARE(Inode(rrn), rrnInode);
    QCOMPARE(Inode(data_ + "Quorlen.Snd"), sndInode);

    // An RRN added, then Cancel.
    Drive([](QDialog& d) {
      if (auto* add = dynamic_cast<TAddRrn2*>(&d)) {
        QCOMPARE(add->Edit1->text(), QString("00001"));
        add->Edit1->setText("777");
        Screenshot(d, "TAddRrn2");
        add->OkBtn1Click();
        return;
      }
      auto& dlg = dynamic_cast<TRrnToGrp&>(d);
      dlg.AddRRN1Click();
      QCOMPARE(dlg.StringGrid1->item(1, 0)->text(), QString("00777"));
      Press(d, "CancelBtn");
    });
    form_->settingsDialogs().RrnToGroupClick();
    QCOMPARE(testing::ReadFile(rrn), three);
    QVERIFY(!SearchRrn(*ctx().tables.RrnTypeTable, ctx().tables.RrnCount, 777).found);

    // Group 41 is refused; closing by the title bar afterwards saves nothing.
    std::vector<QString> messages;
    form_->settingsDialogs().runner().message = [&](const QString& m) { messages.push_back(m); };
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TRrnToGrp&>(d);
      dlg.StringGrid1->item(1, 2)->setText("41");
      dlg.OKBtnClick();
      QCOMPARE(d.result(), 0);
      d.close();
    });
    form_->settingsDialogs().RrnToGroupClick();
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0], QString("Group number must be from 1 to 40 only\n\r"
                                  "Group number out of range for RRN 01234"));
    QCOMPARE(testing::ReadFile(rrn), three);

    // Unsorted edits save sorted.
    Drive([](QDialog& d) {
      auto& dlg = dynamic_cast<TRrnToGrp&>(d);
      dlg.StringGrid1->item(1, 0)->setText("02000");
      dlg.OKBtnClick();
    });
    form_->settingsDialogs().RrnToGroupClick();
    QCOMPARE(testing::ReadFile(rrn),
             std::string(" 00000 00 00 N\r\n 01500 03 00 N\r\n 02000 05 07 Y\r\n"));
    Stop();
  }

  void fullRrnTableDisablesAdd() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    std::string text = " 00000 00 00 N\r\n";
    for (int i = 1; i <= 1999; ++i) {
      text += " " + QString::number(i).rightJustified(5, '0').toStdString() + " 01 00 N\r\n";
    }
    testing::WriteFile(data_ + "Quorlen.Rrn", text);
    Start();
    Drive([](QDialog& d) {
      QVERIFY(!dynamic_cast<TRrnToGrp&>(d).AddRRN1->isEnabled());
      Press(d, "CancelBtn");
    });
    form_->settingsDialogs().RrnToGroupClick();
    Stop();
  }

  void exclusionWindowTakesFiveDigitRrns() {
    testing::WriteFile(ini_, "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n");
    Start();
    form_->settingsDialogs().ExcludeRRN1Click();
    THideRRN1* w = form_->settingsDialogs().exclusionWindow();
    QVERIFY(w != nullptr && w->isVisible());
    for (const char* typed : {"12", "0", "65548", "12"}) {
      w->RRN_edit1->setText(typed);
      w->Add1Click();
    }
    QCOMPARE(w->ListBox1->count(), 1);
    QCOMPARE(w->ListBox1->item(0)->text(), QString("00012"));
    QVERIFY(ctx().tables.ExclusionList.Contains("00012"));
    Screenshot(*w, "THideRRN1");
    w->BitBtn1Click();  // OK with a list: the window stays
    QVERIFY(w->isVisible());
    w->BitBtn2Click();
    w->BitBtn1Click();
    QVERIFY(!w->isVisible());
    Stop();
  }

 private:
  ProgramContext& ctx() { return rig_.ctx(); }

  void Start() {
    QVERIFY(rig_.Start(testing::ReadFile(ini_)));
    form_ = rig_.form;
    // The port dialog waits for the first opening, four seconds on.
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();
    form_->settingsDialogs().runner().message = [](const QString& m) {
      QFAIL(qPrintable("unexpected message: " + m));
    };
  }

  void Stop() { rig_.Stop(); }

  // The message line says text, and still says it 4.9 seconds later, the
  // program's ticks and the sockets' events running meanwhile.
  void ExpectHeldMessage(const QString& text) {
    QCOMPARE(form_->statusLine(2)->text(), text);
    for (int t = 0; t < 49; ++t) {
      rig_.clock.AdvanceMs(100);
      testing::Tick100ms(*rig_.app);
      QCoreApplication::processEvents();
    }
    QCOMPARE(form_->statusLine(2)->text(), text);
    rig_.clock.AdvanceMs(200);
    testing::Tick100ms(*rig_.app);
  }

  void Drive(std::function<void(QDialog&)> driver) {
    form_->settingsDialogs().runner().driver = std::move(driver);
  }

  static std::string Drain(int fd, int ms) {
    std::string got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      char buf[256];
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval tv{0, 5000};
      if (::select(fd + 1, &set, nullptr, nullptr, &tv) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
      QCoreApplication::processEvents();
    }
    return got;
  }

  testing::FormRig rig_;
  std::string data_;
  std::string ini_;
  TMainForm* form_ = nullptr;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::SettingsDialogsTest)
#include "settings_dialogs_qtest.moc"
