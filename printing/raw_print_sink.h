#pragma once
// A printer attached directly to a device (a parallel port, a USB printer
// class device): bytes are written to the device as they come, without a
// driver and without a shell. The device is opened non-blocking, so a
// printer that is busy or off line never holds the program up.

#include <string>

namespace quorlen {

class RawPrintSink {
 public:
  enum class Result { Taken, WouldBlock, Unusable };
  virtual ~RawPrintSink() = default;
  // One byte to the device (opened on first use); Unusable when the device
  // cannot be opened or written.
  virtual Result Put(char c) = 0;
  // The device would take a byte now.
  virtual bool Writable() = 0;
  // Closes the device; the next Put opens it again.
  virtual void Reset() = 0;
};

class DeviceSink final : public RawPrintSink {
 public:
  explicit DeviceSink(std::string device) : device_(std::move(device)) {}
  ~DeviceSink() override;
  DeviceSink(const DeviceSink&) = delete;
  DeviceSink& operator=(const DeviceSink&) = delete;
  void SetDevice(const std::string& device);
  Result Put(char c) override;
  bool Writable() override;
  void Reset() override;
  // Why the device is unusable (for the error log).
  const std::string& error() const { return error_; }

 private:
  std::string device_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace quorlen
