// Basic types of the Windows-style platform: integers, handles, message words, rectangles.
#pragma once

#include <cstddef>
#include <cstdint>

#define CALLBACK
#define WINAPI
#define FAR
#define NEAR
#define PASCAL

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using ULONG = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = uint32_t;
using ATOM = uint16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using HFILE = int;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;

// Handles are distinct 32-bit types: a window handle cannot be passed where a brush is wanted.
// They convert from 0 (or nullptr), test as bool, and cast to and from the message words.
template <class Tag>
struct Handle {
  uint32_t value = 0;
  constexpr Handle() = default;
  constexpr Handle(std::nullptr_t) {}
  constexpr explicit Handle(uint32_t v) : value(v) {}
  constexpr explicit Handle(uint64_t v) : value(static_cast<uint32_t>(v)) {}
  constexpr explicit Handle(int v) : value(static_cast<uint32_t>(v)) {}
  constexpr explicit Handle(long v) : value(static_cast<uint32_t>(v)) {}
  constexpr explicit Handle(long long v) : value(static_cast<uint32_t>(v)) {}
  constexpr explicit Handle(unsigned long long v) : value(static_cast<uint32_t>(v)) {}
  constexpr explicit operator bool() const { return value != 0; }
  constexpr explicit operator uintptr_t() const { return value; }
  constexpr explicit operator intptr_t() const { return value; }
  friend constexpr bool operator==(Handle, Handle) = default;
};

struct HWNDTag;
struct HINSTANCETag;
struct HDCTag;
struct HMENUTag;
struct HICONTag;
struct HCURSORTag;
struct HRSRCTag;
struct HGLOBALTag;
struct HLOCALTag;
struct HTASKTag;
struct HHOOKTag;
struct HGDIOBJTag;
struct HBITMAPTag;
struct HBRUSHTag;
struct HPENTag;
struct HFONTTag;
struct HRGNTag;
struct HPALETTETag;

using HWND = Handle<HWNDTag>;
using HINSTANCE = Handle<HINSTANCETag>;
using HMODULE = HINSTANCE;
using HDC = Handle<HDCTag>;
using HMENU = Handle<HMENUTag>;
using HICON = Handle<HICONTag>;
using HCURSOR = Handle<HCURSORTag>;
using HRSRC = Handle<HRSRCTag>;
using HGLOBAL = Handle<HGLOBALTag>;
using HLOCAL = Handle<HLOCALTag>;
using HTASK = Handle<HTASKTag>;
using HHOOK = Handle<HHOOKTag>;
using HBITMAP = Handle<HBITMAPTag>;
using HBRUSH = Handle<HBRUSHTag>;
using HPEN = Handle<HPENTag>;
using HFONT = Handle<HFONTTag>;
using HRGN = Handle<HRGNTag>;
using HPALETTE = Handle<HPALETTETag>;

// Any drawing object: the typed GDI handles convert to it, and back by an explicit cast.
struct HGDIOBJ : Handle<HGDIOBJTag> {
  using Handle<HGDIOBJTag>::Handle;
  constexpr HGDIOBJ() = default;
  constexpr HGDIOBJ(Handle<HGDIOBJTag> h) : Handle<HGDIOBJTag>(h) {}
  constexpr HGDIOBJ(HBITMAP h) : Handle<HGDIOBJTag>(h.value) {}
  constexpr HGDIOBJ(HBRUSH h) : Handle<HGDIOBJTag>(h.value) {}
  constexpr HGDIOBJ(HPEN h) : Handle<HGDIOBJTag>(h.value) {}
  constexpr HGDIOBJ(HFONT h) : Handle<HGDIOBJTag>(h.value) {}
  constexpr HGDIOBJ(HRGN h) : Handle<HGDIOBJTag>(h.value) {}
  constexpr HGDIOBJ(HPALETTE h) : Handle<HGDIOBJTag>(h.value) {}
  template <class Tag>
  constexpr explicit operator Handle<Tag>() const { return Handle<Tag>(value); }
  friend constexpr bool operator==(HGDIOBJ a, HGDIOBJ b) { return a.value == b.value; }
};

static_assert(sizeof(HWND) == 4 && sizeof(HGDIOBJ) == 4, "handles are 32-bit");
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));

// A message word packs two halves. An LPARAM (pointer-sized) packs two 32-bit halves, so a
// window handle and a notification code fit; a 32-bit value packs two 16-bit halves, as the
// DWORD results of GetTextExtent and the like do.
template <class T>
constexpr auto LOWORD(T v) {
  if constexpr (sizeof(T) >= 8)
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
  else
    return static_cast<uint16_t>(static_cast<uint32_t>(v));
}
template <class T>
constexpr auto HIWORD(T v) {
  if constexpr (sizeof(T) >= 8)
    return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
  else
    return static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16);
}
constexpr LPARAM MAKELPARAM(uint64_t lo, uint64_t hi) {
  return static_cast<LPARAM>((lo & 0xFFFFFFFFu) | ((hi & 0xFFFFFFFFu) << 32));
}
constexpr DWORD MAKELONG(uint32_t lo, uint32_t hi) {
  return static_cast<DWORD>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16));
}
constexpr BYTE LOBYTE(uint32_t w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(uint32_t w) { return static_cast<BYTE>((w >> 8) & 0xFF); }

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF PALETTERGB(int r, int g, int b) { return 0x02000000u | RGB(r, g, b); }
constexpr COLORREF PALETTEINDEX(int i) { return 0x01000000u | static_cast<uint16_t>(i); }

// Integer resource ids are passed where a name is expected, as on Windows.
inline LPCSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(id))); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

struct POINT {
  int x = 0;
  int y = 0;
};
struct SIZE {
  int cx = 0;
  int cy = 0;
};
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

struct MSG {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = void (*)();
using HOOKPROC = LRESULT (*)(int code, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
