// Process entry: reads our own options, chooses the display driver, then hands the rest of the
// command line to the program's WinMain.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "drivers/driver.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"

// The program's entry point.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

namespace {

constexpr HINSTANCE kInstance = HINSTANCE(1u);

struct Options {
  bool headless = false;
  bool help = false;
  std::string screenshot;
  std::string display;
  std::string commandLine;  // what the program itself sees, e.g. "-c"
};

void Usage(FILE* out) {
  std::fputs(
      "usage: quorvel [--display NAME] [-c]\n"
      "       quorvel --headless [--screenshot FILE] [-c]\n"
      "  --display NAME     the X display to use (default $DISPLAY)\n"
      "  --headless         run on a virtual screen instead of a display\n"
      "  --screenshot FILE  with --headless: write the screen as PNG once the clock is up\n"
      "  -c                 ignore desktop changes; recapture the backdrop on every repaint\n",
      out);
}

// An option that takes a value matches only when an argument follows, so a trailing "--display"
// ends up as an unknown option. "--screenshot a.png -c" sets `headless` and the file name, and
// leaves "-c" for the program.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--headless") == 0) {
      options.headless = true;
    } else if (std::strcmp(arg, "--screenshot") == 0 && i + 1 < argc) {
      options.headless = true;
      options.screenshot = argv[++i];
    } else if (std::strcmp(arg, "--display") == 0 && i + 1 < argc) {
      options.display = argv[++i];
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      std::fprintf(stderr, "quorvel: unknown option %s\n", arg);
      return false;
    } else {
      // The remaining arguments are joined by single spaces; where one containing spaces began or
      // ended is lost.
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += arg;
    }
  }
  return true;
}

// The virtual screen: the program starts, settles, is photographed if asked, and is ended.
int RunHeadless(Options& options) {
  platform::HeadlessOptions headless;
  headless.startMs = static_cast<int64_t>(std::time(nullptr)) * 1000;
  headless.startTick = 10 * 60 * 1000;  // well after boot, so the clock comes up on top
  auto owned = std::make_unique<platform::HeadlessDriver>(headless);
  // Taken before the move empties `owned`. The code below relies on the driver staying alive with
  // its new holder.
  platform::HeadlessDriver* driver = owned.get();
  platform::SetCurrentDriver(std::move(owned));

  std::atomic<bool> finished = false;
  int exitCode = 0;
  // The thread uses this function's locals by reference, so every path from here has to reach the
  // join.
  std::thread program([&] {
    exitCode = WinMain(kInstance, HINSTANCE(), options.commandLine.data(), SW_SHOWNORMAL);
    finished = true;
    // Called after `finished` is set, so a waiter woken by it finds the condition true.
    driver->NotifyAll();
  });
  const bool settled =
      driver->WaitUntilParked(std::chrono::seconds(30), [&] { return finished.load(); });
  int result = 0;
  // A program that has already returned needs no Quit, and no screenshot is taken even if one was
  // asked for; its own exit code is the result.
  if (!finished) {
    if (!settled) {
      std::fputs("quorvel: the program did not settle within 30 s\n", stderr);
      result = 1;
    } else if (!options.screenshot.empty()) {
      if (driver->WriteScreenshot(options.screenshot)) {
        std::printf("quorvel: screenshot written to %s\n", options.screenshot.c_str());
      } else {
        std::fprintf(stderr, "quorvel: cannot write %s\n", options.screenshot.c_str());
        result = 1;
      }
    }
    // Sent after a timeout or a failed screenshot too, since the join below waits until WinMain
    // returns.
    platform::Event quit;
    quit.kind = platform::EventKind::Quit;
    driver->InjectEvent(quit);
  }
  program.join();
  // A failure noticed here wins over the program's own code. `exitCode` is a plain int and may be
  // read only because the join has ended the thread that writes it.
  return result != 0 ? result : exitCode;
}

// Unlike the headless run, WinMain runs on the calling thread here, and its return value becomes
// the exit code. The driver has to be current before WinMain starts.
int RunOnDisplay(Options& options) {
  std::string error;
  const platform::DriverNames names{.instance = "quorvel",
                                    .windowClass = "Quorvel",
                                    .lastPopupProperty = "_QUORVEL_LAST_ACTIVE_POPUP",
                                    .messagePrefix = "quorvel"};
  std::unique_ptr<platform::Driver> driver = platform::OpenX11Driver(
      options.display.empty() ? nullptr : options.display.c_str(), names, error);
  if (!driver) {
    std::fprintf(stderr,
                 "quorvel: cannot open the X display: %s; to see the clock without one, run "
                 "quorvel --headless --screenshot clock.png\n",
                 error.empty() ? "unknown error" : error.c_str());
    return 1;
  }
  platform::SetCurrentDriver(std::move(driver));
  return WinMain(kInstance, HINSTANCE(), options.commandLine.data(), SW_SHOWNORMAL);
}

}  // namespace

// Exits with 2 for bad options, with the usage on stderr, and with 0 for help, with the usage on
// stdout. Parsing stops at the first unknown option, so that error wins even when --help came
// earlier.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage(stderr);
    return 2;
  }
  if (options.help) {
    Usage(stdout);
    return 0;
  }
  return options.headless ? RunHeadless(options) : RunOnDisplay(options);
}
