// How late an alarm reaches the screen on X11: the real `quorvel` with 20 one-time alarms in
// its settings file, two seconds apart; for each, the moment the AlarmDialog's frame is mapped
// and the moment its face is on the screen, against the alarm's second. OK answers each one.
//
//   DISPLAY=:N build/bench_alarm_x11     (an X server with a window manager, e.g. Xvfb and
//                                         openbox as scripts/run-x11-tests starts them)
//
// Counters: late_map_* and late_paint_* in milliseconds (mean, max) over the 20 alarms; the
// tick rule's own bound is 62 ms, the target 70 ms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

constexpr int kAlarms = 20;
constexpr int kFirstAfterS = 4;
constexpr int kApartS = 2;
constexpr uint32_t kWallpaper = 0x305070;

int64_t WallMs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// The client of the window manager's frame `frame` titled "Quorvel Alarm", or 0.
Window AlarmClient(Display* dpy, Window frame) {
  Window r = 0, p = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, frame, &r, &p, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, kids[i], &name) && name) {
      if (std::string(name) == "Quorvel Alarm") found = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

uint32_t Pixel(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

void BM_AlarmToScreen(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    state.SkipWithError("no X display: run it with DISPLAY set (Xvfb and a window manager)");
    return;
  }
  const Window root = DefaultRootWindow(dpy);
  XSetWindowBackground(dpy, root, kWallpaper);
  XClearWindow(dpy, root);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  for (auto _ : state) {
    quorvel::test::TempDir windir("quorvel-bench-alarm");
    const int64_t first = std::time(nullptr) + kFirstAfterS;
    {
      std::ofstream ini(windir / "QUORVEL.INI");
      ini << "[Midi]\nEnable=0\n[Alarm]\n";
      for (int k = 0; k < kAlarms; ++k) ini << "OneShot" << k << "=" << first + k * kApartS << "\n";
    }
    const pid_t child = fork();
    if (child == 0) {
      setenv("QUORVEL_WINDIR", windir.path().c_str(), 1);
      freopen("/dev/null", "w", stderr);
      execl(QUORVEL_BINARY, QUORVEL_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    std::vector<double> mapLate, paintLate;
    for (int k = 0; k < kAlarms; ++k) {
      const int64_t dueMs = (first + k * kApartS) * 1000;
      Window client = 0;
      int64_t mappedAt = 0;
      const int64_t giveUp = dueMs + 3000;
      while (!client && WallMs() < giveUp) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy)) poll(&fd, 1, 20);
        while (XPending(dpy) && !client) {
          XEvent ev;
          XNextEvent(dpy, &ev);
          if (ev.type == MapNotify) {
            const int64_t at = WallMs();
            if (Window c = AlarmClient(dpy, ev.xmap.window)) {
              client = c;
              mappedAt = at;
            }
          }
        }
      }
      if (!client) {
        state.SkipWithError("an alarm did not reach the screen within 3 s");
        break;
      }
      XWindowAttributes a{};
      XGetWindowAttributes(dpy, client, &a);
      Window c = 0;
      int x = 0, y = 0;
      XTranslateCoordinates(dpy, client, root, 0, 0, &x, &y, &c);
      // The dialog's face (its grey) where OK's label is not: half way along the reminder line.
      const int px = x + a.width / 2, py = y + 30 * a.height / 82;
      while (Pixel(dpy, px, py) == kWallpaper && WallMs() < giveUp) usleep(500);
      const int64_t paintedAt = WallMs();
      mapLate.push_back(static_cast<double>(mappedAt - dueMs));
      paintLate.push_back(static_cast<double>(paintedAt - dueMs));
      // OK at 2,42 (76 x 14 dialog units).
      const std::string click = "xdotool mousemove " + std::to_string(x + 40 * a.width / 272) +
                                " " + std::to_string(y + 49 * a.height / 82) + " click 1";
      if (std::system(click.c_str()) != 0) {
        state.SkipWithError("xdotool failed");
        break;
      }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (mapLate.size() != kAlarms) break;
    const auto mean = [](const std::vector<double>& v) {
      return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    state.counters["late_map_mean_ms"] = mean(mapLate);
    state.counters["late_map_max_ms"] = *std::max_element(mapLate.begin(), mapLate.end());
    state.counters["late_paint_mean_ms"] = mean(paintLate);
    state.counters["late_paint_max_ms"] = *std::max_element(paintLate.begin(), paintLate.end());
    state.counters["alarms"] = static_cast<double>(mapLate.size());
    state.SetIterationTime(mean(paintLate) / 1000.0);
  }
  XCloseDisplay(dpy);
}
BENCHMARK(BM_AlarmToScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
