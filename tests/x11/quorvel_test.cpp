// The real `quorvel` on a real X server (Xvfb with openbox, from run-x11-tests), driven with
// xdotool and our own X clients, its pixels read back from the root.
#include "x11/clock_on_x11.h"
#include "support/temp_dir.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using xtest::ForeignWindow;
using xtest::Quorvel;
using xtest::Ms;
using xtest::RootPixel;
using xtest::WaitUntil;

namespace {

constexpr uint32_t kGrey = 0x808080;  // the stock grey brush of covered parts

TEST_F(QuorvelOnX11, TheClockAppearsAtTheBottomRightOverTheWallpaperInItsColours) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  EXPECT_TRUE(a.override_redirect) << "the window manager leaves it alone";
  {  // The program's icon (resource 360) for the window manager and pagers.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy, clock, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 2, False,
                       XA_CARDINAL, &type, &format, &count, &after, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_GE(reinterpret_cast<long*>(data)[0], 16);
    EXPECT_GT(after, 0u) << "the pixels follow";
    XFree(data);
  }
  EXPECT_EQ(a.x + a.width, width);
  EXPECT_EQ(a.y + a.height, height);
  EXPECT_GT(a.width, 40);
  EXPECT_GT(a.height, 20);
  // The wallpaper shows through where there is no text, the text is in its colour (red),
  // and the anti-aliased edges lie between the two.
  std::map<uint32_t, int> colours;
  ASSERT_TRUE(WaitUntil([&] {
    colours = Colours(a.x, a.y, a.width, a.height);
    return colours[0xFF0000] > 50;
  })) << "no text in red";
  int total = a.width * a.height;
  EXPECT_GT(colours[kWallpaper], total / 3);
  for (auto [rgb, count] : colours) {
    int r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    EXPECT_TRUE(g <= 0x50 + 1 && b <= 0x70 + 1 && r >= 0x30 - 1)
        << std::hex << rgb << " is neither wallpaper, text nor a blend of them";
  }
  ASSERT_TRUE(q.Signal(SIGTERM));
  EXPECT_TRUE(q.EndsWithin(5000));
}

TEST_F(QuorvelOnX11, KeepsItsPlaceBelowARaisedWindowGreysTheCoveredPartAndShowsTheRest) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  ASSERT_TRUE(WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, kWallpaper) > 0.3; }));
  // A window over the clock's left half, raised by the window manager.
  int half = a.width / 2;
  ForeignWindow over("Over", "OverClass", a.x - 200, a.y - 200, 200 + half, 200 + a.height,
                     0x00C000);
  xtest::Run("xdotool windowactivate --sync " + std::to_string(over.win));
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(over.Frame()) > IndexInRoot(clock); }));
  // A new wallpaper: the clock recaptures what it can see and stays below the window.
  const uint32_t kSecond = 0x603030;
  xtest::SetRootPixmap(kSecond);
  ASSERT_TRUE(WaitUntil(
      [&] { return Share(a.x + half + 4, a.y, a.width - half - 4, a.height, kSecond) > 0.2; },
      5000))
      << "the uncovered part shows the new wallpaper";
  EXPECT_GT(IndexInRoot(over.Frame()), IndexInRoot(clock)) << "still below the window";
  EXPECT_GT(Share(a.x, a.y, half - 4, a.height, 0x00C000), 0.95) << "the window is on top";

  // The window goes: the part it covered, never captured, is captured now.
  XUnmapWindow(over.dpy, over.win);
  XFlush(over.dpy);
  EXPECT_TRUE(WaitUntil([&] { return Share(a.x, a.y, half - 4, a.height, kSecond) > 0.2; }, 5000))
      << "the uncovered part shows the wallpaper";

  // Covered and uncovered once more: the part comes back from the capture, without hiding
  // the clock for a new one.
  XSelectInput(dpy, clock, StructureNotifyMask);
  XSync(dpy, False);
  XMapRaised(over.dpy, over.win);
  XFlush(over.dpy);
  ASSERT_TRUE(WaitUntil([&] { return Share(a.x, a.y, half - 4, a.height, 0x00C000) > 0.95; }));
  XUnmapWindow(over.dpy, over.win);
  XFlush(over.dpy);
  EXPECT_TRUE(WaitUntil([&] { return Share(a.x, a.y, half - 4, a.height, kSecond) > 0.2; }, 5000));
  bool hidden = false;
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    hidden |= ev.type == UnmapNotify && ev.xunmap.window == clock;
  }
  EXPECT_FALSE(hidden) << "restored from the capture, not captured again";

  // A window below the clock under its left half: at the next refresh that part is grey.
  Settled(clock);
  ForeignWindow below("Below", "BelowClass", a.x - 100, a.y - 100, 100 + half, 100 + a.height,
                      0x0000C0, true);
  XLowerWindow(below.dpy, below.win);
  XSync(below.dpy, False);
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(below.win) < IndexInRoot(clock); }));
  const uint32_t kThird = 0x305030;
  xtest::SetRootPixmap(kThird);
  EXPECT_TRUE(WaitUntil([&] { return Share(a.x, a.y, half - 4, a.height, kGrey) > 0.2; }, 5000))
      << "the covered part is grey";
  EXPECT_TRUE(WaitUntil(
      [&] { return Share(a.x + half + 4, a.y, a.width - half - 4, a.height, kThird) > 0.2; }));
}

TEST_F(QuorvelOnX11, ANewRootBackgroundMakesTheClockRecapture) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  ASSERT_TRUE(WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, kWallpaper) > 0.3; }));
  for (uint32_t next : {0x207020u, 0x702070u}) {
    xtest::SetRootPixmap(next);
    EXPECT_TRUE(WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, next) > 0.3; }, 5000))
        << std::hex << next;
  }
}

TEST_F(QuorvelOnX11, ASolidColourFromXsetrootIsCaughtAtTheNextCoverageWalk) {
  // xsetroot -solid sets no property and sends no event: the driver samples the root with
  // the clock's coverage walks, at most every 10 s while they come every 3 s (a window below
  // overlaps the clock), at each minute's walk when idle.
  xtest::Run("xprop -root -remove _XROOTPMAP_ID");
  xtest::Run("xprop -root -remove ESETROOT_PMAP_ID");
  ASSERT_EQ(xtest::Run("xsetroot -solid '#305070'"), 0);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  ASSERT_TRUE(WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, kWallpaper) > 0.3; }));
  Settled(clock);
  ForeignWindow below("Below", "BelowClass", a.x - 100, a.y - 100, 110, 110, 0x0000C0, true);
  XLowerWindow(below.dpy, below.win);
  XSync(below.dpy, False);
  ASSERT_EQ(xtest::Run("xsetroot -solid '#208040'"), 0);
  EXPECT_TRUE(WaitUntil(
      [&] { return Share(a.x + 20, a.y, a.width - 20, a.height, 0x208040) > 0.3; }, 70000))
      << "the clock recaptured the new colour";
}

TEST_F(QuorvelOnX11, ASecondInstanceBringsTheFirstForwardAndExitsWithZero) {
  Quorvel first;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << first.Output();
  XWindowAttributes a = Geometry(clock);
  ForeignWindow over("Over", "OverClass", a.x - 50, a.y - 50, a.width + 50, a.height + 50,
                     0x00C000);
  xtest::Run("xdotool windowactivate --sync " + std::to_string(over.win));
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(over.Frame()) > IndexInRoot(clock); }));

  Quorvel second;
  ASSERT_TRUE(second.EndsWithin(5000)) << second.Output();
  ASSERT_TRUE(WIFEXITED(second.status));
  EXPECT_EQ(WEXITSTATUS(second.status), 0);
  EXPECT_TRUE(WaitUntil([&] { return IndexInRoot(clock) > IndexInRoot(over.Frame()); }))
      << "the first clock came forward";
  EXPECT_EQ(Clock(), clock) << "the first is still running";
}

TEST_F(QuorvelOnX11, FourClocksStartedTogetherLeaveOne) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Quorvel>> clocks;
    for (int i = 0; i < 4; ++i) clocks.push_back(std::make_unique<Quorvel>());
    ASSERT_NE(Clock(), 0u) << clocks[0]->Output();
    int ended = 0;
    WaitUntil(
        [&] {
          ended = 0;
          for (auto& q : clocks) {
            if (q->pid > 0) q->EndsWithin(1);
            ended += q->pid <= 0;
          }
          return ended >= 3;
        },
        10000);
    usleep(300000);  // a moment more, for one that would end late
    for (auto& q : clocks) {
      if (q->pid > 0) q->EndsWithin(300);
      if (q->pid <= 0) {
        EXPECT_TRUE(WIFEXITED(q->status) && WEXITSTATUS(q->status) == 0) << q->Output();
      }
    }
    int running = 0;
    for (auto& q : clocks) running += q->pid > 0;
    EXPECT_EQ(running, 1) << "round " << round;
  }
}

// The program's own beep (MessageBeep for a key it does not take) as the X bell, seen
// through XKB by a client of the test's.
struct BellWatch {
  Display* dpy = XOpenDisplay(nullptr);
  int event = 0;
  BellWatch() {
    int op = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbQueryExtension(dpy, &op, &event, &error, &major, &minor);
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(dpy, False);
  }
  ~BellWatch() { XCloseDisplay(dpy); }
  bool Rang(int limitMs) {
    return WaitUntil(
        [&] {
          while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == event && reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type == XkbBellNotify)
              return true;
          }
          return false;
        },
        limitMs);
  }
};

// A click activates the clock and opens the SetupDialog, which takes the focus. With the focus
// on the clock, its keys reach the routing table: S and A open their dialogs, whatever the case,
// and any other key beeps. (The window manager need not hand the focus back to a window it does
// not manage when a dialog closes, so the test gives it to the clock before each key.)
TEST_F(QuorvelOnX11, AClickActivatesTheClockAndItsKeysReachTheRoutingTable) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  BellWatch bell;
  const auto focusIn = [&](Window w, int limitMs = 3000) {
    return WaitUntil([&] {
      Window focus = 0, r = 0, parent = 0, *kids = nullptr;
      int revert = 0;
      unsigned n = 0;
      XGetInputFocus(dpy, &focus, &revert);
      // The dialog's frame, the dialog or one of its controls.
      for (Window up = focus; up && up != root; up = parent) {
        if (up == w) return true;
        if (!XQueryTree(dpy, up, &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
      }
      return false;
    }, limitMs);
  };
  xtest::Run("xdotool mousemove " + std::to_string(a.x + 5) + " " + std::to_string(a.y + 5) +
             " click 1");
  const Window setup = Dialog("Quorvel Setup");
  ASSERT_NE(setup, 0u) << q.Output();
  EXPECT_TRUE(focusIn(setup)) << "the SetupDialog has the focus";
  xtest::Run("xdotool key Escape");
  ASSERT_TRUE(DialogGone("Quorvel Setup"));
  // The window manager's own choice may come late: the focus is given to the clock until it
  // stays there for a moment.
  const auto focusClock = [&] {
    return WaitUntil([&] {
      xtest::Run("xdotool windowfocus --sync " + std::to_string(clock));
      usleep(100000);
      return focusIn(clock, 0);
    });
  };
  // 'x' is no command of the clock: it beeps.
  ASSERT_TRUE(focusClock());
  EXPECT_FALSE(bell.Rang(100));
  xtest::Run("xdotool key x");
  EXPECT_TRUE(bell.Rang(3000)) << "WM_CHAR reached the clock's routing table";
  const std::pair<const char*, const char*> keys[] = {{"s", "Quorvel Setup"},
                                                      {"S", "Quorvel Setup"},
                                                      {"a", "Quorvel Alarm Setup"},
                                                      {"A", "Quorvel Alarm Setup"}};
  for (auto [key, title] : keys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(focusClock());
    xtest::Run(std::string("xdotool key ") + key);
    EXPECT_NE(Dialog(title), 0u) << q.Output();
    xtest::Run("xdotool key Escape");
    EXPECT_TRUE(DialogGone(title));
  }
  EXPECT_FALSE(bell.Rang(100)) << "no key of the dialogs beeped";
}

// Without any TrueType font the program says so in a message box and ends; closing that box
// from its frame (WM_DELETE_WINDOW) answers it, and the program ends with 0 as after OK.
TEST_F(QuorvelOnX11, ItsMessageBoxClosesWhenTheWindowManagerAsksAndTheProgramEnds) {
  const quorvel::test::TempDir fonts("quorvel-x11-fonts");
  std::ofstream(fonts / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                                      << fonts.path() << "</cachedir></fontconfig>\n";
  const char* before = std::getenv("FONTCONFIG_FILE");
  const std::string saved = before ? before : "";
  setenv("FONTCONFIG_FILE", (fonts / "fonts.conf").c_str(), 1);
  Quorvel q;
  if (before)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");

  Window frame = 0, box = 0;
  ASSERT_TRUE(WaitUntil([&] { return (box = xtest::ManagedWindow(dpy, "Quorvel", &frame)) != 0; },
                        10000))
      << q.Output();
  EXPECT_EQ(Clock(0), 0u) << "no clock without a TrueType font";
  EXPECT_FALSE(q.EndsWithin(300)) << "the box waits for an answer";
  xtest::CloseFromFrame(dpy, box);
  ASSERT_TRUE(q.EndsWithin(5000)) << "closing the box answered it";
  ASSERT_TRUE(WIFEXITED(q.status));
  EXPECT_EQ(WEXITSTATUS(q.status), 0);
}

// An alarm written into the settings file for the coming seconds rings on the screen in the
// AlarmDialog; a click on Snooze closes it and writes the snooze into the file. With
// QUORVEL_ALARM_SCREENSHOT set, the screen with the ringing alarm is written there.
TEST_F(QuorvelOnX11, AnAlarmFromTheFileRingsOnTheScreenAndSnoozeWritesItsKey) {
  const long due = static_cast<long>(time(nullptr)) + 3;
  Quorvel q("[Alarm]\nOneShot0=" + std::to_string(due) + "\nReminder0=Feed the &cat\n");
  ASSERT_NE(Clock(), 0u) << q.Output();
  Window frame = 0;
  EXPECT_EQ(xtest::ManagedWindow(dpy, "Quorvel Alarm", &frame), 0u) << "not before its time";
  const Window box = Dialog("Quorvel Alarm", 15000);
  ASSERT_NE(box, 0u) << q.Output();
  EXPECT_GE(static_cast<long>(time(nullptr)), due) << "not before its second";
  // The dialog's face: lighter than the wallpaper over most of its area, once painted.
  const xtest::Area a = OnScreen(box);
  const int x = a.x, y = a.y;
  EXPECT_TRUE(WaitUntil([&] { return Share(a, kWallpaper) < 0.05; }))
      << Share(a, kWallpaper) << " of it is wallpaper";
  if (const char* shot = std::getenv("QUORVEL_ALARM_SCREENSHOT")) {
    xtest::Run("import -window root '" + std::string(shot) + "'");
  }
  // Snooze sits at 2,58 (76 x 14 dialog units) of the 272 x 82 units of the dialog.
  const int sx = x + (2 + 38) * a.width / 272, sy = y + (58 + 7) * a.height / 82;
  xtest::Run("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
  EXPECT_TRUE(WaitUntil([&] { return xtest::ManagedWindow(dpy, "Quorvel Alarm", &frame) == 0; },
                        5000))
      << "the snooze closed the dialog\n" << q.Output();
  std::string ini;
  EXPECT_TRUE(WaitUntil([&] {
    std::ifstream in(q.windir / "QUORVEL.INI");
    std::stringstream text;
    text << in.rdbuf();
    ini = text.str();
    return ini.find("Snooze0=") != std::string::npos;
  })) << ini;
  EXPECT_NE(ini.find("EventSnooze=5"), std::string::npos) << ini;
}

// Each button's press on the clock reaches the clock's window procedure, where the left one
// opens the SetupDialog and the others the AlarmSetupDialog; the program's message trace shows
// them, and the dialog's face is on the screen beside the clock. The dialogs are modal: each is
// closed before the next click, which would not reach the clock.
TEST_F(QuorvelOnX11, ClicksOfEachButtonReachTheClocksWindowProcedureAndOpenTheirDialogs) {
  setenv("QUORVEL_TRACE_MESSAGES", "1", 1);
  Quorvel q;
  unsetenv("QUORVEL_TRACE_MESSAGES");
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  const xtest::Area face = OnScreen(clock);
  const std::string at = std::to_string(face.x + 5) + " " + std::to_string(face.y + 5);
  struct Press {
    const char* button;
    const char* message;
    const char* dialog;
  };
  const Press presses[] = {{"1", "0x0201", "Quorvel Setup"},
                           {"3", "0x0204", "Quorvel Alarm Setup"},
                           {"2", "0x0207", "Quorvel Alarm Setup"}};
  for (const Press& p : presses) {
    SCOPED_TRACE(std::string("button ") + p.button);
    xtest::Run("xdotool mousemove " + at + " click " + std::string(p.button));
    const std::string line = "message " + std::string(p.message) + " to QuorvelClass \"Quorvel\"";
    EXPECT_TRUE(WaitUntil([&] { return q.Output().find(line) != std::string::npos; }))
        << line << "\n" << q.Output();
    const Window dialog = Dialog(p.dialog);
    ASSERT_NE(dialog, 0u) << q.Output();
    const xtest::Area box = OnScreen(dialog);
    EXPECT_FALSE(box.Overlaps(face));
    EXPECT_LT(Share(box, kWallpaper), 0.05) << "the dialog has painted its face";
    EXPECT_GT(Colours(face)[kText], 50) << "the clock still shows its text";
    xtest::Run("xdotool key Escape");
    EXPECT_TRUE(DialogGone(p.dialog)) << "Cancel closed it\n" << q.Output();
  }
  // The press's place in the window's own coordinates, (5, 5), with MK_LBUTTON; the point's
  // halves are 32 bits wide in a 64-bit lParam.
  EXPECT_NE(q.Output().find("0x0201 to QuorvelClass \"Quorvel\" wParam 0x1 lParam 0x500000005"),
            std::string::npos)
      << q.Output();
  EXPECT_NE(q.Output().find("quorvel: WM_LBUTTONDOWN (5, 5) MK_LBUTTON; message 0x0201"),
            std::string::npos)
      << q.Output();
}

// A right click opens the alarm setup; an alarm typed into its fields and confirmed with
// Enter is written to the file and rings in the AlarmDialog in its own minute. The minute is
// the first to begin at least 30 s ahead, which keeps the test inside its time limit. With
// QUORVEL_ALARM_SETUP_SCREENSHOT set, the screen with the filled-in dialog is written there.
TEST_F(QuorvelOnX11, AnAlarmTypedIntoTheAlarmSetupIsWrittenAndRingsInItsMinute) {
  Quorvel q("[Alarm]\nPerpetual1=" + std::to_string(1440 + 6 * 60 + 45) +
            "\nPerpetual2=" + std::to_string(2 * 1440 + 8 * 60) + "\nReminder2=Stand-up\n");
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  const XWindowAttributes a = Geometry(clock);
  xtest::Run("xdotool mousemove " + std::to_string(a.x + 5) + " " + std::to_string(a.y + 5) +
             " click 3");
  Window frame = 0, setup = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return (setup = xtest::ManagedWindow(dpy, "Quorvel Alarm Setup", &frame)) != 0; }))
      << q.Output();
  ASSERT_TRUE(WaitUntil([&] { return Geometry(setup).map_state == IsViewable; }));
  usleep(300000);  // the dialog has painted and its hour field has the focus

  const time_t due = (time(nullptr) + 30 + 59) / 60 * 60;
  tm local{};
  localtime_r(&due, &local);
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  xtest::Run("xdotool type --delay 50 " + std::to_string(hour12));
  xtest::Run("xdotool key Tab");
  char minute[8];
  std::snprintf(minute, sizeof minute, "%02d", local.tm_min);
  xtest::Run("xdotool type --delay 50 " + std::string(minute));
  xtest::Run("xdotool key Tab");
  usleep(300000);
  if (const char* shot = std::getenv("QUORVEL_ALARM_SETUP_SCREENSHOT")) {
    xtest::Run("import -window root '" + std::string(shot) + "'");
  }
  xtest::Run("xdotool key Return");
  EXPECT_TRUE(WaitUntil(
      [&] { return xtest::ManagedWindow(dpy, "Quorvel Alarm Setup", &frame) == 0; }, 5000))
      << "OK closed it\n" << q.Output();
  std::string ini;
  EXPECT_TRUE(WaitUntil([&] {
    std::ifstream in(q.windir / "QUORVEL.INI");
    std::stringstream text;
    text << in.rdbuf();
    ini = text.str();
    return ini.find("OneShot0=" + std::to_string(due)) != std::string::npos;
  })) << ini;
  EXPECT_NE(ini.find("Perpetual2="), std::string::npos) << "the other alarms stay\n" << ini;

  Window box = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return (box = xtest::ManagedWindow(dpy, "Quorvel Alarm", &frame)) != 0; }, 100000))
      << q.Output();
  const long rang = static_cast<long>(time(nullptr));
  EXPECT_GE(rang, static_cast<long>(due)) << "not before its minute";
  EXPECT_LT(rang, static_cast<long>(due) + 60) << "in its minute";
}

TEST_F(QuorvelOnX11, TermAndIntEndTheProgramInOrderWithZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    Quorvel q;
    ASSERT_NE(Clock(), 0u) << q.Output();
    ASSERT_TRUE(q.Signal(sig));
    ASSERT_TRUE(q.EndsWithin(5000)) << sig;
    ASSERT_TRUE(WIFEXITED(q.status)) << "ended by its own hand, not by the signal";
    EXPECT_EQ(WEXITSTATUS(q.status), 0);
    EXPECT_TRUE(WaitUntil([&] { return Clock(0) == 0; }, 2000)) << "its window is gone";
  }
}

// A terminal that closes sends SIGHUP; a broken pipe is no reason to end.
TEST_F(QuorvelOnX11, HupEndsTheProgramInOrderWithZeroAndAPipeDoesNot) {
  Quorvel q;
  ASSERT_NE(Clock(), 0u) << q.Output();
  ASSERT_TRUE(q.Signal(SIGPIPE));
  ASSERT_FALSE(q.EndsWithin(300)) << "SIGPIPE is ignored";
  ASSERT_TRUE(q.Signal(SIGHUP));
  ASSERT_TRUE(q.EndsWithin(5000));
  ASSERT_TRUE(WIFEXITED(q.status)) << "ended by its own hand, not by the signal";
  EXPECT_EQ(WEXITSTATUS(q.status), 0);
  EXPECT_TRUE(WaitUntil([&] { return Clock(0) == 0; }, 2000)) << "its window is gone";
}

TEST_F(QuorvelOnX11, NoDisplaySaysSoAndHowToRunHeadless) {
  pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(QUORVEL_BINARY, QUORVEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<int> st = Quorvel::Reap(child, 5000);
  ASSERT_TRUE(st);
  ASSERT_TRUE(WIFEXITED(*st));
  EXPECT_NE(WEXITSTATUS(*st), 0);

  // And the line itself.
  const quorvel::test::TempDir out("quorvel-x11-test");
  std::string cmd =
      "env -u DISPLAY timeout 5 '" + std::string(QUORVEL_BINARY) + "' >'" + out / "o.txt" + "' 2>&1";
  std::system(cmd.c_str());
  std::ifstream in(out / "o.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("--headless"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The clock on a desktop of the test's own (Xvfb with openbox), for what changes the whole
// screen: compositors, desktop windows, resources, the background's colour.
class QuorvelOnItsOwnDesktop : public QuorvelOnX11 {
 protected:
  explicit QuorvelOnItsOwnDesktop(const char* screen = "1280x800x24") : desktop(screen) {}
  void SetUp() override {
    ASSERT_TRUE(desktop.Ready()) << "Xvfb with openbox did not start";
    QuorvelOnX11::SetUp();
  }
  // Waits until the clock's whole area shows `rgb` in most of its pixels.
  ::testing::AssertionResult ClockShows(const XWindowAttributes& a, uint32_t rgb, double share,
                                        int limitMs) {
    if (WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, rgb) > share; }, limitMs))
      return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the clock's area shows";
    for (auto [colour, count] : Colours(a.x, a.y, a.width, a.height))
      if (count > a.width * a.height / 20) failure << " " << std::hex << colour << std::dec << ": " << count;
    return failure;
  }
  xtest::PrivateDesktop desktop;
};

TEST_F(QuorvelOnItsOwnDesktop, AWindowMappedOverTheClockAfterAWallpaperChangeCoversIt) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  ASSERT_TRUE(ClockShows(a, kWallpaper, 0.3, 5000));
  // A recapture with no window near the clock: the window manager's check window (1x1, off
  // the screen, on top) is no window to stand below.
  const uint32_t kSecond = 0x506030;
  xtest::SetRootPixmap(kSecond);
  ASSERT_TRUE(ClockShows(a, kSecond, 0.3, 5000));
  Settled(clock);
  ForeignWindow over("Over", "OverClass", a.x - 40, a.y - 40, a.width + 40, a.height + 40,
                     0x00C000);
  EXPECT_TRUE(ClockShows(a, 0x00C000, 0.99, 3000)) << "the new window lies over the clock";
  usleep(1000 * 1000);
  EXPECT_GT(Share(a.x, a.y, a.width, a.height, 0x00C000), 0.99) << "and stays there";
}

TEST_F(QuorvelOnItsOwnDesktop, AWindowActivatedAfterASecondInstanceRaisedTheClockCoversIt) {
  ForeignWindow other("Other", "OtherClass", 20, 20, 200, 100, 0x0000C0);
  // Mapped last: the window manager's topmost window.
  ForeignWindow over("Over", "OverClass", width - 500, height - 300, 500, 300, 0x00C000);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  Settled(clock);
  // The focus elsewhere without a raise: `over` stays the manager's topmost, not active.
  ASSERT_EQ(xtest::Run("xdotool windowfocus --sync " + std::to_string(other.win)), 0);
  {
    Quorvel second;  // brings the first clock forward, above every window
    ASSERT_TRUE(second.EndsWithin(10000));
  }
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(clock) > IndexInRoot(over.Frame()); }))
      << "the clock came forward";
  ASSERT_TRUE(WaitUntil([&] { return Share(a.x, a.y, a.width, a.height, 0x00C000) < 0.5; }));
  // A window manager does not raise what it takes for its topmost already.
  xtest::Run("xdotool windowactivate --sync " + std::to_string(over.win));
  EXPECT_TRUE(WaitUntil([&] { return IndexInRoot(over.Frame()) > IndexInRoot(clock); }))
      << "the activated window is above the clock";
  EXPECT_TRUE(ClockShows(a, 0x00C000, 0.99, 3000));
}

// A file manager's desktop window over the whole screen, mapped before the clock starts or
// after it: the clock stands on it.
class OverADesktopWindow : public QuorvelOnItsOwnDesktop,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(OverADesktopWindow, TheClockIsVisibleOnItsPicture) {
  const bool before = GetParam();
  constexpr uint32_t kDesktopPicture = 0x406080;
  std::optional<ForeignWindow> icons;
  auto mapDesktop = [&] {
    icons.emplace("Desktop", "DesktopClass", 0, 0, width, height, kDesktopPicture, false,
                  "_NET_WM_WINDOW_TYPE_DESKTOP");
  };
  if (before) mapDesktop();
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  if (!before) {
    Settled(clock);
    mapDesktop();
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto c = Colours(a.x, a.y, a.width, a.height);
        return c[0xFF0000] > 50 && c[kDesktopPicture] > a.width * a.height / 3;
      },
      8000))
      << "the clock's text over the desktop window's picture";
  EXPECT_GT(IndexInRoot(clock), IndexInRoot(icons->Frame())) << q.Output();
}

INSTANTIATE_TEST_SUITE_P(MappedBeforeOrAfter, OverADesktopWindow, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Before" : "After"; });

TEST_F(QuorvelOnItsOwnDesktop, ASolidColourIsSeenWithinAMinuteWithNoWindowNearTheClock) {
  xtest::Run("xprop -root -remove _XROOTPMAP_ID");
  xtest::Run("xprop -root -remove ESETROOT_PMAP_ID");
  ASSERT_EQ(xtest::Run("xsetroot -solid '#305070'"), 0);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  ASSERT_TRUE(ClockShows(a, kWallpaper, 0.3, 5000));
  Settled(clock);
  ASSERT_EQ(xtest::Run("xsetroot -solid '#208040'"), 0);
  EXPECT_TRUE(ClockShows(a, 0x208040, 0.3, 62000)) << "seen at the next minute's walk";
}

TEST_F(QuorvelOnItsOwnDesktop, ANewXftDpiLaysTheClockOutAgainWithinASecond) {
  ASSERT_EQ(xtest::Run("sh -c 'echo Xft.dpi: 96 | xrdb -merge'"), 0);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  XWindowAttributes before = Geometry(clock);
  ASSERT_EQ(xtest::Run("sh -c 'echo Xft.dpi: 192 | xrdb -merge'"), 0);
  XWindowAttributes after{};
  EXPECT_TRUE(WaitUntil(
      [&] {
        after = Geometry(clock);
        return after.map_state == IsViewable && after.height > before.height * 3 / 2;
      },
      1000))
      << "twice the resolution, larger letters: " << before.height << " -> " << after.height;
  EXPECT_EQ(after.x + after.width, width) << "placed again at the bottom right";
  EXPECT_EQ(after.y + after.height, height);
}

// A screen of 2560x800 whose RandR layout the test changes: monitors of the user's own, a
// smaller mode.
class QuorvelOnAWideScreen : public QuorvelOnItsOwnDesktop {
 protected:
  QuorvelOnAWideScreen() : QuorvelOnItsOwnDesktop("2560x800x24") {}
  // Waits until the clock is shown with its bottom right corner at (right, bottom) of the
  // root and its text in red shows there.
  ::testing::AssertionResult SitsAt(Window clock, int right, int bottom, int limitMs) {
    XWindowAttributes a{};
    if (WaitUntil(
            [&] {
              a = Geometry(clock);
              return a.map_state == IsViewable && a.x + a.width == right &&
                     a.y + a.height == bottom &&
                     Colours(a.x, a.y, a.width, a.height)[0xFF0000] > 50;
            },
            limitMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the clock is at " << a.width << "x" << a.height << "+" << a.x << "+" << a.y
           << (a.map_state == IsViewable ? "" : " (hidden)") << ", its bottom right at "
           << a.x + a.width << "," << a.y + a.height << ", not " << right << "," << bottom;
  }
};

// The left half is the primary monitor, the right half another: set before the clock starts,
// or while it runs (then followed within a second).
class OnTwoMonitors : public QuorvelOnAWideScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(OnTwoMonitors, TheClockSitsAtThePrimaryMonitorsBottomRight) {
  const bool before = GetParam();
  auto setMonitors = [] {
    return xtest::SetMonitor({.name = "RIGHT", .x = 1280, .width = 1280, .height = 800}) &&
           xtest::SetMonitor(
               {.name = "LEFT", .x = 0, .width = 1280, .height = 800, .primary = true});
  };
  if (before) {
    ASSERT_TRUE(setMonitors());
  }
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes wide{};
  if (!before) {
    ASSERT_TRUE(SitsAt(clock, width, height, 5000)) << "one monitor: the whole screen's corner";
    Settled(clock);
    wide = Geometry(clock);
    ASSERT_TRUE(setMonitors());
  }
  EXPECT_TRUE(SitsAt(clock, 1280, 800, before ? 5000 : 1000)) << q.Output();
  if (!before) {
    EXPECT_LT(Geometry(clock).height, wide.height)
        << "the shadow's offset follows the monitor's width, half the screen's";
  }
}

INSTANTIATE_TEST_SUITE_P(SetBeforeOrAfterTheStart, OnTwoMonitors, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Before" : "After"; });

TEST_F(QuorvelOnAWideScreen, AfterTheScreenShrinksTheClockIsInsideItAtItsPlaceWithinASecond) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  ASSERT_TRUE(SitsAt(clock, 2560, 800, 5000));
  Settled(clock);
  ASSERT_TRUE(xtest::SetMode(1600, 600));
  EXPECT_TRUE(SitsAt(clock, 1600, 600, 1000)) << q.Output();
}

// Under a compositing manager the root is painted late: a capture must wait for its repaint.
class UnderACompositor : public QuorvelOnItsOwnDesktop,
                         public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UnderACompositor, ANewWallpaperShowsBehindTheClockAndNothingOldStays) {
  ASSERT_GT(desktop.Spawn(GetParam()), 0);
  Atom cm = XInternAtom(dpy, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy))).c_str(), False);
  ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(dpy, cm) != None; }, 5000))
      << "the compositor runs";
  ForeignWindow over("Over", "OverClass", width - 400, height - 200, 400, 200, 0x00C000);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  EXPECT_EQ(a.depth, 32) << "an ARGB window, which the compositor blends over the desktop";
  Settled(clock);
  // The window lying over the clock at the start goes: wallpaper behind it, no green left.
  XUnmapWindow(over.dpy, over.win);
  XFlush(over.dpy);
  EXPECT_TRUE(ClockShows(a, kWallpaper, 0.3, 5000));
  usleep(1500 * 1000);
  EXPECT_EQ(Colours(a.x, a.y, a.width, a.height)[0x00C000], 0) << "nothing of the window stays";
  for (uint32_t next : {0x207020u, 0x702070u}) {
    xtest::SetRootPixmap(next);
    EXPECT_TRUE(ClockShows(a, next, 0.3, 5000))
        << std::hex << next << "; beside the clock: " << RootPixel(dpy, a.x - 5, a.y + 5);
    usleep(1500 * 1000);
    auto c = Colours(a.x, a.y, a.width, a.height);
    EXPECT_EQ(c[kWallpaper], 0) << "nothing of the first picture stays";
    for (auto [rgb, count] : c)
      EXPECT_TRUE(rgb == next || rgb == 0xFF0000 || count < a.width * a.height / 10)
          << std::hex << rgb << " covers " << std::dec << count << " pixels: a stale picture";
  }
}

// What the clock's area shows once `done` holds for it (bounded), for the failure message.
std::string Spread(const std::map<uint32_t, int>& colours) {
  std::ostringstream out;
  for (auto [rgb, count] : colours) out << std::hex << " " << rgb << std::dec << ": " << count;
  return out.str();
}

// The clock's area holds the wallpaper and the opaque text (red, no shadow) and nothing else.
::testing::AssertionResult TextOverWallpaper(const std::map<uint32_t, int>& c, uint32_t wallpaper,
                                             int pixels) {
  auto find = [&](uint32_t rgb) {
    auto it = c.find(rgb);
    return it == c.end() ? 0 : it->second;
  };
  if (find(0xFF0000) > 50 && find(wallpaper) > pixels / 3 &&
      find(0xFF0000) + find(wallpaper) == pixels)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the clock's area shows" << Spread(c);
}

TEST_P(UnderACompositor, TheDesktopShowsThroughTheClockLiveAndItIsNeverHidden) {
  ASSERT_GT(desktop.Spawn(GetParam()), 0);
  Atom cm = XInternAtom(dpy, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy))).c_str(), False);
  ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(dpy, cm) != None; }, 5000));
  ForeignWindow over("Over", "OverClass", width - 400, height - 200, 400, 200, 0x00C000);
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  XWindowAttributes a = Geometry(clock);
  EXPECT_EQ(a.depth, 32) << q.Output();
  Settled(clock);
  XSelectInput(dpy, clock, StructureNotifyMask);
  XSync(dpy, False);
  const int pixels = a.width * a.height;
  auto shows = [&](uint32_t wallpaper) {
    std::map<uint32_t, int> c;
    WaitUntil([&] { return TextOverWallpaper(c = Colours(a.x, a.y, a.width, a.height), wallpaper, pixels); },
              5000);
    return TextOverWallpaper(c, wallpaper, pixels);
  };
  // Moved away, the window that lay over the clock at the start leaves the wallpaper.
  XMoveWindow(over.dpy, over.win, 0, 0);
  XFlush(over.dpy);
  EXPECT_TRUE(shows(kWallpaper));
  for (uint32_t next : {0x207020u, 0x702070u}) {
    xtest::SetRootPixmap(next);
    EXPECT_TRUE(shows(next)) << std::hex << next;
  }
  XEvent ev;
  int unmaps = 0;
  while (XCheckTypedWindowEvent(dpy, clock, UnmapNotify, &ev)) ++unmaps;
  EXPECT_EQ(unmaps, 0) << "the clock never leaves the screen to read what lies under it";
}

TEST_P(UnderACompositor, ACompositorThatStartsOrStopsUnderTheRunningClockChangesItsRoute) {
  Quorvel q;
  Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  XWindowAttributes a = Geometry(clock);
  const int pixels = a.width * a.height;
  EXPECT_EQ(a.depth, DefaultDepth(dpy, DefaultScreen(dpy))) << "no compositor: as any window";
  auto route = [&](int depth) {
    std::map<uint32_t, int> c;
    bool done = WaitUntil(
        [&] {
          Window now = Clock(100);
          return now && Geometry(now).depth == depth &&
                 TextOverWallpaper(c = Colours(a.x, a.y, a.width, a.height), kWallpaper, pixels);
        },
        5000);
    return done ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "depth " << depth << ";" << Spread(c);
  };
  const pid_t compositor = desktop.Spawn(GetParam());
  ASSERT_GT(compositor, 0);
  EXPECT_TRUE(route(32)) << "the compositor came: a see-through window";
  desktop.Stop(compositor);
  EXPECT_TRUE(route(DefaultDepth(dpy, DefaultScreen(dpy)))) << "it went: the capture again";
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, UnderACompositor,
    ::testing::Values(std::vector<std::string>{"picom", "--config", "/dev/null", "--backend",
                                               "xrender"},
                      std::vector<std::string>{"xcompmgr", "-f"}),
    [](const auto& info) { return info.param[0]; });

TEST(QuorvelServerGone, TheProgramEndsWithoutACrashWhenTheServerGoesAway) {
  // A server of the test's own, stopped under the running clock.
  pid_t server = -1;
  std::string display = xtest::StartXvfb("800x600x24", server);
  ASSERT_FALSE(display.empty());
  Display* d = nullptr;
  WaitUntil([&] { return (d = XOpenDisplay(display.c_str())) != nullptr; });
  ASSERT_NE(d, nullptr) << display;
  Quorvel q("", display.c_str());
  bool mapped = WaitUntil([&] {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &r, &parent, &kids, &n);
    bool any = false;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      XGetWindowAttributes(d, kids[i], &a);
      any |= a.map_state == IsViewable && a.override_redirect;
    }
    if (kids) XFree(kids);
    return any;
  });
  XCloseDisplay(d);
  ASSERT_TRUE(mapped) << q.Output();
  kill(server, SIGTERM);
  ASSERT_TRUE(Quorvel::Reap(server, 5000));
  ASSERT_TRUE(q.EndsWithin(5000)) << q.Output();
  ASSERT_TRUE(WIFEXITED(q.status)) << "no crash: " << q.Output();
  EXPECT_EQ(WEXITSTATUS(q.status), 0) << "the orderly end: " << q.Output();
  EXPECT_NE(q.Output().find("went away"), std::string::npos) << q.Output();
}

}  // namespace
