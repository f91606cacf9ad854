// The platform's names come from the identity the program hands over, and from nowhere else.
#include "platform/program_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "drivers/driver.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"

namespace {

// These names differ from the QUORVEL_ ones below, so a value taken from anywhere else fails the
// comparisons. The identity is passed by address, and namespace scope keeps that address valid
// across tests.
const platform::ProgramIdentity kOther = {
    .name = "otherclock",
    .title = "Otherclock",
    .windowsDirVariable = "OTHERCLOCK_WINDIR",
    .traceMessagesVariable = "OTHERCLOCK_TRACE",
    .lastActivePopupAtom = "_OTHERCLOCK_LAST_ACTIVE_POPUP",
};

// Every variable these tests touch, so each test starts and ends without them.
const char* const kVariables[] = {"OTHERCLOCK_WINDIR", "OTHERCLOCK_TRACE", "QUORVEL_WINDIR",
                                  "QUORVEL_TRACE_MESSAGES", "XDG_CONFIG_HOME"};

struct ProgramIdentityTest : ::testing::Test {
  void SetUp() override {
    // Read before the swap so TearDown can put it back. An identity must already be set here, as
    // the last test shows by expecting the call to die without one.
    saved = &platform::CurrentProgramIdentity();
    for (const char* v : kVariables) unsetenv(v);
    platform::SetProgramIdentity(&kOther);
  }
  void TearDown() override {
    platform::SetProgramIdentity(saved);
    // Drops the driver a test installed, so the next test starts without one.
    platform::SetCurrentDriver(nullptr);
    for (const char* v : kVariables) unsetenv(v);
  }
  static std::string WindowsDirectory() {
    // Zero-filled, so a call that writes nothing gives an empty string rather than stray bytes.
    char buffer[256] = {};
    GetWindowsDirectory(buffer, sizeof buffer);
    return buffer;
  }
  const platform::ProgramIdentity* saved = nullptr;
};

// Each unsetenv exposes the next source in the order: the program's variable, XDG_CONFIG_HOME plus
// the name, then HOME/.config plus the name. QUORVEL_WINDIR stays set throughout to show that it
// is ignored.
TEST_F(ProgramIdentityTest, TheWindowsDirectoryFollowsTheProgramsVariableAndName) {
  setenv("QUORVEL_WINDIR", "/not/this/one", 1);
  setenv("OTHERCLOCK_WINDIR", "/srv/other", 1);
  EXPECT_EQ(WindowsDirectory(), "/srv/other");
  unsetenv("OTHERCLOCK_WINDIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(WindowsDirectory(), "/cfg/otherclock");
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedHome = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(WindowsDirectory(), "/home/someone/.config/otherclock");
  if (home) setenv("HOME", savedHome.c_str(), 1);
}

LRESULT Quiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// The trace switch is read once per process; ctest runs each test in a process of its own.
TEST_F(ProgramIdentityTest, TheProgramsTraceVariableWritesMessagesUnderItsName) {
  // The two variables disagree, so trace output can only come from reading the program's own.
  setenv("QUORVEL_TRACE_MESSAGES", "0", 1);
  setenv("OTHERCLOCK_TRACE", "1", 1);
  platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>());
  WNDCLASS wc{};
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = "TracedClass";
  ASSERT_TRUE(RegisterClass(&wc));
  const HWND window = CreateWindow("TracedClass", "Traced", WS_POPUP, 0, 0, 10, 10, HWND(),
                                   HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(window);
  // Waits in the queue until the loop below, so its dispatch falls inside the capture.
  PostMessage(window, WM_USER, 7, 0);
  ::testing::internal::CaptureStderr();
  MSG msg;
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  DestroyWindow(window);
  // A search from the end limited to position 0 matches only a prefix.
  EXPECT_EQ(trace.rfind("otherclock: ", 0), 0u) << trace;
  EXPECT_NE(trace.find("message 0x0400 to TracedClass \"Traced\" wParam 0x7"), std::string::npos)
      << trace;
}

TEST_F(ProgramIdentityTest, WithoutADriverItSaysSoUnderTheProgramsName) {
  platform::SetCurrentDriver(nullptr);
  // The death test runs in a child process, so the parent carries on.
  EXPECT_DEATH(platform::CurrentDriver(), "^otherclock: no display driver was set");
}

TEST_F(ProgramIdentityTest, UsedBeforeTheProgramNamedItselfItStopsAndSaysWhy) {
  EXPECT_DEATH(
      {
        platform::SetProgramIdentity(nullptr);
        platform::CurrentProgramIdentity();
      },
      "before the program set its identity");
}

}  // namespace
