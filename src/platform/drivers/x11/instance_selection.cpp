#include "drivers/x11/instance_selection.h"

namespace platform::x11 {

bool ClaimInstanceSelection(Display* dpy, const std::string& name) {
  const int screen = DefaultScreen(dpy);
  const std::string selection = name + "_S" + std::to_string(screen);
  const Atom atom = XInternAtom(dpy, selection.c_str(), False);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  // Never mapped; it stands for the instance while the connection lasts.
  const Window owner = XCreateWindow(dpy, RootWindow(dpy, screen), -1, -1, 1, 1, 0,
                                     CopyFromParent, InputOnly, CopyFromParent,
                                     CWOverrideRedirect, &attrs);
  // Look and take in one step: two that both saw no owner would otherwise both take it.
  XGrabServer(dpy);
  if (XGetSelectionOwner(dpy, atom) == None) XSetSelectionOwner(dpy, atom, owner, CurrentTime);
  const bool ours = XGetSelectionOwner(dpy, atom) == owner;
  XUngrabServer(dpy);
  if (!ours) XDestroyWindow(dpy, owner);
  XSync(dpy, False);
  return ours;
}

}  // namespace platform::x11
