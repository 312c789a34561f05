#pragma once
// The modem of the call-out engine on a serial device (a pty in tests):
// HayesVoiceModem fed from the port and ticked every 100 ms. What waits to
// be sent counts the port's buffer and the device's own output queue, and
// the device is drained (tcdrain) before the escape's silence starts, so it
// starts when the bytes are on the line; nothing written is ever discarded.

#include <sys/ioctl.h>
#include <termios.h>

#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <string>

#include "callout/hayes_voice_modem.h"
#include "callout/wave_prompt.h"

namespace quorlen {

// The device opens when it is made; PortOpen tells whether it did, and a
// device that did not open is reported to the engine as a status line.
class SerialModem final : public QObject, public ITelephony {
 public:
  SerialModem(const Clock& clock, const std::string& device, ModemConfig config)
      : modem_(
            clock,
            ModemPort{[this](std::string_view b) {
                        port_.write(b.data(), static_cast<qint64>(b.size()));
                      },
                      [this] { return Pending(); },
                      [this] {
                        if (port_.isOpen()) ::tcdrain(static_cast<int>(port_.handle()));
                      },
                      [this](bool on) { return port_.isOpen() && port_.setDataTerminalReady(on); },
                      [this](int ms) {
                        // No event loop: the port's own waits, whose readyRead
                        // feeds the driver as usual, for the whole of ms (the
                        // close counts its bound in these waits too).
                        const QDeadlineTimer left(ms);
                        while (port_.isOpen() && !left.hasExpired()) {
                          const int rest = static_cast<int>(left.remainingTime());
                          const bool waited = port_.bytesToWrite() > 0
                                                  ? port_.waitForBytesWritten(rest)
                                                  : port_.waitForReadyRead(rest);
                          if (!waited) break;  // its time is up, or the port failed
                        }
                      }},
            WavePrompt, std::move(config)) {
    port_.setPortName(QString::fromLocal8Bit(device.c_str()));
    port_.setBaudRate(QSerialPort::Baud57600);
    const bool open = port_.open(QIODevice::ReadWrite);
    modem_.SetOpen(open, open ? std::string()
                              : device + " could not be opened: " +
                                    port_.errorString().toLocal8Bit().toStdString());
    connect(&port_, &QSerialPort::readyRead, this, [this] {
      const QByteArray b = port_.readAll();
      modem_.Feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
      if (e == QSerialPort::ResourceError) {
        const std::string why = port_.errorString().toLocal8Bit().toStdString();
        port_.close();
        modem_.Vanished(why);
      }
    });
    connect(&timer_, &QTimer::timeout, this, [this] { modem_.Tick(); });
    timer_.start(100);
  }
  void SetEvents(TelephonyEvents* e) override { modem_.SetEvents(e); }
  void Dial(const std::string& n, CallKind kind) override { modem_.Dial(n, kind); }
  void CancelCall() override { modem_.CancelCall(); }
  void FinishHangUp(int timeoutMs) override { modem_.FinishHangUp(timeoutMs); }
  void SetRedial(int a, int w) override { modem_.SetRedial(a, w); }
  void SetVoiceMode(bool on) override { modem_.SetVoiceMode(on); }
  bool PortOpen() const override { return modem_.PortOpen(); }
  bool Carrier() const override { return modem_.Carrier(); }
  std::size_t OutputFree() const override { return modem_.OutputFree(); }
  bool OutputEmpty() const override { return modem_.OutputEmpty(); }
  void Write(std::string_view b) override { modem_.Write(b); }
  bool PlayWave(const std::string& path) override { return modem_.PlayWave(path); }
  void StopWave() override { modem_.StopWave(); }
  void SetConfig(ModemConfig c) { modem_.SetConfig(std::move(c)); }
  ModemMode Mode() const { return modem_.Mode(); }
  // The timer's step, at once (tests that move the clock by hand).
  void Tick() { modem_.Tick(); }

 private:
  std::size_t Pending() const {
    qint64 n = port_.bytesToWrite();
    int queued = 0;
    if (port_.isOpen() && ::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) == 0 &&
        queued > 0) {
      n += queued;
    }
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  QSerialPort port_;
  QTimer timer_;
  HayesVoiceModem modem_;
};

}  // namespace quorlen
