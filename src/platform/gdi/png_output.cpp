// PNG files of bitmaps, DCs and raw pixels, through libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "drivers/driver.h"
#include "gdi/gdi_internal.h"
#include "internal/window_surface.h"

namespace platform::gdi {
namespace {

// Writes 8-bit RGB (or RGBA) rows; `row` fills one row of width x 3 (or 4) bytes.
template <class RowFn>
bool WriteRows(const char* path, int width, int height, bool alpha, RowFn row) {
  if (!path || width <= 0 || height <= 0) return false;
  // An existing file is truncated here, before libpng is set up, so a later failure does not bring
  // the old contents back.
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so that an error jump does not skip its destructor.
  std::vector<uint8_t> line(static_cast<size_t>(width) * (alpha ? 4 : 3));
  bool ok = false;
  // On an error libpng jumps back here with a nonzero value. The condition is then false and
  // control falls through to the cleanup with ok still false.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      row(y, line.data());
      png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    // Set after the last writing call, so no error jump can follow the change to this local.
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes buffered data, so a full disk may show up only now. A file that failed at any
  // stage is removed, not left half written.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::remove(path);
  return ok;
}

}  // namespace

// The stride counts pixels here, while WritePngMono takes bytes. The unused top byte of a pixel is
// dropped.
bool WritePngXrgb(const char* path, const uint32_t* pixels, int width, int height, int stride) {
  return WriteRows(path, width, height, false, [&](int y, uint8_t* out) {
    const uint32_t* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      out[x * 3] = (p[x] >> 16) & 0xFF;
      out[x * 3 + 1] = (p[x] >> 8) & 0xFF;
      out[x * 3 + 2] = p[x] & 0xFF;
    }
  });
}

bool WritePngMono(const char* path, const uint8_t* bits, int width, int height, int stride) {
  return WriteRows(path, width, height, false, [&](int y, uint8_t* out) {
    const uint8_t* r = bits + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the high bit: pixel 10 is in byte 1, shifted down by 5. A 1 gives
      // white.
      uint8_t v = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
    }
  });
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL SaveArgbPng(LPCSTR path, const uint32_t* pixels, int width, int height) {
  if (!pixels) return FALSE;
  return WriteRows(path, width, height, true, [&](int y, uint8_t* out) {
    // Rows must follow each other without padding, since the width serves as the stride.
    const uint32_t* p = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      out[x * 4] = (p[x] >> 16) & 0xFF;
      out[x * 4 + 1] = (p[x] >> 8) & 0xFF;
      out[x * 4 + 2] = p[x] & 0xFF;
      // Alpha is written as stored, with no scaling of the colours: 0x80FF0000 becomes 255, 0, 0,
      // 128.
      out[x * 4 + 3] = p[x] >> 24;
    }
  });
}

BOOL SaveBitmapPng(HBITMAP bitmap, LPCSTR path) {
  Bitmap* b = GetBitmap(bitmap.value);
  if (!b) return FALSE;
  if (b->bpp == 1) return WritePngMono(path, b->Bits(), b->width, b->height, b->stride);
  // A 32-bit row is width x 4 bytes, so the width is the stride in pixels.
  return WritePngXrgb(path, b->store.data(), b->width, b->height, b->width);
}

BOOL SaveDCPng(HDC hdc, LPCSTR path) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  if (dc->type == DC::Memory) return SaveBitmapPng(HBITMAP(dc->state.bitmap), path);
  if (dc->type == DC::Window) {
    platform::internal::WindowCanvas canvas;
    if (!platform::internal::GetWindowCanvas(dc->hwnd, canvas) || !canvas.store.pixels)
      return FALSE;
    // The saved area is the canvas clip, not the whole store. The store's own stride is passed on,
    // so each row starts below the clip's left edge.
    const RECT& c = canvas.clip;
    if (c.right <= c.left || c.bottom <= c.top) return FALSE;
    const uint32_t* first =
        canvas.store.pixels + static_cast<size_t>(c.top) * canvas.store.stride + c.left;
    return WritePngXrgb(path, first, c.right - c.left, c.bottom - c.top, canvas.store.stride);
  }
  platform::ScreenInfo s = platform::CurrentDriver().Screen();
  std::vector<uint32_t> pixels(static_cast<size_t>(s.width) * s.height);
  // Pending drawing is flushed first, so that the pixels read back include it.
  GdiFlush();
  if (!platform::CurrentDriver().ReadScreen({0, 0, s.width, s.height}, pixels.data(), s.width))
    return FALSE;
  return WritePngXrgb(path, pixels.data(), s.width, s.height, s.width);
}
