// The entry point, the ClockWindow, its creation chain and the routing of its messages.
#include "app/clock_window.h"

#include <iterator>

#include "alarms/alarm_dialog.h"
#include "alarms/alarm_setup_dialog.h"
#include "alarms/alarm_wave.h"
#include "chimes/chime_player.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/text_ring.h"
#include "display/backdrop.h"
#include "display/clock_render.h"
#include "display/drawing_state.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"
#include "platform/user.h"
#include "resources/clock_icon.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "settings/all_settings.h"
#include "settings/settings_file.h"
#include "settings/setup_dialog.h"

namespace {

constexpr DWORD kEarlyStartMs = 45000;  // a start this soon after boot leaves the focus alone
constexpr int kCommandLineSize = 256;
constexpr UINT kTrueTypeMissingText = 468;
constexpr UINT kTrueTypeDisabledText = 469;

// Adapts TakeTimeSnapshot to the signature of the creation steps. The constant 1 means this step
// never ends the chain.
int SnapshotStep(HWND) {
  TakeTimeSnapshot();
  return 1;
}
int TextRingStep(HWND) {
  return AllocateTextRing();
}
int SettingsStep(HWND) {
  return LoadAllSettings();
}

// The creation chain, in order; the first 0 ends it.
int (*const kCreateSteps[])(HWND) = {
    TextRingStep,    CheckTrueType, SnapshotStep,      SettingsStep,
    InitChimePlayer, InitDisplay,   StartClockDisplay,
};

}  // namespace

int FindRunningInstance() {
  const HWND found = FindWindow(kClockClassName, kClockWindowTitle);
  // Of clocks started together none has a window yet: the claim is what is atomic. One that
  // loses it leaves the winner to come up on its own.
  if (!found) return ClaimInstance(kClockClassName) ? 0 : 1;
  // GetLastActivePopup gives back the window itself when it has no popup, hence the comparison
  // below. The popup is raised second so that it ends up above its clock.
  const HWND popup = GetLastActivePopup(found);
  BringWindowToTop(found);
  if (popup != found) BringWindowToTop(popup);
  return 1;
}

void ParseCommandLine(LPCSTR commandLine) {
  char line[kCommandLineSize];
  // Works on a copy because StripSpaces edits the text in place. A null command line becomes an
  // empty one, and anything past 255 characters is cut.
  lstrcpyn(line, commandLine ? commandLine : "", kCommandLineSize);
  StripSpaces(line);
  // Two characters decide, so "-c", "/C" and "-clock" all match, while "x -c" does not.
  if ((line[0] == '-' || line[0] == '/') && (line[1] == 'c' || line[1] == 'C')) {
    AppState.recaptureOnPaint = 1;
  }
}

// CreateWindow sends WM_CREATE before it returns, so the whole creation chain in OnCreate runs
// inside this call. What the steps need from AppState must be set before then, and a failed step
// shows up here as a null window.
int CreateClockWindow(HINSTANCE instance) {
  AppState.instance = instance;
  // At 44999 ms after boot the start counts as early, at 45000 ms it does not. An early start
  // remembers the active window and skips the raise to the top at the end.
  const int early = GetTickCount() < kEarlyStartMs;
  AppState.placeBehindWindow = early ? GetActiveWindow() : HWND();

  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ClockWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(resources::kClockIconId));
  if (!wc.hIcon) {
    // The icon is compiled in: only memory fails. No window takes the message yet.
    AppState.creating = 1;
    // With creating set, the abort shows its message box directly instead of posting to a clock
    // window that does not exist. It returns 0, which ends WinMain.
    return AbortOnLowResources();
  }
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ICON);
  wc.hbrBackground = HBRUSH();
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClockClassName;
  if (!RegisterClass(&wc)) return 0;

  const HWND window =
      CreateWindow(kClockClassName, kClockWindowTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, HWND(), HMENU(), instance, nullptr);
  if (!window) return 0;
  // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored, so the place and size given during
  // creation stay.
  if (!early) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return 1;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  SetMessageNames(kClockMessageNames, std::size(kClockMessageNames));
  if (FindRunningInstance()) return 0;
  ParseCommandLine(commandLine);
  if (!CreateClockWindow(instance)) return 0;
  MSG msg;
  // Ends on the WM_QUIT that OnDestroy posts; its wParam becomes the exit code.
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int CheckTrueType(HWND window) {
  RASTERIZER_STATUS status{};
  GetRasterizerCaps(&status, sizeof(status));
  UINT text = 0;
  // Disabled is tested before missing, so with both flags clear the user gets the disabled text.
  // The zeroed status leads there too if the call fills nothing in.
  if (!(status.wFlags & TT_ENABLED)) {
    text = kTrueTypeDisabledText;
  } else if (!(status.wFlags & TT_AVAILABLE)) {
    text = kTrueTypeMissingText;
  }
  // Returns alive rather than 1, so an abort that has already happened also ends the chain here.
  if (text == 0) return AppState.alive;
  MessageBox(window, StringTableText(static_cast<int>(text)), kMessageCaption, MB_OK | MB_ICONHAND);
  return 0;
}

LRESULT OnCreate(HWND window) {
  AppState.creating = 1;
  // Stored here because CreateWindow has not returned yet, while the steps and AbortOnLowResources
  // already use AppState.clockWindow.
  AppState.clockWindow = window;
  for (auto step : kCreateSteps) {
    // Returning -1 from WM_CREATE makes CreateWindow fail. The creating flag stays set on this
    // path.
    if (!step(window)) return -1;
  }
  AppState.creating = 0;
  // Checked once more, since an abort may have cleared alive even though the last step returned
  // nonzero.
  return AppState.alive ? 0 : -1;
}

void OnDestroy() {
  // The chime first, then the alarm wave; help closes last.
  StopChime();
  StopAlarmWave();
  FreeDisplay();
  FreeClockGraphics();
  QuitHelp();
  PostQuitMessage(0);
}

void OnMciNotify(WPARAM code, MCIDEVICEID device) {
  // Each player takes only the notices of its own device: the chime first, then the wave.
  OnChimeNotify(code, device);
  OnWaveNotify(code, device);
}

void OnDesktopChange() {
  // With recaptureOnPaint set, OnPaint already passes that flag on to RefreshBackdrop. The pending
  // flag folds a burst of notices into one: a colour change followed by a WM_WININICHANGE before
  // the refresh runs posts a single WM_CLOCK_REFRESH.
  if (AppState.recaptureOnPaint || AppState.refreshPending) return;
  if (!DesktopChanged(0)) return;
  AppState.refreshPending = 1;
  HideClockWindow(AppState.clockWindow);
  // Posted rather than called, so the rebuilding in OnRefresh waits until the message loop runs
  // again after the window was hidden.
  PostMessage(AppState.clockWindow, WM_CLOCK_REFRESH, 0, 0);
}

void OnRefresh() {
  // Cleared first, so a desktop change that arrives during the refresh can queue another one.
  AppState.refreshPending = 0;
  if (RefreshBackdrop(AppState.clockWindow, 1)) RenderClock(AppState.clockWindow);
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  // The empty pair validates the update region; without it WM_PAINT would keep coming back. The
  // drawing itself is done afterwards by RenderClock.
  BeginPaint(window, &ps);
  EndPaint(window, &ps);
  if (RefreshBackdrop(window, AppState.recaptureOnPaint)) RenderClock(window);
}

void OnTimer() {
  // A nonzero result draws at once and skips the backdrop check. Otherwise alive is read after the
  // call, so no refresh starts once an abort has cleared it.
  if (CheckCoverage(0)) {
    RenderClock(AppState.clockWindow);
  } else if (AppState.alive == 1) {
    if (RefreshBackdrop(AppState.clockWindow, 0)) RenderClock(AppState.clockWindow);
  }
}

void OnChar(WPARAM ch) {
  if (ch == 'A' || ch == 'a') {
    OpenAlarmSetup(AppState.clockWindow);
    return;
  }
  if (ch == 'S' || ch == 's') {
    OpenSetupDialog(AppState.clockWindow);
    return;
  }
  MessageBeep(0);
}

void OnActivateApp(WPARAM active) {
  AppState.appActive = active ? 1 : 0;
  // On losing activation, records the window active at that moment; on gaining it, clears the
  // record. CreateClockWindow sets the same field for an early start.
  AppState.placeBehindWindow = active ? HWND() : GetActiveWindow();
}

LRESULT OnPaletteRealize() {
  const HWND window = AppState.clockWindow;
  const HDC dc = GetDC(window);
  if (!dc) return 0;
  const HPALETTE previous = SelectPalette(dc, Drawing.ClockPalette, FALSE);
  const UINT changed = RealizePalette(dc);
  // Repaints when realizing changed palette entries, while the clock's palette is still selected.
  // The previous palette then goes back as a background one before the DC is released.
  if (changed) RepaintClock(dc);
  SelectPalette(dc, previous, TRUE);
  RealizePalette(dc);
  ReleaseDC(window, dc);
  return static_cast<LRESULT>(changed);
}

LRESULT ClockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the clock's picture covers the whole window
    case WM_SYSCOLORCHANGE:
      OnDesktopChange();
      return 0;
    case WM_WININICHANGE: {
      const auto section = reinterpret_cast<LPCSTR>(lParam);
      // A null section counts as a desktop change too; a named one must equal "Desktop", in any
      // case.
      if (section == nullptr || lstrcmpi(section, "Desktop") == 0) OnDesktopChange();
      return 0;
    }
    case WM_ENDSESSION:
      // Only the chime's clean-up runs, and only when the session really ends.
      if (wParam) StopChime();
      return 0;
    case WM_ACTIVATEAPP:
      OnActivateApp(wParam);
      return 0;
    case WM_TIMECHANGE:
      OnTimeChange();
      return 0;
    case WM_DISPLAYCHANGE:
      FollowDisplayChange(window);
      return 0;
    case WM_CHAR:
      OnChar(wParam);
      return 0;
    case WM_TIMER:
      OnTimer();
      return 0;
    case WM_LBUTTONDOWN:
      OpenSetupDialog(window);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      OpenAlarmSetup(window);
      return 0;
    case WM_ENTERIDLE:
      // tm_year counts from 1900, so 95 is passed as 1995.
      UpdateHintLine(wParam, HWND(static_cast<uint32_t>(LOWORD(lParam))),
                     DisplaySettings.TimeFormat == kTwentyFourHourFormat,
                     TimeSnapshot.local.tm_year + 1900);
      return 0;
    case WM_QUERYNEWPALETTE:
      return OnPaletteRealize();
    case WM_PALETTECHANGED:
      // Realizing a palette can itself send this message to all windows. Skipping the clock's own
      // keeps it from answering itself endlessly.
      if (HWND(static_cast<uint32_t>(wParam)) != AppState.clockWindow) OnPaletteRealize();
      return 0;
    case WM_CLOCK_ABORT:
      // Reached through the message AbortOnLowResources posts once creation is over. Destroying
      // the window leads to OnDestroy, which ends the message loop.
      MessageBox(AppState.clockWindow, kLowResourcesText, kMessageCaption,
                 MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
      DestroyWindow(AppState.clockWindow);
      return 0;
    case WM_CLOCK_REFRESH:
      OnRefresh();
      return 0;
    case MM_MCINOTIFY:
      OnMciNotify(wParam, static_cast<MCIDEVICEID>(LOWORD(lParam)));
      return 0;
    case WM_CLOCK_CHIME:
      // The 1 marks the chime as automatic: PlayChime drops it if the chimes setup dialog is open
      // and a chime is still sounding.
      PlayChime(static_cast<ChimeQuarter>(wParam), 1);
      return 0;
    case WM_CLOCK_ALARM:
      OpenAlarmDialog();
      return 0;
    case WM_CLOCK_HELP:
      // wParam carries a window handle, and that window's ID serves as the help context. The cast
      // restores the sign of the 16-bit word, so 0xFFFF becomes -1.
      ShowHelp(static_cast<int16_t>(GetWindowWord(HWND(static_cast<uint32_t>(wParam)), GWW_ID)));
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}
