// Process entry: reads our own options, chooses the display driver, then hands the rest of the
// command line to the program's WinMain.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "drivers/driver.h"
#include "drivers/headless/headless_driver.h"
#include "kernel/paths.h"
#include "platform/windows.h"
#include "resources/resources.h"
#include "resources/version.h"

// The program's entry point.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

namespace {

constexpr HINSTANCE kInstance = HINSTANCE(1u);

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string screenshot;
  std::string wallpaper;
  std::string display;
  std::string autostart;    // "on" or "off"; empty: start the clock
  std::string commandLine;  // what the program itself sees, e.g. "-c"
};

// Our own options, one row each; the usage text is made from the same rows.
struct OptionRow {
  const char* name;
  const char* value;  // what the option takes, or null for a plain switch
  void (*apply)(Options&, const char* value);
  const char* help;
};

const OptionRow kOptionRows[] = {
    {"--display", "NAME", [](Options& o, const char* v) { o.display = v; },
     "the X display to use (default $DISPLAY)"},
    {"--headless", nullptr, [](Options& o, const char*) { o.headless = true; },
     "run on a virtual screen instead of a display"},
    {"--screenshot", "FILE",
     [](Options& o, const char* v) {
       o.headless = true;
       o.screenshot = v;
     },
     "with --headless: write the screen as PNG once the clock is up"},
    {"--wallpaper", "FILE",
     [](Options& o, const char* v) {
       o.headless = true;
       o.wallpaper = v;
     },
     "with --headless: a PNG picture centred on the virtual desktop"},
    {"--autostart", "on|off", [](Options& o, const char* v) { o.autostart = v; },
     "start the clock with the desktop session, or no longer"},
    {"--version", nullptr, [](Options& o, const char*) { o.version = true; },
     "print the version and exit"},
    {"--help", nullptr, [](Options& o, const char*) { o.help = true; }, "print this help and exit"},
    {"-h", nullptr, [](Options& o, const char*) { o.help = true; }, nullptr},
};

std::string SettingsPath() {
  char dir[PATH_MAX];
  GetWindowsDirectory(dir, sizeof dir);
  return std::string(dir) + "/QUORVEL.INI";
}

void Usage(FILE* out) {
  std::fputs(
      "usage: quorvel [--display NAME] [-c]\n"
      "       quorvel --headless [--screenshot FILE] [--wallpaper FILE] [-c]\n"
      "       quorvel --autostart on|off | --version | --help\n",
      out);
  for (const OptionRow& row : kOptionRows) {
    if (!row.help) continue;
    const std::string left =
        std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
    std::fprintf(out, "  %-21s%s\n", left.c_str(), row.help);
  }
  std::fprintf(out,
               "  %-21s%s\n"
               "Settings and alarms: %s\n"
               "See quorvel(1) for every setting, the environment and the exit codes.\n",
               "-c", "ignore desktop changes; recapture the backdrop on every repaint",
               SettingsPath().c_str());
}

// 0 when the options were read, else the exit code (2) after saying what is wrong.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--", 2) != 0 && std::strcmp(arg, "-h") != 0) {
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += arg;
      continue;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptionRows)
      if (std::strcmp(arg, r.name) == 0) row = &r;
    if (!row) {
      std::fprintf(stderr, "quorvel: unknown option %s\n", arg);
      return 2;
    }
    const char* value = nullptr;
    if (row->value) {
      // An option in the place of the value means the value was left out.
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        std::fprintf(stderr, "quorvel: %s needs a value: %s %s\n", arg, arg, row->value);
        return 2;
      }
      value = argv[++i];
    }
    row->apply(options, value);
  }
  if (!options.autostart.empty() && options.autostart != "on" && options.autostart != "off") {
    std::fprintf(stderr, "quorvel: --autostart takes on or off, not %s\n",
                 options.autostart.c_str());
    return 2;
  }
  return 0;
}

// The clock reads only a leading "-c" or "/c" (spaces between its two characters allowed);
// whatever else the line holds is ignored, and the user is told so.
void ReportIgnoredArguments(const std::string& line) {
  size_t first = line.find_first_not_of(' ');
  size_t second = first == std::string::npos ? first : line.find_first_not_of(' ', first + 1);
  std::string ignored = line;
  if (second != std::string::npos && (line[first] == '-' || line[first] == '/') &&
      (line[second] == 'c' || line[second] == 'C')) {
    ignored = line.substr(second + 1);
  }
  const size_t from = ignored.find_first_not_of(' ');
  if (from == std::string::npos) return;
  std::fprintf(stderr,
               "quorvel: ignoring \"%s\" on the command line (the clock's only switch is a "
               "leading -c; see quorvel --help)\n",
               ignored.substr(from).c_str());
}

// A path as the Exec key of a desktop entry wants it: quoted when it holds a reserved
// character; inside the quotes ", `, $ and \ are escaped, and the key's own string escaping
// doubles every backslash again. A % is always doubled.
std::string ExecArgument(const std::string& path) {
  const bool plain = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") == std::string::npos;
  if (plain) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '%') {
      quoted += "%%";
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else {
      if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Writes or removes the session's autostart entry (the XDG autostart folder every desktop
// reads); 0 on success, else 1 after saying why.
int SetAutostart(bool on) {
  const std::string folder = platform::kernel::ConfigHome() + "/autostart";
  const std::string entry = folder + "/quorvel.desktop";
  if (!on) {
    if (unlink(entry.c_str()) == 0) {
      std::printf("quorvel: removed %s; the clock no longer starts with the session\n",
                  entry.c_str());
      return 0;
    }
    if (errno == ENOENT) {
      std::printf("quorvel: the clock did not start with the session (no %s)\n", entry.c_str());
      return 0;
    }
    std::fprintf(stderr, "quorvel: cannot remove %s: %s\n", entry.c_str(), std::strerror(errno));
    return 1;
  }
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : "quorvel";
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quorvel\n"
      "Comment=Desktop clock with alarms and chimes\n"
      "Exec=" +
      ExecArgument(program) +
      "\n"
      "Icon=quorvel\n"
      "Terminal=false\n"
      "StartupNotify=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  // Each missing folder on the way, as mkdir -p would.
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "quorvel: cannot make %s: %s\n", part.c_str(), std::strerror(errno));
      return 1;
    }
    if (at == std::string::npos) break;
  }
  // A whole entry or none: written beside it, then moved over it.
  const std::string temporary = entry + ".new";
  FILE* f = std::fopen(temporary.c_str(), "w");
  bool written = f && std::fputs(text.c_str(), f) >= 0;
  if (f && std::fclose(f) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), entry.c_str()) != 0) {
    std::fprintf(stderr, "quorvel: cannot write %s: %s\n", entry.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return 1;
  }
  std::printf("quorvel: wrote %s; the next session starts %s\n", entry.c_str(), program.c_str());
  return 0;
}

// The virtual screen: the program starts, settles, is photographed if asked, and is ended.
int RunHeadless(Options& options) {
  platform::HeadlessOptions headless;
  headless.startMs = static_cast<int64_t>(std::time(nullptr)) * 1000;
  headless.startTick = 10 * 60 * 1000;  // well after boot, so the clock comes up on top
  auto owned = std::make_unique<platform::HeadlessDriver>(headless);
  platform::HeadlessDriver* driver = owned.get();
  if (!options.wallpaper.empty() && !driver->SetWallpaperImage(options.wallpaper, false)) {
    std::fprintf(stderr, "quorvel: cannot read the PNG picture %s\n", options.wallpaper.c_str());
    return 1;
  }
  platform::SetCurrentDriver(std::move(owned));

  std::atomic<bool> finished = false;
  int exitCode = 0;
  std::thread program([&] {
    exitCode = WinMain(kInstance, HINSTANCE(), options.commandLine.data(), SW_SHOWNORMAL);
    finished = true;
    driver->NotifyAll();
  });
  const bool settled =
      driver->WaitUntilParked(std::chrono::seconds(30), [&] { return finished.load(); });
  int result = 0;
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
    platform::Event quit;
    quit.kind = platform::EventKind::Quit;
    driver->InjectEvent(quit);
  }
  program.join();
  return result != 0 ? result : exitCode;
}

// QUORVEL_START_TIME=2026-12-24T12:14:55: the local moment the clock's wall clock starts at,
// for trying chimes and alarms without waiting. -1 when unset; -2 after saying it is not valid.
int64_t StartTimeFromEnvironment() {
  const char* text = std::getenv("QUORVEL_START_TIME");
  if (!text || !*text) return -1;
  std::tm local{};
  char rest = 0;
  const int read = std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c", &local.tm_year, &local.tm_mon,
                               &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec, &rest);
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  std::tm check = local;
  const std::time_t when = read == 6 ? std::mktime(&check) : std::time_t(-1);
  // mktime moves a day 32 or an hour 25 on: such a time was not a real one.
  if (when == std::time_t(-1) || check.tm_mday != local.tm_mday || check.tm_mon != local.tm_mon ||
      check.tm_hour != local.tm_hour || check.tm_min != local.tm_min ||
      check.tm_sec != local.tm_sec) {
    std::fprintf(stderr,
                 "quorvel: QUORVEL_START_TIME is not a local time like 2026-12-24T12:14:55: %s\n",
                 text);
    return -2;
  }
  return static_cast<int64_t>(when) * 1000;
}

int RunOnDisplay(Options& options) {
  const int64_t startMs = StartTimeFromEnvironment();
  if (startMs == -2) return 2;
  std::string error;
  // The driver names its windows, its property and its messages after the program.
  const platform::ProgramIdentity& program = platform::CurrentProgramIdentity();
  const platform::DriverNames names{.instance = program.name,
                                    .windowClass = program.title,
                                    .lastPopupProperty = program.lastActivePopupAtom,
                                    .messagePrefix = program.name,
                                    .captureRouteVariable = "QUORVEL_CAPTURE_ROUTE"};
  std::unique_ptr<platform::Driver> driver = platform::OpenX11Driver(
      options.display.empty() ? nullptr : options.display.c_str(), names, error, startMs);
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

int main(int argc, char** argv) {
  resources::InstallProgram();
  Options options;
  if (const int refused = ParseOptions(argc, argv, options)) {
    Usage(stderr);
    return refused;
  }
  if (options.help) {
    Usage(stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quorvel %s\n", resources::kProgramVersion);
    return 0;
  }
  if (!options.autostart.empty()) return SetAutostart(options.autostart == "on");
  ReportIgnoredArguments(options.commandLine);
  return options.headless ? RunHeadless(options) : RunOnDisplay(options);
}
