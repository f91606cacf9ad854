// The loop: reading the connection, the queue of the platform's events, and the one poll
// that waits for the server, a wake-up, a wall-clock jump, the next deadline or a signal.
#include "drivers/x11/x11_driver.h"

#include <poll.h>
#include <unistd.h>

#include "drivers/x11/session_clock.h"
#include "kernel/zone_watch.h"

namespace platform::x11 {

void X11Driver::QueueQuit(int code) {
  if (quitQueued_) return;
  quitQueued_ = true;
  Push(Event{.kind = EventKind::Quit, .exitCode = code});
}

void X11Driver::ReadXEvents() {
  if (!Alive()) return;
  while (XPending(dpy_) > 0 && Alive()) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    Translate(ev);
  }
  fds_.socketDrained = true;
  fds_.drainedAt = TickCount();
  fds_.checkedRequest = XNextRequest(dpy_);
  Alive();
  // The colour sample's answer came with what was read: take it now, not a walk later.
  if (Alive()) TakeProbe(false);
}

void X11Driver::Flush() {
  XFlush(dpy_);
  fds_.checkedRequest = XNextRequest(dpy_);
}

void X11Driver::ReadXEventsIfStale() {
  if (!fds_.socketDrained || TickCount() - fds_.drainedAt >= kRecheckSocketMs || !Alive() ||
      XEventsQueued(dpy_, QueuedAlready) > 0)
    ReadXEvents();
}

bool X11Driver::PollEvent(Event& out) {
  if (gSignal && !quitQueued_) {
    gSignal = 0;
    QueueQuit(0);
  }
  if (queue_.empty()) ReadXEventsIfStale();
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void X11Driver::Wait(std::optional<uint32_t> deadlineTick) {
  const std::optional<uint32_t> saverDue = ScreenSaverDeadline();
  if (!queue_.empty() || (gSignal && !quitQueued_)) return;
  bool alive = Alive();
  if (alive) {
    // The program is idle: a hide it kept is real now, and a capture it did not make after
    // a hide needs no reports of the root's drawing.
    FinishHides();
    if (settle_.active) EndSettle();
    // Nothing sent since Xlib last read: nothing can wait in XCB's buffers, and no read is due.
    if (XNextRequest(dpy_) != fds_.checkedRequest) Flush();
    // An answer the flush read in is taken in this tick, without a wake-up of its own.
    TakeProbe(false);
    if (!queue_.empty()) return;
    if (XEventsQueued(dpy_, QueuedAlready) > 0) return;
    alive = Alive();
    if (!queue_.empty()) return;
  }
  if (saverDue && (!deadlineTick || static_cast<int32_t>(*saverDue - *deadlineTick) < 0))
    deadlineTick = saverDue;
  int32_t left = -1;
  if (deadlineTick) {
    left = static_cast<int32_t>(*deadlineTick - TickCount());
    if (left <= 0) return;
    ArmDeadline(fds_.deadline, BoottimeMs() + left);
  } else {
    ArmDeadline(fds_.deadline, -1);
  }
  // The zone watch is read by the message loop, which turns a new zone into WM_TIMECHANGE.
  pollfd fds[5] = {{fds_.wake, POLLIN, 0},
                   {fds_.time, POLLIN, 0},
                   {fds_.deadline, POLLIN, 0},
                   {alive ? ConnectionNumber(dpy_) : -1, POLLIN, 0},
                   {kernel::SystemZoneWatch().Fd(), POLLIN, 0}};
  int r = poll(fds, 5, WaitTimeoutMs(fds_.deadline, fds_.time, left));  // bounded without timerfds
  // A quiet socket after the poll: the events Xlib holds are all there are (see checkedRequest).
  fds_.socketDrained = r >= 0 && alive && !(fds[3].revents & POLLIN);
  fds_.drainedAt = TickCount();
  if (r < 0) return;  // a signal: the caller looks at the events again
  kernel::SystemZoneWatch().Polled(fds[4].revents & POLLIN);
  if (fds[0].revents & POLLIN) {
    uint64_t count = 0;
    ssize_t n = read(fds_.wake, &count, sizeof count);
    (void)n;
  }
  if (fds[1].revents & POLLIN && TimeChanged(fds_.time)) Push(Event{.kind = EventKind::TimeChanged});
  // The deadline's expiry needs no read: arming it again before the next poll clears it.
  if (alive && (fds[3].revents & (POLLHUP | POLLERR))) {
    // The server is gone; Xlib would only find out on the next read.
    gServerGone = true;
    Alive();
  }
}

void X11Driver::Wake() {
  uint64_t one = 1;
  ssize_t r = write(fds_.wake, &one, sizeof one);
  (void)r;
}

}  // namespace platform::x11
