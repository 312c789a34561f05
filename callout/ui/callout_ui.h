#pragma once
// The call-out engine's channels in the running program: the voice modem on
// the serial device named by the port setting `Device` (a device path or
// "COMn"; empty, "TCP/IP" or "None" mean no modem), the alarm e-mail over
// libcurl, the companion programs over local messages, the SMS modem of the
// set-up's test, and the "Call-Out" window. Installed once on the subsystem
// before the start-up.

#include <QWidget>
#include <string>

namespace quorlen {

class CallOutSubsystem;
struct ProgramContext;
class PopUpHost;
class Poster;

// ctx is the one the subsystem was made with; poster: the program's, which
// runs what the windows put off (the pop-up's reload slices, the engine's
// restart after the set-up changed its device); host: the main window's side
// of the pop-up alarm window (null: its lines open no reports).
void InstallCallOutUi(CallOutSubsystem& subsystem, ProgramContext& ctx, Poster& poster,
                      QWidget* mainWindow, PopUpHost* host = nullptr);

// The serial device of a Device setting; empty when it names no modem.
std::string CallOutModemDevice(const std::string& WorkDir, const std::string& Device);

}  // namespace quorlen
