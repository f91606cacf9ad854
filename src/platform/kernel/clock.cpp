// The tick count and the C runtime's time functions, on the driver's clock.
#include <stdlib.h>
#include <time.h>

#include "drivers/driver.h"
#include "platform/kernel.h"

namespace {

int64_t WallClockMs() {
  if (platform::HaveCurrentDriver()) return platform::CurrentDriver().NowMs();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// glibc's tzset looks at /etc/localtime (a stat) on every call while TZ is unset; a new zone
// file is seen by the zone watch, which makes the message loop read the zone again. Only a
// change of TZ itself, which a program or a test may make at any moment, is looked for here.
void FollowTz() {
  static bool hadTz = false;
  const char* tz = getenv("TZ");
  if (tz || hadTz) tzset();  // with TZ set, glibc compares the text and reads nothing
  hadTz = tz != nullptr;
}

}  // namespace

DWORD GetTickCount() {
  if (platform::HaveCurrentDriver()) return platform::CurrentDriver().TickCount();
  // Without a display session (tools, kernel tests): the time since the machine started.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

namespace crt {

time_t time(time_t* out) {
  int64_t ms = WallClockMs();
  int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  auto t = static_cast<time_t>(seconds);
  if (out) *out = t;
  return t;
}

::tm* localtime(const time_t* t) {
  static ::tm result;
  if (!t) return nullptr;
  ::time_t wide = *t;
  FollowTz();
  return localtime_r(&wide, &result);
}

time_t mktime(::tm* t) {
  if (!t) return -1;
  tzset();
  ::time_t wide = ::mktime(t);
  if (wide == static_cast<::time_t>(-1) || wide < INT32_MIN || wide > INT32_MAX) return -1;
  return static_cast<time_t>(wide);
}

}  // namespace crt
