// Who the platform runs for. The platform has no names of its own: every name it shows the
// user, looks up in the environment or gives to the desktop comes from the program, which hands
// this record over at start-up, before WinMain.
#pragma once

namespace platform {

struct ProgramIdentity {
  // Lower case: the prefix of the platform's messages on stderr ("name: ..."), the folder of
  // the Windows directory under $XDG_CONFIG_HOME or ~/.config, the X11 WM_CLASS instance.
  const char* name;
  // As the user reads it: the WM_CLASS class of a window whose class has no name.
  const char* title;
  // The environment variable that names the Windows directory outright.
  const char* windowsDirVariable;
  // The environment variable that, set to anything but "" or "0", writes each dispatched
  // message to stderr.
  const char* traceMessagesVariable;
  // The X11 property that tells another instance a window's last active popup.
  const char* lastActivePopupAtom;
};

// Kept by pointer: the record lives as long as the process (a constant of the program).
void SetProgramIdentity(const ProgramIdentity* identity);
// The record handed over; a platform used before that ends the process, saying so.
const ProgramIdentity& CurrentProgramIdentity();

}  // namespace platform
