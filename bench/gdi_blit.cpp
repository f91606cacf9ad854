// The clock's hot drawing paths against a plain memcpy of the same bytes, in the same run:
// a 640 x 200 monochrome-to-colour SRCPAINT, a full-window SRCCOPY of 32-bit pixels (memory to
// memory and memory to a window), and TextOut of "12:59" at 48 pixels into a monochrome bitmap.
// Beside them, each blit of the clock's mask and compose steps at the default window size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"
#include "resources/resources.h"

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProc(h, m, w, l);
}

void UseHeadless() {
  static bool done = false;
  if (done) return;
  done = true;
  resources::InstallProgram();
  platform::HeadlessOptions o;
  o.screen.width = 1024;
  o.screen.height = 768;
  platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>(o));
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "GdiBench";
  RegisterClass(&wc);
}

// The reference: memcpy between two buffers aligned alike, as the bitmaps are.
void Memcpy(benchmark::State& state, size_t bytes) {
  size_t rounded = (bytes + 63) & ~size_t{63};
  std::unique_ptr<uint8_t, decltype(&std::free)> a(
      static_cast<uint8_t*>(std::aligned_alloc(64, rounded)), &std::free);
  std::unique_ptr<uint8_t, decltype(&std::free)> b(
      static_cast<uint8_t*>(std::aligned_alloc(64, rounded)), &std::free);
  std::memset(a.get(), 1, rounded);
  std::memset(b.get(), 2, rounded);
  for (auto _ : state) {
    std::memcpy(b.get(), a.get(), bytes);
    benchmark::DoNotOptimize(b.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- 640 x 200 monochrome to colour, SRCPAINT ----

void BM_MonoToColourSrcPaint(benchmark::State& state) {
  UseHeadless();
  const int w = 640, h = 200;
  std::vector<uint8_t> bits(size_t(w / 8) * h);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
  HBITMAP mono = CreateBitmap(w, h, 1, 1, bits.data());
  HDC screen = GetDC(HWND());
  HBITMAP colour = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(HWND(), screen);
  HDC src = CreateCompatibleDC(HDC()), dst = CreateCompatibleDC(HDC());
  HGDIOBJ os = SelectObject(src, mono), od = SelectObject(dst, colour);
  SetTextColor(dst, RGB(255, 200, 0));
  SetBkColor(dst, RGB(0, 0, 0));
  for (auto _ : state) BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCPAINT);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(mono);
  DeleteObject(colour);
}
BENCHMARK(BM_MonoToColourSrcPaint);
void BM_MemcpyOf640x200Colour(benchmark::State& state) {
  Memcpy(state, 640 * 200 * 4);
}
BENCHMARK(BM_MemcpyOf640x200Colour);

// ---- Full-window SRCCOPY of 32-bit pixels ----

void BM_ColourSrcCopyMemoryToMemory(benchmark::State& state) {
  UseHeadless();
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  HDC screen = GetDC(HWND());
  HBITMAP a = CreateCompatibleBitmap(screen, w, h), b = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(HWND(), screen);
  HDC src = CreateCompatibleDC(HDC()), dst = CreateCompatibleDC(HDC());
  HGDIOBJ os = SelectObject(src, a), od = SelectObject(dst, b);
  for (auto _ : state) BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(a);
  DeleteObject(b);
}
BENCHMARK(BM_ColourSrcCopyMemoryToMemory)->Args({640, 200})->Args({1024, 768});

// Into a shown window's backing store (the clock's last composing step), without presenting.
void BM_ColourSrcCopyToWindow(benchmark::State& state) {
  UseHeadless();
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  HWND win = CreateWindow("GdiBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, w, h, HWND(), HMENU(),
                          HINSTANCE(), nullptr);
  HDC wdc = GetDC(win);
  HBITMAP a = CreateCompatibleBitmap(wdc, w, h);
  HDC src = CreateCompatibleDC(wdc);
  HGDIOBJ os = SelectObject(src, a);
  for (auto _ : state) BitBlt(wdc, 0, 0, w, h, src, 0, 0, SRCCOPY);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  SelectObject(src, os);
  DeleteDC(src);
  ReleaseDC(win, wdc);
  DeleteObject(a);
  DestroyWindow(win);
}
BENCHMARK(BM_ColourSrcCopyToWindow)->Args({640, 200})->Args({1024, 768});

void BM_MemcpyOfWindow(benchmark::State& state) {
  Memcpy(state, size_t(state.range(0)) * size_t(state.range(1)) * 4);
}
BENCHMARK(BM_MemcpyOfWindow)->Args({640, 200})->Args({1024, 768});

// A control's paint: a window DC, a few fills and texts, presented once when released.
// With presentEach, every operation is shown at once (GdiFlush), for comparison.
void BM_WindowPaintCycle(benchmark::State& state) {
  UseHeadless();
  const bool presentEach = state.range(0) != 0;
  HWND win = CreateWindow("GdiBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, HWND(),
                          HMENU(), HINSTANCE(), nullptr);
  HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
  for (auto _ : state) {
    HDC dc = GetDC(win);
    for (int i = 0; i < 8; ++i) {
      RECT r{0, i * 15, 200, i * 15 + 14};
      FillRect(dc, &r, face);
      if (presentEach) GdiFlush();
      TextOut(dc, 4, i * 15, "Alarm 12:59", 11);
      if (presentEach) GdiFlush();
    }
    ReleaseDC(win, dc);
  }
  DeleteObject(face);
  DestroyWindow(win);
}
BENCHMARK(BM_WindowPaintCycle)->ArgName("presentEach")->Arg(0)->Arg(1);

// ---- The clock's mask steps at its default size: monochrome 168 x 93, shifted sources ----

// One blit as the clock's mask and compose steps make it; the source starts at an odd column.
void BM_ClockStep(benchmark::State& state) {
  UseHeadless();
  const int which = static_cast<int>(state.range(0));
  const int w = 168, h = 93;
  std::vector<uint8_t> bits(size_t((w + 15) / 16 * 2) * h);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
  HBITMAP text = CreateBitmap(w, h, 1, 1, bits.data());
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HDC screen = GetDC(HWND());
  HBITMAP colour = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(HWND(), screen);
  const uint8_t pattern[16] = {0x22, 0, 0x88, 0, 0x22, 0, 0x88, 0,
                               0x44, 0, 0x11, 0, 0x44, 0, 0x11, 0};
  HBITMAP patternBitmap = CreateBitmap(8, 8, 1, 1, pattern);
  HBRUSH brush = CreatePatternBrush(patternBitmap);
  HDC src = CreateCompatibleDC(HDC()), dst = CreateCompatibleDC(HDC());
  HGDIOBJ os = SelectObject(src, text);
  HGDIOBJ od = SelectObject(dst, which < 4 ? mask : colour);
  HGDIOBJ ob = SelectObject(dst, brush);
  for (auto _ : state) {
    switch (which) {
      case 0:
        PatBlt(dst, 0, 0, w, h, WHITENESS);
        break;
      case 1:
        PatBlt(dst, 5, 5, w - 5, h - 5, PATCOPY);
        break;
      case 2:
        BitBlt(dst, 5, 5, w - 5, h - 5, src, 0, 0, SRCPAINT);
        break;
      case 3:
        BitBlt(dst, 0, 0, w - 5, h - 5, src, 0, 0, SRCAND);
        break;
      case 4:
        BitBlt(dst, 29, 0, 139, h, src, 14, 0, SRCAND);
        break;
      case 5:
        BitBlt(dst, 29, 0, 134, h - 5, src, 14, 0, SRCPAINT);
        break;
      default:
        PatBlt(dst, 0, 0, 8, 1, WHITENESS);
        break;
    }
  }
  SelectObject(dst, ob);
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  for (HGDIOBJ o :
       {HGDIOBJ(text), HGDIOBJ(mask), HGDIOBJ(colour), HGDIOBJ(patternBitmap), HGDIOBJ(brush)})
    DeleteObject(o);
}
BENCHMARK(BM_ClockStep)->ArgName("step")->DenseRange(0, 6);

// ---- TextOut of "12:59" at 48 pixels into a monochrome bitmap ----

void BM_TextOutMono48(benchmark::State& state) {
  UseHeadless();
  LOGFONT lf;
  lf.lfHeight = -48;
  lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ of = SelectObject(dc, font);
  DWORD extent = GetTextExtent(dc, "12:59", 5);
  const int w = (LOWORD(extent) + 15) & ~15, h = HIWORD(extent);
  HBITMAP bm = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ ob = SelectObject(dc, bm);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 0, 0, "12:59", 5);  // glyphs cached, as after the first minute
  for (auto _ : state) TextOut(dc, 0, 0, "12:59", 5);
  state.SetBytesProcessed(int64_t(state.iterations()) * (w / 8) * h);
  state.counters["bitmap_bytes"] = (w / 8) * h;
  SelectObject(dc, ob);
  SelectObject(dc, of);
  DeleteDC(dc);
  DeleteObject(bm);
  DeleteObject(font);
}
BENCHMARK(BM_TextOutMono48);

void BM_MemcpyOfTextBitmap(benchmark::State& state) {
  // The monochrome bitmap of "12:59" in Liberation Sans Bold at 48 pixels: 144 x 55.
  Memcpy(state, (144 / 8) * 55);
}
BENCHMARK(BM_MemcpyOfTextBitmap);

}  // namespace

BENCHMARK_MAIN();
