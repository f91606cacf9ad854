/*
 * Reads the boot-time and wall clocks in milliseconds and sets up two timer descriptors: one
 * reports that the wall clock was set, the other that a boot-time deadline has passed. TimeChanged
 * arms its descriptor again after a reported change, so later changes are seen too. WaitTimeoutMs
 * picks the wait's timeout by which of the two descriptors exist.
 */
#include "drivers/x11/session_clock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace platform::x11 {

namespace {
int64_t ClockMs(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void ArmFarAway(int fd) {
  // Any absolute time in the future will do: only the cancellation is wanted.
  itimerspec when{};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  when.it_value.tv_sec = now.tv_sec + 10 * 365 * 86400;
  timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}
}  // namespace

int64_t BoottimeMs() {
  return ClockMs(CLOCK_BOOTTIME);
}
int64_t RealtimeMs() {
  return ClockMs(CLOCK_REALTIME);
}

int64_t ProcessStartMs(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The command name may hold spaces and parentheses: fields count from the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long start = 0;
  // The name ending at ')' is field 2, so the first space after it begins field 3; field 22 is the
  // start time in clock ticks since boot.
  int field = 2;
  for (const char* q = p + 1; *q; ++q) {
    if (*q == ' ') {
      ++field;
      if (field == 22) {
        start = std::strtoull(q + 1, nullptr, 10);
        break;
      }
    }
  }
  long hz = sysconf(_SC_CLK_TCK);
  if (start == 0 || hz <= 0) return -1;
  // At 100 ticks per second, 12345 becomes 123450 ms.
  return static_cast<int64_t>(start * 1000 / static_cast<unsigned long long>(hz));
}

int OpenTimeChangeFd() {
  int fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd >= 0) ArmFarAway(fd);
  return fd;
}

bool TimeChanged(int fd) {
  uint64_t count = 0;
  ssize_t r = read(fd, &count, sizeof count);
  if (r < 0 && errno == ECANCELED) {
    ArmFarAway(fd);
    return true;
  }
  return false;
}

int OpenDeadlineFd() {
  return timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
}

void ArmDeadline(int fd, int64_t boottimeMs) {
  itimerspec when{};
  if (boottimeMs >= 0) {
    when.it_value.tv_sec = boottimeMs / 1000;
    when.it_value.tv_nsec = (boottimeMs % 1000) * 1000000;
    // An all-zero time would disarm the timer, so deadline 0 becomes 1 ns, long past, and fires at
    // once. A negative deadline stays zero and does disarm it.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  }
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

int WaitTimeoutMs(int deadlineFd, int timeChangeFd, int32_t leftMs) {
  int timeout = deadlineFd >= 0 ? -1 : leftMs;
  // With no descriptor to report a clock change, an endless or longer wait is cut to
  // kUnwatchedWaitMs so the caller regains control.
  if (timeChangeFd < 0 && (timeout < 0 || timeout > kUnwatchedWaitMs)) timeout = kUnwatchedWaitMs;
  return timeout;
}

}  // namespace platform::x11
