// One program instance per display, the way window managers and compositors keep one per
// screen: the running instance owns an X selection named after it.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// Takes the selection "NAME_S<screen>" for a small window of its own that lives as long as
// the connection; false when another client (or an earlier claim of ours) owns it. Atomic
// under a server grab, so of clients starting together exactly one gets it.
bool ClaimInstanceSelection(Display* dpy, const std::string& name);

}  // namespace platform::x11
