// Icons: the program's own from .ico images in its resources, and the system icons of the
// message boxes, drawn here with smooth edges. DrawIcon blends an icon's alpha over the DC.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/kernel.h"
#include "user/dialog_internal.h"

namespace {

// Turns every icon, whether decoded from a resource or drawn by Render, into the same form: an
// IconImage of ARGB pixels in the Icons() table, keyed by the handle's value. LoadIcon is the way
// in; it remembers handles by instance and id, so a repeated load returns the same one. DrawIcon
// and IconPixels work from the table alone and fail on a handle it does not hold. Loaded icons are
// marked shared, so that DestroyIcon cannot take them from other users of the same handle.
constexpr int kIconSize = 32;

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // straight alpha, rows top-down
  bool shared = false;         // from LoadIcon: DestroyIcon leaves it
};

std::unordered_map<uint32_t, IconImage>& Icons() {
  static std::unordered_map<uint32_t, IconImage> icons;
  return icons;
}
uint32_t nextIcon = 0x49000001;

// Takes over the pixels and hands out the next id. Ids count upwards and are not given back, so a
// destroyed icon's handle does not soon name another image.
HICON Keep(IconImage image) {
  uint32_t id = nextIcon++;
  Icons()[id] = std::move(image);
  return HICON(id);
}

// ---- .ico images ----

uint32_t U16(const uint8_t* p) {
  // Reads byte by byte, low byte first, so neither the alignment of the data nor the byte order of
  // the machine matters.
  return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
  // be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One BMP-form image of an icon (header, colour table, colour bits, mask), or false.
bool DecodeIconBitmap(const uint8_t* p, size_t size, IconImage& out) {
  if (size < 40 || U32(p) < 40) return false;
  int32_t width = static_cast<int32_t>(U32(p + 4));
  // The header counts the colour rows and the mask rows together: a 32-pixel-high icon says 64.
  int32_t height2 = static_cast<int32_t>(U32(p + 8));
  uint32_t bpp = U16(p + 14);
  uint32_t compression = U32(p + 16);
  uint32_t used = U32(p + 32);
  // Only uncompressed images up to 256 x 256 pass. A negative height, which marks a top-down
  // bitmap, is refused, as the row arithmetic below assumes bottom-up storage.
  if (compression != 0 || width <= 0 || width > 256 || height2 <= 0 || height2 > 512) return false;
  int height = height2 / 2;
  if (height <= 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  size_t headerSize = U32(p);
  // A count of zero means the full table for the depth, so 4 bits per pixel gives 16 entries.
  // Deeper images have no table here.
  size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  if (colors > 256) return false;
  // The table starts after the header's stated size, which may exceed 40 bytes.
  size_t paletteAt = headerSize;
  size_t bitsAt = paletteAt + colors * 4;
  // Rows are padded to four bytes. At width 20 and 4 bits per pixel, 80 bits become 3 words, or 12
  // bytes; the one-bit mask row takes 4.
  size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  size_t maskAt = bitsAt + rowBytes * static_cast<size_t>(height);
  // The colour bits must be complete, but a missing or cut-off mask is accepted and the image is
  // then treated as opaque, unless it has alpha of its own.
  if (maskAt > size) return false;
  bool haveMask = maskAt + maskRow * static_cast<size_t>(height) <= size;
  out.width = width;
  out.height = height;
  out.argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // The file stores the bottom row first; this turns the image over into top-down rows.
    const uint8_t* row = p + bitsAt + rowBytes * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t b, g, r, a = 255;
      if (bpp <= 8) {
        size_t bit = static_cast<size_t>(x) * bpp;
        // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 3 gives bit 12:
        // byte 1, shift 0, the low half of that byte.
        uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= colors) index = 0;
        const uint8_t* c = p + paletteAt + index * 4;
        b = c[0], g = c[1], r = c[2];
      } else {
        const uint8_t* c = row + static_cast<size_t>(x) * (bpp / 8);
        b = c[0], g = c[1], r = c[2];
        if (bpp == 32) {
          a = c[3];
          if (a) anyAlpha = true;
        }
      }
      out.argb[static_cast<size_t>(y * width + x)] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Some 32-bit images leave every alpha byte zero and rely on the mask. Taking that alpha
  // literally would make the whole icon invisible.
  if (!(bpp == 32 && anyAlpha)) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row =
          haveMask ? p + maskAt + maskRow * static_cast<size_t>(height - 1 - y) : nullptr;
      for (int x = 0; x < width; ++x) {
        // A set mask bit means transparent. For x = 10 it is byte 1, shifted right by 5.
        bool transparent = row && ((row[x / 8] >> (7 - x % 8)) & 1);
        uint32_t& px = out.argb[static_cast<size_t>(y * width + x)];
        px = (px & 0x00FFFFFF) | (transparent ? 0u : 0xFF000000u);
      }
    }
  }
  return true;
}

// An .ico file: the image nearest 32 x 32, with the most colours.
bool DecodeIco(const uint8_t* p, size_t size, IconImage& out) {
  if (size >= 40 && U32(p) == 40) return DecodeIconBitmap(p, size, out);  // a bare image
  if (size < 6 || U16(p) != 0 || U16(p + 2) != 1) return false;
  uint32_t count = U16(p + 4);
  if (count == 0 || 6 + count * 16 > size) return false;
  int best = -1;
  long bestScore = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + i * 16;
    // The width is a single byte, in which 0 stands for 256.
    int w = e[0] ? e[0] : 256;
    uint32_t bpp = U16(e + 6);
    uint32_t bytes = U32(e + 8), offset = U32(e + 12);
    // The offset is tested first so that size - offset cannot wrap. An entry must also have room
    // for the 40-byte header.
    if (offset >= size || bytes > size - offset || bytes < 40) continue;
    if (std::memcmp(p + offset, "\x89PNG", 4) == 0) continue;  // compressed images are skipped
    // Size outweighs depth: 32 pixels at 4 bits scores 4, while 16 pixels at 32 bits scores -1568.
    // On a tie the earlier entry stays.
    long score = -std::labs(static_cast<long>(w) - kIconSize) * 100 + static_cast<long>(bpp);
    if (best < 0 || score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  if (best < 0) return false;
  const uint8_t* e = p + 6 + static_cast<uint32_t>(best) * 16;
  return DecodeIconBitmap(p + U32(e + 12), U32(e + 8), out);
}

// ---- The system icons ----

struct Layer {
  // Asked in pixel units with y pointing down; points may lie between whole pixels.
  std::function<bool(double, double)> inside;
  uint32_t rgb;
};

bool InCircle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool OnSegment(double x, double y, double x0, double y0, double x1, double y1, double width) {
  double dx = x1 - x0, dy = y1 - y0;
  // Projects the point onto the line, with t running from 0 at one end to 1 at the other. Clamping
  // t measures from the nearest end outside that range, which rounds the ends of the stroke. The
  // ends must differ, or this divides zero by zero.
  double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  double px = x0 + t * dx - x, py = y0 + t * dy - y;
  // Compares squares to avoid a root; `width` is the full thickness, so the limit is half of it.
  return px * px + py * py <= width * width / 4;
}

bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                double cy) {
  auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (px - rx) * (qy - ry) - (qx - rx) * (py - ry);
  };
  double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy),
         d3 = side(x, y, cx, cy, ax, ay);
  // The point is outside only if it lies on different sides of two edges. The corners may thus run
  // either way round, and points on an edge count as inside.
  bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// An arc of a circle: the ring of the given width between two angles (degrees, 0 to the
// right, counter-clockwise positive with y pointing down flipped).
bool OnArc(double x, double y, double cx, double cy, double r, double width, double from,
           double to) {
  double d = std::hypot(x - cx, y - cy);
  if (std::fabs(d - r) > width / 2) return false;
  double a = std::atan2(cy - y, x - cx) * 180.0 / M_PI;
  // atan2 gives -180 to 180; this moves it to 0 to 360 to match the angles passed in.
  if (a < 0) a += 360;
  if (from <= to) return a >= from && a <= to;
  // A start greater than the end runs through 0: 300 to 190 covers 300 to 360 and 0 to 190,
  // leaving a gap between 190 and 300.
  return a >= from || a <= to;
}

IconImage Render(const std::vector<Layer>& layers) {
  IconImage img;
  img.width = img.height = kIconSize;
  img.argb.resize(kIconSize * kIconSize);
  constexpr int kSamples = 4;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sixteen samples per pixel, at the centres of a 4 x 4 grid: offsets 0.125, 0.375, 0.625
          // and 0.875.
          double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          int top = -1;
          // The last layer that contains the point wins, so the list runs from back to front.
          for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].inside(px, py)) top = static_cast<int>(i);
          if (top < 0) continue;
          uint32_t c = layers[static_cast<size_t>(top)].rgb;
          r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF, a += 1;
        }
      uint32_t px = 0;
      if (a > 0) {
        // Divides by the samples that hit, not by 16, which keeps the colour undiluted and leaves
        // the coverage to alpha. Four red hits give full red with alpha 64.
        auto ch = [&](double v) { return static_cast<uint32_t>(v / a + 0.5); };
        uint32_t alpha = static_cast<uint32_t>(a * 255 / (kSamples * kSamples) + 0.5);
        px = (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
      }
      img.argb[static_cast<size_t>(y * kIconSize + x)] = px;
    }
  return img;
}

IconImage SystemImage(int which) {
  using namespace std::placeholders;
  const double c = 16.0;
  switch (which) {
    case 32513:  // hand: a red disc with a white cross
      // The darker disc of radius 15 shows around the one of 13.8 as a rim 1.2 pixels wide.
      return Render({
          {[=](double x, double y) { return InCircle(x, y, c, c, 15); }, 0x800000},
          {[=](double x, double y) { return InCircle(x, y, c, c, 13.8); }, 0xE02020},
          {[=](double x, double y) {
             return OnSegment(x, y, 10.5, 10.5, 21.5, 21.5, 3.6) ||
                    OnSegment(x, y, 21.5, 10.5, 10.5, 21.5, 3.6);
           },
           0xFFFFFF},
      });
    case 32515:  // exclamation: a yellow triangle with a black "!"
      return Render({
          {[=](double x, double y) { return InTriangle(x, y, 16, 1.5, 31, 29.5, 1, 29.5); },
           0x000000},
          {[=](double x, double y) { return InTriangle(x, y, 16, 4.2, 28.6, 28.2, 3.4, 28.2); },
           0xFFD700},
          {[=](double x, double y) {
             return OnSegment(x, y, 16, 11.5, 16, 20, 3.4) || InCircle(x, y, 16, 24.2, 1.9);
           },
           0x000000},
      });
    case 32514:  // question: a blue disc with a white "?"
      return Render({
          {[=](double x, double y) { return InCircle(x, y, c, c, 15); }, 0x00005A},
          {[=](double x, double y) { return InCircle(x, y, c, c, 13.8); }, 0x2050C8},
          {[=](double x, double y) {
             // The hook's arc ends at 300 degrees, which is about (18.3, 16.2); the next stroke
             // starts there, so the pieces join.
             return OnArc(x, y, 16, 12.2, 4.6, 3.2, 300, 190) ||
                    OnSegment(x, y, 18.3, 16.2, 16, 18.4, 3.2) ||
                    OnSegment(x, y, 16, 18.4, 16, 20, 3.2) || InCircle(x, y, 16, 24.2, 1.9);
           },
           0xFFFFFF},
      });
    case 32516:  // asterisk (information): a blue disc with a white "i"
      return Render({
          {[=](double x, double y) { return InCircle(x, y, c, c, 15); }, 0x00005A},
          {[=](double x, double y) { return InCircle(x, y, c, c, 13.8); }, 0x2050C8},
          {[=](double x, double y) {
             return InCircle(x, y, 16, 9.2, 2.1) || OnSegment(x, y, 16, 14, 16, 24, 3.6);
           },
           0xFFFFFF},
      });
    default:  // application: a small window
      // Row 10 is left out of both inner layers, so the black beneath shows as a line between
      // title bar and body.
      return Render({
          {[](double x, double y) { return x >= 2 && x < 30 && y >= 4 && y < 28; }, 0x000000},
          {[](double x, double y) { return x >= 3 && x < 29 && y >= 5 && y < 10; }, 0x000080},
          {[](double x, double y) { return x >= 3 && x < 29 && y >= 11 && y < 27; }, 0xFFFFFF},
      });
  }
}

}  // namespace

namespace platform::dialogs {

HICON SystemIcon(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return LoadIcon(HINSTANCE(), IDI_HAND);
    case MB_ICONQUESTION:
      return LoadIcon(HINSTANCE(), IDI_QUESTION);
    case MB_ICONEXCLAMATION:
      return LoadIcon(HINSTANCE(), IDI_EXCLAMATION);
    case MB_ICONASTERISK:
      return LoadIcon(HINSTANCE(), IDI_ASTERISK);
    default:
      return HICON();
  }
}

// Copies the pixels out, so the caller's data outlives the icon. On failure the outputs are left
// untouched.
bool IconPixels(HICON icon, std::vector<uint32_t>& argb, int& width, int& height) {
  auto it = Icons().find(icon.value);
  if (it == Icons().end() || it->second.argb.empty()) return false;
  argb = it->second.argb;
  width = it->second.width;
  height = it->second.height;
  return true;
}

}  // namespace platform::dialogs

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return HICON();
  auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  static std::map<std::pair<uint32_t, int>, HICON> loaded;
  auto key = std::make_pair(instance.value, id);
  auto it = loaded.find(key);
  // A remembered handle is reused only while the table still holds its image.
  if (it != loaded.end() && Icons().count(it->second.value)) return it->second;
  IconImage image;
  if (!instance) {
    if (id < 32512 || id > 32516) return HICON();
    image = SystemImage(id);
  } else {
    HRSRC found = FindResource(instance, name, RT_GROUP_ICON);
    // The group name is tried first, then a single image under the same number; DecodeIco accepts
    // the latter in its bare form.
    if (!found) found = FindResource(instance, name, RT_ICON);
    if (!found) return HICON();
    DWORD size = SizeofResource(instance, found);
    HGLOBAL res = LoadResource(instance, found);
    if (!res) return HICON();
    auto* bytes = static_cast<const uint8_t*>(LockResource(res));
    bool ok = bytes && DecodeIco(bytes, size, image);
    // Decoding has copied the pixels by now, so the resource can be released whether it succeeded
    // or not. A failed load is not remembered and will be tried again.
    if (bytes) GlobalUnlock(res);
    FreeResource(res);
    if (!ok) return HICON();
  }
  image.shared = true;
  HICON icon = Keep(std::move(image));
  loaded[key] = icon;
  return icon;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  auto it = Icons().find(icon.value);
  if (it == Icons().end() || !dc) return FALSE;
  const IconImage& img = it->second;
  for (int j = 0; j < img.height; ++j)
    for (int i = 0; i < img.width; ++i) {
      uint32_t px = img.argb[static_cast<size_t>(j * img.width + i)];
      uint32_t a = px >> 24;
      if (a == 0) continue;
      uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
      // Opaque pixels skip the costly read of the DC. The others are mixed, with 127 added for
      // rounding: red 255 at alpha 64 over black gives (16320 + 127) / 255 = 64.
      if (a < 255) {
        COLORREF under = GetPixel(dc, x + i, y + j);
        // GetPixel reports no colour for a point outside the clipping area, so there is nothing to
        // blend with.
        if (under == CLR_INVALID) continue;
        r = (r * a + GetRValue(under) * (255 - a) + 127) / 255;
        g = (g * a + GetGValue(under) * (255 - a) + 127) / 255;
        b = (b * a + GetBValue(under) * (255 - a) + 127) / 255;
      }
      SetPixel(dc, x + i, y + j,
               RGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
    }
  return TRUE;
}

// A shared icon stays in the table, yet the call still reports success.
BOOL DestroyIcon(HICON icon) {
  auto it = Icons().find(icon.value);
  if (it == Icons().end()) return FALSE;
  if (!it->second.shared) Icons().erase(it);
  return TRUE;
}
