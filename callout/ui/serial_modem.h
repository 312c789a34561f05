/*
 * Runs a HayesVoiceModem on a QSerialPort. Bytes the modem writes go to the port, bytes read from
 * the port go to Feed, a 100 ms timer calls Tick, and a resource error closes the port and reports
 * Vanished. Most ITelephony calls go straight to the modem; the output-space queries and Flush
 * look at the port's own write buffer instead.
 */
#pragma once
// The voice modem of the call-out engine on a serial device (a pty in
// tests): HayesVoiceModem fed from the port and ticked every 100 ms.

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <algorithm>
#include <string>

#include "callout/hayes_voice_modem.h"
#include "callout/wave_prompt.h"

namespace quorlen {

// The device opens when it is made; PortOpen tells whether it did.
class SerialModem final : public QObject, public ITelephony {
 public:
  // The write callback uses port_, which is declared before modem_ and so is already built when
  // the modem gets the callback.
  SerialModem(const Clock& clock, const std::string& device, ModemConfig config)
      : modem_(
            clock,
            [this](std::string_view b) { port_.write(b.data(), static_cast<qint64>(b.size())); },
            WavePrompt, std::move(config)) {
    port_.setPortName(QString::fromLocal8Bit(device.c_str()));
    port_.setBaudRate(QSerialPort::Baud57600);
    // The modem learns whether the port opened; after a failed open the timer still ticks the
    // modem.
    modem_.SetOpen(port_.open(QIODevice::ReadWrite));
    connect(&port_, &QSerialPort::readyRead, this, [this] {
      const QByteArray b = port_.readAll();
      modem_.Feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
      // Only a resource error, such as a removed device, closes the port and tells the modem;
      // other errors are left to the port.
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
    // 4096 less the bytes still queued, never below zero: with 1000 queued this is 3096, and with
    // 5000 queued it is 0.
    return static_cast<std::size_t>(std::max<qint64>(0, 4096 - port_.bytesToWrite()));
  }
  bool OutputEmpty() const override { return port_.bytesToWrite() == 0; }
  void Write(std::string_view b) override { modem_.Write(b); }
  // Discards the port's buffered bytes instead of waiting for them to be sent.
  void Flush() override { port_.clear(); }
  bool PlayWave(const std::string& path) override { return modem_.PlayWave(path); }
  void StopWave() override { modem_.StopWave(); }
  void SetConfig(ModemConfig c) { modem_.SetConfig(std::move(c)); }

 private:
  QSerialPort port_;
  QTimer timer_;
  HayesVoiceModem modem_;
};

}  // namespace quorlen
