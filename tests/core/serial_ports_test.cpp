/*
 * Checks that SerialDevicePath gives COM number n the path listed for it in serialports.txt, where
 * names ignore case, spaces and CRLF line ends, and otherwise /dev/ttyS(n-1).
 */
#include "core/serial_ports.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(SerialPorts, DevicesComeFromTheTableElseTheDefault) {
  testing::TempDir dir;
  EXPECT_EQ(SerialDevicePath(dir.path(), 1), "/dev/ttyS0");
  dir.WriteFile("serialports.txt", "COM3 = /dev/ttyUSB0\r\ncom4=/dev/pts/7\n");
  EXPECT_EQ(SerialDevicePath(dir.path(), 3), "/dev/ttyUSB0");
  EXPECT_EQ(SerialDevicePath(dir.path(), 4), "/dev/pts/7");
  EXPECT_EQ(SerialDevicePath(dir.path(), 5), "/dev/ttyS4");
  // Port 0 has no n-1, so it gets an empty path.
  EXPECT_EQ(SerialDevicePath(dir.path(), 0), "");
}

}  // namespace
}  // namespace quorlen
