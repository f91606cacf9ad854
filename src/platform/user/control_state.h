// Inside user: the state a control or dialog keeps for its window. The window's record holds
// it and frees it with the window, so nothing is left behind when a window goes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/user.h"

namespace platform::dialogs {

enum class ControlKind : uint8_t {
  Button,
  Edit,
  ListBox,
  ScrollBar,
  Static,
  Combo,
  DropDownList,  // a combo box's open list
  Dialog,
};

struct ControlState {
  explicit ControlState(ControlKind k) : kind(k) {}
  virtual ~ControlState() = default;
  ControlState(const ControlState&) = delete;
  ControlState& operator=(const ControlState&) = delete;

  const ControlKind kind;
  HFONT font;  // WM_SETFONT's font; 0: a control draws with its dialog's
};

// The base of each kind's state: `StateOf<T>` tells the kinds apart by `kKind`.
template <ControlKind K>
struct StateOfKind : ControlState {
  static constexpr ControlKind kKind = K;
  StateOfKind() : ControlState(K) {}
};

// window.cpp: the window's state, null when it has none; a look never makes one.
ControlState* FindControlState(HWND hwnd);
// Gives the window `state` in place of any it had; null (and `state` dropped) when there is no
// such window.
ControlState* AttachControlState(HWND hwnd, std::unique_ptr<ControlState> state);

// The window's state when it is of kind T, else null.
template <class T>
T* StateOf(HWND hwnd) {
  ControlState* s = FindControlState(hwnd);
  return s && s->kind == T::kKind ? static_cast<T*>(s) : nullptr;
}

// Fresh state of kind T for the window (at its WM_CREATE).
template <class T>
T* MakeState(HWND hwnd) {
  return static_cast<T*>(AttachControlState(hwnd, std::make_unique<T>()));
}

// What a control's procedure works on: its state, made fresh at WM_CREATE and found for every
// later message; null before WM_CREATE (the message then needs no state of its kind).
template <class T>
T* ControlStateFor(HWND hwnd, UINT message) {
  return message == WM_CREATE ? MakeState<T>(hwnd) : StateOf<T>(hwnd);
}

}  // namespace platform::dialogs
