// The fault sweep: the program is started once for every memory allocation and drawing-object
// creation it makes during start-up and its first hour, each time with that one failing. Every
// run must end the same way: the one low-resource message, then exit 0 (and, in the sanitizer
// build, nothing leaked). Each run is a process of its own, as a session must be.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/app_state.h"
#include "app/clock_window.h"
#include "common/low_resources.h"
#include "platform/windows.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

// What one run saw, as its child process reports it.
struct Outcome {
  unsigned created = 0;  // allocations and drawing objects counted over the run
  int boxes = 0;         // low-resource messages shown
  int finished = 0;      // WinMain returned after the message's OK
  int exitCode = -1;
};

// The program's message boxes: top-level windows of ours that are not the clock.
int LowResourceBoxes(Session& s) {
  int boxes = 0;
  for (HWND w : s.OurTopLevels()) {
    char cls[32] = {};
    std::string text;
    s.OnProgram([&] {
      GetClassName(w, cls, sizeof cls);
      if (HWND child = GetWindow(w, GW_CHILD)) {
        for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
          char t[128] = {};
          GetWindowText(child, t, sizeof t);
          if (std::string(t) == kLowResourcesText) text = t;
        }
      }
    });
    if (std::string(cls) != kClockClassName && !text.empty()) ++boxes;
  }
  return boxes;
}

// Starts the program with the nth creation failing (0: none), runs it for an hour, answers
// the message if there is one; in a child process, whose exit status says whether it leaked.
Outcome RunWithFault(unsigned n, bool& exitedCleanly) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::fflush(stdout);  // or the child writes it again
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Outcome o;
    {
      SessionOptions options;
      options.prepare = [n](platform::HeadlessDriver&) { platform::FailNthResourceCreation(n); };
      Session s(WinMain, options);
      if (!s.Finished()) s.AdvanceBy(3600s);
      o.created = platform::ResourceCreationCount();
      o.boxes = s.Finished() ? 0 : LowResourceBoxes(s);
      if (o.boxes) s.PressKey(VK_RETURN);
      o.finished = s.Finished();
      o.exitCode = o.finished ? s.ExitCode() : -1;
    }
    ssize_t w = write(fds[1], &o, sizeof o);
    (void)w;
    std::exit(0);  // exit, not _exit: the leak check runs at exit
  }
  close(fds[1]);
  Outcome o;
  ssize_t r = read(fds[0], &o, sizeof o);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  exitedCleanly = r == sizeof o && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return o;
}

TEST(FaultSweep, EveryFailedCreationOfStartUpAndTheFirstHourEndsWithTheOneMessage) {
  bool clean = false;
  const Outcome healthy = RunWithFault(0, clean);
  ASSERT_TRUE(clean);
  ASSERT_EQ(healthy.boxes, 0);
  ASSERT_FALSE(healthy.finished) << "without a fault the clock runs on";
  ASSERT_GT(healthy.created, 10u);
  std::printf("fault sweep: %u creations in start-up and the first hour\n", healthy.created);
  for (unsigned n = 1; n <= healthy.created; ++n) {
    const Outcome o = RunWithFault(n, clean);
    EXPECT_TRUE(clean) << "creation " << n << ": the run crashed or leaked";
    EXPECT_EQ(o.boxes, 1) << "creation " << n;
    EXPECT_TRUE(o.finished) << "creation " << n;
    EXPECT_EQ(o.exitCode, 0) << "creation " << n;
  }
}

}  // namespace
