#pragma once
// The Program with its main port on Qt's transports (serial line, TCP,
// telnet), as the program and the window tests start it.

#include "links/ui/qt_link_platform.h"
#include "links/ui/tdoublepaging1.h"
#include "mainport/qt/qt_port_transport.h"
#include "program/program.h"

namespace quorlen {

struct QtProgram {
  explicit QtProgram(Clock& clock) : program(clock, transport) {
    transport.SetPort(&program.portEngine().port());
    program.links().SetPlatform(&links);
    program.doublePaging().SetWindowFactory(MakeDoublePagingWindow);
  }
  QtPortTransport transport;
  QtLinkPlatform links;  // outlives the program, which frees its windows
  Program program;
};

}  // namespace quorlen
