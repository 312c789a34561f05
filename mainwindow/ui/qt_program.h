#pragma once
// The Program with its main port on Qt's transports (serial line, TCP,
// telnet), as the program and the window tests start it.

#include "mainwindow/port/qt_port_transport.h"
#include "program/program.h"

namespace quorlen {

struct QtProgram {
  explicit QtProgram(Clock& clock) : program(clock, transport) {
    transport.SetPort(&program.portEngine().port());
  }
  QtPortTransport transport;
  Program program;
};

}  // namespace quorlen
