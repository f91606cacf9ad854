// A small program for the dialog tests: an owner window that records what it receives, and
// whatever the test asks it to run (usually a modal dialog) from inside WinMain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace dialog_test {

struct Seen {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  HWND focus;  // GetFocus() when it arrived
};

// Written on the program thread, read by the test while the program is parked.
inline std::vector<Seen> ownerSeen;
inline std::vector<Seen> dialogSeen;
inline HWND owner;
inline int programResult = -100;
// Runs in WinMain once the owner window exists; its result is WinMain's.
inline std::function<int(HWND owner)> program;

inline bool IsRecorded(UINT m) {
  return m == WM_ENTERIDLE || m == WM_TIMER || m == WM_COMMAND || m == WM_HSCROLL ||
         m == WM_SYSCOLORCHANGE || (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
         (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEMOVE);
}

inline LRESULT CALLBACK OwnerProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (IsRecorded(m)) ownerSeen.push_back({hwnd, m, w, l, GetFocus()});
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, m, w, l);
}

inline int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASS wc;
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(GetStockObject(WHITE_BRUSH).value));
  wc.lpszClassName = "DialogTestOwner";
  RegisterClass(&wc);
  owner = CreateWindow("DialogTestOwner", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, HWND(),
                       HMENU(), instance, nullptr);
  if (program) programResult = program(owner);
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return programResult;
}

// The messages of one kind a list holds.
inline std::vector<Seen> OfKind(const std::vector<Seen>& list, UINT message) {
  std::vector<Seen> out;
  for (const auto& s : list)
    if (s.message == message) out.push_back(s);
  return out;
}

// A dialog run from WinMain with a recording dialog procedure; `handler` (if set) sees every
// message first and its nonzero result is the procedure's. OK and Cancel end the dialog.
inline HWND dialog;
inline std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> handler;

inline BOOL CALLBACK RecordingProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) dialog = d;
  if (IsRecorded(m)) dialogSeen.push_back({d, m, w, l, GetFocus()});
  if (handler) {
    BOOL r = handler(d, m, w, l);
    if (r) return r;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(d, static_cast<int>(LOWORD(w)));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

inline std::unique_ptr<quorvel::test::Session> StartDialog(
    const DialogTemplate& t, quorvel::test::SessionOptions options = {}) {
  program = [&t](HWND o) { return DialogBoxFromTemplate(HINSTANCE(), &t, o, RecordingProc, 0); };
  return std::make_unique<quorvel::test::Session>(WinMain, options);
}

// The notification codes a control sent to the dialog with WM_COMMAND.
inline std::vector<UINT> NoticesFrom(int id) {
  std::vector<UINT> out;
  for (const auto& s : dialogSeen)
    if (s.message == WM_COMMAND && static_cast<int>(LOWORD(s.wParam)) == id)
      out.push_back(static_cast<UINT>(HIWORD(s.lParam)));
  return out;
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

}  // namespace dialog_test
