// The headless session harness.
#include "support/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "resources/resources.h"
#include "support/temp_dir.h"

namespace quorvel::test {

// Runs a WinMain on a thread of its own over the headless driver, while the test thread injects
// input, moves the clock and reads the result. The two take turns: input and time calls return
// once the program has parked in its wait for messages or has finished, and window queries run as
// tasks inside that wait. The files, environment and driver must be in place before the thread
// starts, and the thread must end before the directory goes. A program that doesn't park in time
// ends the whole test process.
const HINSTANCE kSessionInstance{0x0400u};

namespace {
// Counts sessions made, not sessions alive, so destroying the first doesn't make room for a
// second.
std::atomic<int> gSessionsMade{0};
// The Windows directory of the session under way; an abandoned test removes it too.
TempDir* gWindir = nullptr;

[[noreturn]] void Abandon(const std::string& message) {
  ADD_FAILURE() << message;
  std::fprintf(stderr, "quorvel session: %s\n", message.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors, so the directory is removed by hand here and the streams are
  // flushed above.
  if (gWindir && !std::getenv("QUORVEL_KEEP_SESSION")) gWindir->Remove();
  // The program thread cannot be stopped safely: end the test process.
  std::_Exit(1);
}
}  // namespace

// Shared by both threads. The program thread writes only the two atomics and, through WinMain's
// pointer, perhaps the command line.
struct Session::State {
  SessionOptions options;
  // Not owned: SetCurrentDriver takes the driver over.
  platform::HeadlessDriver* driver = nullptr;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::atomic<int> exitCode{0};
  std::unique_ptr<TempDir> windir;
  // WinMain gets a pointer into this string, so it must live as long as the thread.
  std::string commandLine;
};

Session::Session(WinMainFunction winMain, SessionOptions options)
    : state_(std::make_unique<State>()) {
  if (gSessionsMade++ > 0)
    Abandon(
        "a second Session in one process: module-level state cannot be reset, so every test "
        "with a Session runs in a process of its own (ctest does that; by hand use "
        "--gtest_filter)");
  State& st = *state_;
  st.options = std::move(options);
  resources::InstallProgram();

  st.windir = std::make_unique<TempDir>("quorvel-session");
  if (std::getenv("QUORVEL_KEEP_SESSION")) st.windir->Keep();
  gWindir = st.windir.get();
  // Written in binary, so the contents arrive byte for byte, and before the program can look for
  // them.
  for (const auto& [name, content] : st.options.windowsFiles) {
    std::ofstream out(*st.windir / name, std::ios::binary);
    out << content;
  }
  // The environment is set while the program thread doesn't exist yet, as setenv must not run
  // beside a thread that reads it. tzset makes the C library take up the new TZ.
  setenv("QUORVEL_WINDIR", st.windir->path().c_str(), 1);
  setenv("TZ", st.options.tz.c_str(), 1);
  tzset();

  platform::HeadlessOptions ho;
  ho.screen = st.options.screen;
  ho.startMs = st.options.startMs;
  ho.startTick = st.options.startTick;
  auto driver = std::make_unique<platform::HeadlessDriver>(ho);
  // Taken before the move below empties the unique_ptr.
  st.driver = driver.get();
  platform::SetCurrentDriver(std::move(driver));
  // The driver is already current here, but no program code has run.
  if (st.options.prepare) st.options.prepare(*st.driver);

  st.commandLine = st.options.commandLine;
  st.thread = std::thread([this, winMain] {
    State& s = *state_;
    int rc = winMain(kSessionInstance, HINSTANCE(), s.commandLine.data(), s.options.showCommand);
    // Stored before `finished`, so whoever sees `finished` set also reads the final exit code.
    // NotifyAll comes last, to wake a waiter whose condition is that flag.
    s.exitCode = rc;
    s.finished = true;
    s.driver->NotifyAll();
  });
  WaitForPark("starting");
}

Session::~Session() {
  State& st = *state_;
  // Ask the program to end the way a desktop session does, then insist.
  for (int round = 0; round < 3 && !st.finished; ++round) {
    // The first round only injects an event, which the program may answer in its own way. The
    // later rounds post the quit message, which belongs to the calling thread and so must be
    // posted from inside the program's wait.
    if (round == 0) {
      st.driver->InjectEvent(platform::Event{.kind = platform::EventKind::Quit});
    } else {
      st.driver->RunInWait([] { PostQuitMessage(0); });
    }
    st.driver->WaitUntilParked(st.options.parkTimeout, [&] { return st.finished.load(); });
    // A parked program that got the request may still be unwinding: let it settle once more.
    if (!st.finished)
      st.driver->WaitUntilParked(st.options.parkTimeout, [&] { return st.finished.load(); });
  }
  if (!st.finished) Abandon("the program did not end when the session closed");
  // The program may use its files until the thread has ended, so the join comes before the
  // directory is removed. gWindir is cleared first, so that it never points to a destroyed object.
  st.thread.join();
  gWindir = nullptr;
  st.windir.reset();
}

void Session::WaitForPark(const char* what) {
  State& st = *state_;
  // A finished program never parks again, so finishing counts as parking; otherwise this would run
  // into the timeout.
  if (!st.driver->WaitUntilParked(st.options.parkTimeout, [&] { return st.finished.load(); }))
    Abandon(std::string("the program did not park within ") +
            std::to_string(st.options.parkTimeout.count()) + " ms (real time) while " + what +
            ": it loops without waiting for messages, or waits for something else");
}

bool Session::Finished() const {
  return state_->finished;
}
int Session::ExitCode() const {
  // Stays 0 until the program has finished.
  return state_->exitCode;
}
void Session::Settle() {
  WaitForPark("settling");
}

void Session::RunOnProgramThread(const std::function<void()>& fn) {
  if (state_->finished) {
    fn();  // no program thread any more: nothing runs concurrently
    return;
  }
  state_->driver->RunInWait(fn);
  // Messages that the task posted are handled before the caller goes on.
  WaitForPark("running a task on the program thread");
}

void Session::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Posted from the test thread and returns no result; Send runs on the program thread and hands
  // back the answer.
  PostMessage(hwnd, message, wParam, lParam);
  WaitForPark("handling a posted message");
}

LRESULT Session::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return OnProgram([&] { return SendMessage(hwnd, message, wParam, lParam); });
}

// ---- Time ----

int64_t Session::NowMs() const {
  return state_->driver->NowMs();
}
uint32_t Session::Tick() const {
  return state_->driver->TickCount();
}

std::optional<uint32_t> Session::NextDeadline() const {
  return state_->driver->ParkDeadline();
}

void Session::AdvanceBy(std::chrono::milliseconds d) {
  State& st = *state_;
  int64_t remaining = d.count();
  while (remaining > 0) {
    // Its deadline is known only while it is parked; a timer that came due is handled here.
    WaitForPark("handling a timer");
    if (st.finished) {
      // No program is left to handle timers, so the rest goes in one step.
      st.driver->Advance(static_cast<uint32_t>(remaining));
      break;
    }
    bool parked = false;
    // The step may be shorter than asked, so the loop runs until nothing remains. The cap fits the
    // 64-bit rest into the 32-bit argument: 30 days, 2592000000 ms, take at least two rounds.
    uint32_t step = st.driver->AdvanceParked(
        static_cast<uint32_t>(std::min<int64_t>(remaining, INT32_MAX)), parked);
    remaining -= step;  // not parked: another thread woke it; wait and look again
  }
  // The last step may have made a timer due. With a zero or negative duration this wait is all
  // that happens.
  WaitForPark("handling a timer");
}

void Session::AdvanceTo(int64_t wallMs) {
  int64_t d = wallMs - NowMs();
  // A time already reached does nothing; the clock is not turned back here.
  if (d > 0) AdvanceBy(std::chrono::milliseconds(d));
}

void Session::SetWallClock(int64_t wallMs) {
  state_->driver->SetWallClock(wallMs);
  WaitForPark("handling a change of the wall clock");
}

// ---- Input ----

void Session::MouseDown(int x, int y, int button) {
  state_->driver->InjectMouse(platform::EventKind::MouseDown, x, y, button);
  WaitForPark("handling a mouse press");
}

void Session::MouseUp(int x, int y, int button) {
  state_->driver->InjectMouse(platform::EventKind::MouseUp, x, y, button);
  WaitForPark("handling a mouse release");
}

void Session::MouseMove(int x, int y) {
  state_->driver->InjectMouse(platform::EventKind::MouseMove, x, y, 0);
  WaitForPark("handling a mouse move");
}

void Session::Click(int x, int y, int button) {
  // The program handles the press before the release is injected, so a modal loop started by the
  // press can get the release.
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}

void Session::KeyDown(int vk) {
  state_->driver->InjectKey(platform::EventKind::KeyDown, vk);
  WaitForPark("handling a key press");
}

void Session::KeyUp(int vk) {
  state_->driver->InjectKey(platform::EventKind::KeyUp, vk);
  WaitForPark("handling a key release");
}

void Session::PressKey(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void Session::TypeChar(uint32_t ch) {
  state_->driver->InjectChar(ch);
  WaitForPark("handling a character");
}

void Session::TypeText(const std::string& text) {
  // Unsigned, so that a byte above 127 doesn't turn into a negative character.
  for (unsigned char c : text) {
    if (c >= 'a' && c <= 'z') {
      // Virtual key codes of letters are their capitals' ASCII codes: 'q' presses 0x51, and
      // without Shift that types the small letter.
      PressKey(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      KeyDown(VK_SHIFT);
      PressKey(c);
      KeyUp(VK_SHIFT);
    } else if ((c >= '0' && c <= '9') || c == ' ') {
      PressKey(c);
    } else {
      // Keys for other characters depend on the keyboard layout, so these go in as characters
      // without key events. Each byte is sent by itself.
      TypeChar(c);
    }
  }
}

// ---- Windows ----

HWND Session::FindWindow(const char* className, const char* title) {
  // The `::` is needed, or the name would find this member function.
  return OnProgram([&] { return ::FindWindow(className, title); });
}

namespace {
struct ChildSearch {
  int id;
  HWND found;
};
BOOL FindById(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<ChildSearch*>(lParam);
  // The id is compared as 16 bits, so -1 matches 0xFFFF. EnumChildWindows also visits children of
  // children, so a nested control is found too, which GetDlgItem wouldn't do.
  if (GetWindowWord(hwnd, GWW_ID) != static_cast<WORD>(search->id)) return TRUE;
  search->found = hwnd;
  return FALSE;
}
BOOL Collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}
}  // namespace

HWND Session::FindChild(HWND parent, int id) {
  return OnProgram([&] {
    ChildSearch search{id, HWND()};
    EnumChildWindows(parent, FindById, reinterpret_cast<LPARAM>(&search));
    return search.found;
  });
}

std::string Session::WindowText(HWND hwnd) {
  return OnProgram([&] {
    // One more byte for the terminator; the text is then cut to the number of characters really
    // copied.
    std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
    int n = GetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, n)));
    return text;
  });
}

RECT Session::WindowRect(HWND hwnd) {
  return OnProgram([&] {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
  });
}

bool Session::IsVisible(HWND hwnd) {
  return OnProgram([&] { return IsWindowVisible(hwnd) != FALSE; });
}

bool Session::IsEnabled(HWND hwnd) {
  return OnProgram([&] { return IsWindowEnabled(hwnd) != FALSE; });
}

HWND Session::ActiveWindow() {
  // The active window and the focus are kept per thread, so the question must be asked on the
  // program's own.
  return OnProgram([] { return GetActiveWindow(); });
}

HWND Session::Focus() {
  return OnProgram([] { return GetFocus(); });
}

std::vector<HWND> Session::ZOrder() {
  return OnProgram([] {
    std::vector<HWND> out;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&out));
    return out;
  });
}

std::vector<HWND> Session::OurTopLevels() {
  std::vector<HWND> out;
  // Asks the driver directly, without a task on the program thread. Hidden windows are included,
  // and the surface id serves as the window handle.
  for (const platform::StackEntry& e : state_->driver->Stacking())
    if (e.ours) out.push_back(HWND(e.surface));
  return out;
}

// ---- Screen ----

uint32_t Session::PixelAt(int x, int y) {
  return state_->driver->PixelAt(x, y);
}

std::vector<uint32_t> Session::ReadScreen(const RECT& rect) {
  return state_->driver->Compose(platform::Rect{rect.left, rect.top, rect.right, rect.bottom});
}

bool Session::Screenshot(const std::string& pngPath) {
  return state_->driver->WriteScreenshot(pngPath);
}

platform::HeadlessDriver& Session::Driver() {
  return *state_->driver;
}
const std::string& Session::WindowsDir() const {
  return state_->windir->path();
}

}  // namespace quorvel::test
