#include "callout/qt/serial_sms.h"

#include "callout/alarm_center.h"

namespace quorlen {

SerialSms::SerialSms()
    : sms_(
          [this](std::string_view b) {
            if (port_.isOpen()) port_.write(b.data(), static_cast<qint64>(b.size()));
          },
          [this](const std::string& line) {
            if (lines_.dialogue) lines_.dialogue(line);
          }) {
  connect(&port_, &QSerialPort::readyRead, this, [this] {
    const QByteArray b = port_.readAll();
    sms_.Feed(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    Stepped();
  });
  connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ResourceError) port_.close();  // the device vanished
  });
  connect(&timer_, &QTimer::timeout, this, [this] {
    sms_.Tick100ms();
    Stepped();
  });
}

SerialSms::~SerialSms() = default;

void SerialSms::Result(const std::string& line) {
  if (lines_.result) lines_.result(line);
}

void SerialSms::Stepped() {
  if (sms_.Busy() || !timer_.isActive()) return;
  timer_.stop();
  Result(sms_.Result());
}

void SerialSms::ClosePort() {
  sms_.Abort();
  Stepped();  // a send cut short is listed as failed
  port_.close();
}

void SerialSms::SendSMS(const std::string& device, const std::string& destination,
                        const std::string& text) {
  if (sms_.Busy()) return;
  const QString name = QString::fromLocal8Bit(device.c_str());
  if (port_.isOpen() && port_.portName() != name) port_.close();
  if (!port_.isOpen()) {
    port_.setPortName(name);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.open(QIODevice::ReadWrite);
  }
  // A port that did not open answers nothing: the send fails at its step.
  if (!sms_.SendSMS(destination, text)) {
    Result(sms_.Result());
    return;
  }
  timer_.start(tickMs_);
}

SerialSms::Lines SmsLinesTo(AlarmCenter& engine) {
  AlarmCenter* e = &engine;
  // The modem's lines belong to no alarm: they are marked as the SMS
  // modem's, not filed under the record the readers read last.
  return SerialSms::Lines{
      [e](const std::string& line) { e->store().WriteRecordlessLog("SMS modem: " + line); },
      [e](const std::string& line) { e->store().ListBox1.Add(line); }};
}

}  // namespace quorlen
