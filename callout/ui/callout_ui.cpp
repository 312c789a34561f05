#include "callout/ui/callout_ui.h"

#include <filesystem>

#include <QDateTime>
#include <QLocale>
#include <QSerialPort>
#include <QTimer>

#include "callout/alarm_center.h"
#include "callout/callout_setup.h"
#include "callout/callout_subsystem.h"
#include "callout/curl_mail_sender.h"
#include "callout/hayes_voice_modem.h"
#include "callout/ui/callout_window.h"
#include "callout/ui/qt_companions.h"
#include "callout/ui/tcallout_alarm_list_form.h"
#include "callout/ui/tcallout_setup.h"
#include "callout/ui/tpopup_form.h"
#include "callout/wave_prompt.h"
#include "core/small_routines.h"
#include "mainwindow/main_port.h"
#include "platform/copy_data.h"
#include "platform/file_names.h"
#include "platform/qt/local_messages.h"

namespace quorlen {

bool QtCompanions::WindowExists(const std::string& title) {
  return LocalEndpointAlive(LocalEndpointPath(LocalEndpointName(title)));
}

bool QtCompanions::Send(const std::string& title, std::uint32_t message, std::uint32_t code,
                        const std::string& text) {
  CopyDataPayload p;
  p.Text = text;
  p.Code = code;
  return SendCopyData(title, message, p.EncodeAsString());
}

namespace {

// The voice modem on a serial port, ticked by a 100 ms timer.
class SerialModem final : public QObject, public ITelephony {
 public:
  SerialModem(const Clock& clock, const std::string& device, ModemConfig config)
      : modem_(
            clock,
            [this](std::string_view b) { port_.write(b.data(), static_cast<qint64>(b.size())); },
            WavePrompt, std::move(config)) {
    port_.setPortName(QString::fromLocal8Bit(device.c_str()));
    port_.setBaudRate(QSerialPort::Baud57600);
    modem_.SetOpen(port_.open(QIODevice::ReadWrite));
    connect(&port_, &QSerialPort::readyRead, this, [this] {
      const QByteArray b = port_.readAll();
      modem_.Feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
      if (e == QSerialPort::ResourceError) {
        port_.close();
        modem_.Vanished();
      }
    });
    connect(&timer_, &QTimer::timeout, this, [this] { modem_.Tick(); });
    timer_.start(100);
  }
  void SetEvents(TelephonyEvents* e) override { modem_.SetEvents(e); }
  void Dial(const std::string& n) override { modem_.Dial(n); }
  void CancelCall() override { modem_.CancelCall(); }
  void SetRedial(int a, int w) override { modem_.SetRedial(a, w); }
  void SetVoiceMode(bool on) override { modem_.SetVoiceMode(on); }
  bool PortOpen() const override { return modem_.PortOpen(); }
  bool Carrier() const override { return modem_.Carrier(); }
  std::size_t OutputFree() const override {
    return static_cast<std::size_t>(std::max<qint64>(0, 4096 - port_.bytesToWrite()));
  }
  bool OutputEmpty() const override { return port_.bytesToWrite() == 0; }
  void Write(std::string_view b) override { modem_.Write(b); }
  void Flush() override { port_.clear(); }
  bool PlayWave(const std::string& path) override { return modem_.PlayWave(path); }
  void StopWave() override { modem_.StopWave(); }
  void SetConfig(ModemConfig c) { modem_.SetConfig(std::move(c)); }

 private:
  QSerialPort port_;
  QTimer timer_;
  HayesVoiceModem modem_;
};

// The mail sender needs the engine's store, which exists only after the
// channels were made: it is made when the engine is attached.
class LateMail final : public IMailSender {
 public:
  std::unique_ptr<CurlMailSender> sender;
  void SendEmail(MailKind kind) override {
    if (sender) sender->SendEmail(kind);
  }
  void Abort() override {
    if (sender) sender->Abort();
  }
  void Poll() override {
    if (sender) sender->Poll();
  }
};

}  // namespace

std::string CallOutModemDevice(const std::string& WorkDir, const std::string& Device) {
  return CallOutModemDevice(Device, [&WorkDir](int n) { return SerialDevicePath(WorkDir, n); });
}

void InstallCallOutUi(CallOutSubsystem& subsystem, QWidget* mainWindow, PopUpHost* host) {
  // The pop-up alarm list lives from the program's start to its end.
  auto* popUp = new TPopUpForm(subsystem.context(), subsystem.state(), host, mainWindow);
  popUp->hide();
  subsystem.SetPopUp(popUp);
  auto* window = new TAlarmctr1(mainWindow);
  window->hide();
  auto* alarmList = new TCalloutAlarmListForm(mainWindow);
  alarmList->hide();
  CallOutSubsystem* sub = &subsystem;
  subsystem.SetChannelMaker([window, alarmList, sub](ProgramContext& ctx) {
    CallOutChannelSet set;
    const std::string device = CallOutModemDevice(ctx.state.WorkDir, ctx.settings.port.Device);
    SerialModem* modem = nullptr;
    if (!device.empty()) {
      auto line = std::make_unique<SerialModem>(ctx.clock, device, ReadModemConfig(ctx));
      modem = line.get();
      set.line = std::move(line);
    }
    auto mail = std::make_unique<LateMail>();
    LateMail* late = mail.get();
    set.mail = std::move(mail);
    set.companions = std::make_unique<QtCompanions>();
    set.window = window;
    ProgramContext* c = &ctx;
    set.setupDialog = [window, c, sub, modem] {
      TCallOutSetup::Environment env;
      env.devices = SerialDeviceNames();
      env.devicePath = [c](const std::string& port) -> std::string {
        const std::string device = CallOutModemDevice(c->state.WorkDir, port);
        if (device.empty()) return {};
        std::error_code e;
        const std::filesystem::path p = std::filesystem::weakly_canonical(device, e);
        return e ? device : p.string();
      };
      env.callOutWindow = window;
      if (modem != nullptr) {
        env.modemConfigChanged = [modem](const ModemConfig& config) { modem->SetConfig(config); };
      }
      env.lastPhonebookName = &sub->state().LastPhonebookName;
      const std::string before = c->settings.port.Device;
      const bool ok = SetupCallOutPageControl(*c, std::move(env), window);
      if (ok && modem != nullptr) modem->SetVoiceMode(c->settings.callOut.DoVoiceCallOut);
      if (ok && c->settings.port.Device != before) {
        // The engine's line is on the old device. It is made again once the
        // engine's own call has returned.
        QTimer::singleShot(0, window, [sub] {
          sub->SwitchCallOut(false);
          sub->SwitchCallOut(true);
        });
      }
      return ok;
    };
    set.attach = [window, late, c, alarmList, sub](AlarmCenter& engine) {
      window->Attach(&engine);
      if (c->settings.callOut.CalloutAlarmListActive) sub->SetAlarmList(alarmList);
      AlarmCenter* e = &engine;
      late->sender = std::make_unique<CurlMailSender>(
          c->settings.callOut, engine.store(),
          CurlMailSender::Hooks{
              [] {
                const QDateTime now = QDateTime::currentDateTime();
                const QLocale l;
                return (l.toString(now.time(), QLocale::LongFormat) + "/" +
                        l.toString(now.date(), QLocale::ShortFormat))
                    .toLatin1()
                    .toStdString();
              },
              [] { return QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString(); },
              [e] { return e->NextSchedulePeriod(); },
              [e](const std::string& line) { e->store().WriteLog(line); },
              [e] { e->MailSessionEnded(); }});
    };
    set.detach = [window, late, sub] {
      window->Attach(nullptr);
      sub->SetAlarmList(nullptr);
      late->sender.reset();
    };
    return set;
  });
}

}  // namespace quorlen
