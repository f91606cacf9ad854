// The real `quorvel` binary on the tests' display: one run of it with a settings file of its
// own, and a connection of the test's own that finds its windows, reads their pixels back
// from the server and presses keys and buttons on them through XTest.
#pragma once

// clang-format off
#include "x11/x_session.h"
// clang-format on

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace xtest {

// One run of the program with a Windows directory of its own and chimes off; `ini` follows
// the test's defaults (red text, no shadow), so a later key of the same name wins.
struct Quorvel {
  pid_t pid = -1;
  quorvel::test::TempDir windir{"quorvel-x11-test"};
  std::string log;
  int status = -1;

  explicit Quorvel(const std::string& ini = "", const char* display = nullptr,
                   std::vector<std::string> args = {});
  ~Quorvel();
  Quorvel(const Quorvel&) = delete;
  Quorvel& operator=(const Quorvel&) = delete;

  pid_t Start(const char* display, const std::vector<std::string>& args) const;
  // Waits (bounded) for a process to end; its wait status.
  static std::optional<int> Reap(pid_t p, int limitMs);
  // Whether the program ended within `limitMs`; its wait status is then in `status`.
  bool EndsWithin(int limitMs);
  // Sends it a signal while it runs; a false result once it has ended (never kill(-1, ...)).
  bool Signal(int sig) const;
  // What it wrote on stdout and stderr.
  std::string Output() const;
  // Its settings file as it is now.
  std::string Ini() const;
};

// A rectangle on the screen, in root coordinates.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool Overlaps(const Area& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// The test's own view of the screen: `Open` connects to $DISPLAY (call it once the display
// the test means is set), `Close` or the destructor disconnects.
class ClockScreen {
 public:
  ClockScreen() = default;
  ~ClockScreen();
  ClockScreen(const ClockScreen&) = delete;
  ClockScreen& operator=(const ClockScreen&) = delete;
  bool Open();
  void Close();

  // The clock's window (class and title identify it), once it is mapped; 0 after `limitMs`.
  Window Clock(int limitMs = 10000);
  // Waits (bounded) until the clock is shown and keeps its place in the stacking order for a
  // moment: a refresh it is running has ended.
  void Settled(Window clock);
  XWindowAttributes Geometry(Window w);
  int IndexInRoot(Window w);
  // Where a window is on the screen, whoever its parent.
  Area OnScreen(Window w);
  // A managed window of this title, once it is viewable and has stood still for a moment (the
  // window manager placed it and the program painted it); 0 after `limitMs`.
  Window Dialog(const std::string& title, int limitMs = 5000);
  // Whether no managed window of this title is left after `limitMs`.
  bool DialogGone(const std::string& title, int limitMs = 5000);

  // The pixels of a part of the screen as 0xRRGGBB, row by row; empty when it cannot be read.
  std::vector<uint32_t> Pixels(const Area& a);
  // How the pixels of a part of the screen are spread over colours.
  std::map<uint32_t, int> Colours(const Area& a);
  // The share (0..1) of a part's pixels in one colour.
  double Share(const Area& a, uint32_t rgb);
  double Share(int x, int y, int w, int h, uint32_t rgb) { return Share(Area{x, y, w, h}, rgb); }
  std::map<uint32_t, int> Colours(int x, int y, int w, int h) {
    return Colours(Area{x, y, w, h});
  }

  // Input through XTest, sent and synced: the server has it when these return. A key is
  // named by its keysym name ("Down", "Escape", "s"), with Alt held for `alt`.
  void Key(const char* name, bool alt = false);
  void MoveTo(int x, int y);
  void Click(int button, int x, int y);

  // The whole screen as a PNG file; true when it was written.
  bool Screenshot(const std::string& path);

  Display* dpy = nullptr;
  Window root = 0;
  int width = 0, height = 0;
};

}  // namespace xtest
