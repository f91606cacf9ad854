// The clocks under the X11 driver: the tick count runs on CLOCK_BOOTTIME (it keeps counting
// through a suspend, so timers are due at once after a resume) from the start of the display
// session; jumps of the wall clock are seen through a CLOCK_REALTIME timerfd.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform::x11 {

int64_t BoottimeMs();
int64_t RealtimeMs();

// When the process started, on the CLOCK_BOOTTIME scale; -1 when it cannot be read.
int64_t ProcessStartMs(pid_t pid);

// A timerfd that becomes readable (read fails with ECANCELED) when the wall clock is set.
// -1 when the system has none.
int OpenTimeChangeFd();
// Reads it; true when the wall clock was set (the fd is armed again).
bool TimeChanged(int fd);

// A CLOCK_BOOTTIME timerfd for deadlines.
int OpenDeadlineFd();
// Arms it for `boottimeMs` (absolute), or disarms it with a negative value.
void ArmDeadline(int fd, int64_t boottimeMs);

// The timeout of the wait's poll: none while the timerfds keep the deadline and see clock
// steps; without them the deadline (`leftMs`, -1 for none) and, without the step watch, at
// most kUnwatchedWaitMs, so the clock never stops.
constexpr int kUnwatchedWaitMs = 1000;
int WaitTimeoutMs(int deadlineFd, int timeChangeFd, int32_t leftMs);

}  // namespace platform::x11
