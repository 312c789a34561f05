/*
 * Installs the call-out engine's concrete channels in the running program. The pop-up form, the
 * "Call-Out" window and the alarm-list form are each made once and hidden. The subsystem then gets
 * a channel maker, and each set it builds holds: a serial modem when the Device setting names one,
 * a mail channel whose real sender only appears on attach, companions, SMS, and the set-up, attach
 * and detach callbacks. Attach ties the window, the alarm-list view, the SMS lines and a libcurl
 * mail sender to one engine, and detach undoes each of them. The maker holds raw pointers to the
 * subsystem, the context, the poster and the three windows, so all of them must outlive it.
 */
#include "callout/ui/callout_ui.h"

#include <filesystem>

#include <QDateTime>
#include <QLocale>

#include "callout/alarm_center.h"
#include "callout/callout_setup.h"
#include "callout/callout_subsystem.h"
#include "callout/hayes_voice_modem.h"
#include "callout/qt/curl_mail_sender.h"
#include "callout/qt/qt_companions.h"
#include "callout/qt/serial_modem.h"
#include "callout/qt/serial_sms.h"
#include "callout/ui/callout_window.h"
#include "callout/ui/tcallout_alarm_list_form.h"
#include "callout/ui/tcallout_setup.h"
#include "callout/ui/tpopup_form.h"
#include "core/serial_ports.h"
#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {

namespace {

// The mail sender needs the engine's store, which exists only after the
// channels were made: it is made when the engine is attached.
class LateMail final : public IMailSender {
 public:
  // Null until attach makes it and again after detach resets it; while it is null, SendEmail,
  // Abort and Poll are dropped without effect.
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

// Passes the general overload a way to turn a numbered port n into a device path under WorkDir
// through SerialDevicePath; the result is empty when the setting names no modem.
std::string CallOutModemDevice(const std::string& WorkDir, const std::string& Device) {
  return CallOutModemDevice(Device, [&WorkDir](int n) { return SerialDevicePath(WorkDir, n); });
}

void InstallCallOutUi(CallOutSubsystem& subsystem, ProgramContext& ctx, Poster& poster,
                      QWidget* mainWindow, PopUpHost* host) {
  // The pop-up alarm list lives from the program's start to its end.
  auto* popUp = new TPopUpForm(ctx.clock, ctx.settings, ctx.state, ctx.viewer, subsystem.state(),
                               poster, host, mainWindow);
  // Hidden until the subsystem shows it; the subsystem keeps the raw pointer and Qt owns the form
  // through mainWindow.
  popUp->hide();
  subsystem.SetPopUp(popUp);
  // Made once here and shared by every channel set the maker builds, so the log window and the
  // alarm list survive an engine restart.
  auto* window = new TAlarmctr1(mainWindow);
  window->hide();
  auto* alarmList = new TCalloutAlarmListForm(mainWindow);
  alarmList->hide();
  // The maker outlives this call, so it captures plain pointers; subsystem, ctx and poster must
  // live as long as the maker does.
  CallOutSubsystem* sub = &subsystem;
  ProgramContext* c = &ctx;
  Poster* post = &poster;
  subsystem.SetChannelMaker([window, alarmList, sub, c, post] {
    CallOutChannelSet set;
    // Resolved each time a set is made, so a new Device takes effect with the next set; when it is
    // empty, set.line stays null and the engine gets no modem.
    const std::string device = CallOutModemDevice(c->state.WorkDir, c->settings.port.Device);
    SerialModem* modem = nullptr;
    if (!device.empty()) {
      auto line = std::make_unique<SerialModem>(c->clock, device, ReadModemConfig(c->settings));
      modem = line.get();
      // The engine's log gets the reason too, once it exists.
      if (!modem->PortOpen()) {
        c->state.errorLog.Note("Call-Out: the modem " + device + " could not be opened");
      }
      set.line = std::move(line);
    }
    // The mail channel goes into the set now, because the store that CurlMailSender needs exists
    // only once the engine is attached.
    auto mail = std::make_unique<LateMail>();
    LateMail* late = mail.get();
    set.mail = std::move(mail);
    set.companions = std::make_unique<QtCompanions>();
    auto sms = std::make_unique<SerialSms>();
    SerialSms* smsChannel = sms.get();
    set.sms = std::move(sms);
    set.window = window;
    // The set-up dialog's environment: the system's serial devices, a device resolver, the
    // call-out window for the SMS test, the live SMS channel and, when there is a modem, a way to
    // push new modem settings to it.
    set.setupDialog = [window, c, sub, modem, smsChannel, post] {
      TCallOutSetup::Environment env;
      env.devices = SerialDeviceNames();
      env.devicePath = [c](const std::string& port) -> std::string {
        const std::string device = CallOutModemDevice(c->state.WorkDir, port);
        if (device.empty()) return {};
        // weakly_canonical resolves links without requiring the whole path to exist; on an error
        // the device string is returned unchanged, and an empty result means the port names no
        // modem.
        std::error_code e;
        const std::filesystem::path p = std::filesystem::weakly_canonical(device, e);
        return e ? device : p.string();
      };
      env.callOutWindow = window;
      env.sms = smsChannel;
      if (modem != nullptr) {
        // Only set when this set has a modem, so the Setup dialog's modem changes reach the open
        // port without a restart.
        env.modemConfigChanged = [modem](const ModemConfig& config) { modem->SetConfig(config); };
      }
      env.lastPhonebookName = &sub->state().LastPhonebookName;
      // Kept to notice, after OK, that the port device changed and the engine's line must be made
      // again.
      const std::string before = c->settings.port.Device;
      const bool ok = SetupCallOutPageControl(*c, std::move(env), window);
      // Applied only on OK, so a cancelled dialog leaves the modem's voice mode as it was.
      if (ok && modem != nullptr) modem->SetVoiceMode(c->settings.callOut.DoVoiceCallOut);
      if (ok && c->settings.port.Device != before) {
        // The engine's line is on the old device. It is made again once the
        // engine's own call has returned.
        post->Post([sub] {
          sub->SwitchCallOut(false);
          sub->SwitchCallOut(true);
        });
      }
      return ok;
    };
    // Attach runs with an engine whose store exists. The alarm list is handed over only when its
    // setting is on at that moment; otherwise the view is left as it was.
    set.attach = [window, late, c, alarmList, sub, smsChannel](AlarmCenter& engine) {
      window->Attach(&engine);
      if (c->settings.callOut.CalloutAlarmListActive) sub->SetAlarmListView(alarmList);
      AlarmCenter* e = &engine;
      smsChannel->SetLines(SmsLinesTo(engine));
      // Hooks in order: a local time text, the current time in RFC 2822 form, the engine's next
      // schedule period, a writer of lines to the store's log, and the report of a finished mail
      // session with its refused recipients.
      late->sender = std::make_unique<CurlMailSender>(
          c->settings.callOut, engine.store(),
          CurlMailSender::Hooks{
              [] {
                // Local long time, "/", then local short date, narrowed to Latin-1 bytes for the
                // mail text.
                const QDateTime now = QDateTime::currentDateTime();
                const QLocale l;
                return (l.toString(now.time(), QLocale::LongFormat) + "/" +
                        l.toString(now.date(), QLocale::ShortFormat))
                    .toLatin1()
                    .toStdString();
              },
              [] {
                return QDateTime::currentDateTime()
                    .toString(Qt::RFC2822Date)
                    .toLatin1()
                    .toStdString();
              },
              [e] { return e->NextSchedulePeriod(); },
              [e](const std::string& line) { e->store().WriteLog(line); },
              [e](bool sent, const std::string& why, const std::vector<RefusedRecipient>& refused) {
                e->MailSessionEnded(sent, why, refused);
              }});
    };
    // Undoes attach in turn: the window drops its log model, the alarm-list view is removed, the
    // SMS channel loses its lines and the mail sender is destroyed, so the LateMail wrapper goes
    // back to dropping calls.
    set.detach = [window, late, sub, smsChannel] {
      window->Attach(nullptr);
      sub->SetAlarmListView(nullptr);
      smsChannel->SetLines({});
      late->sender.reset();
    };
    return set;
  });
}

}  // namespace quorlen
