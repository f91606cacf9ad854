// The lstr* text functions and wsprintf.
#include <algorithm>
#include <cstring>

#include "platform/kernel.h"

// A null `src` copies as an empty string. Nothing bounds the copy: `dest` must have room for the
// text and its zero.
LPSTR lstrcpy(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  std::strcpy(dest, src ? src : "");
  return dest;
}

// `n` counts the final zero: with n = 4, "hello" becomes "hel". When `n` is zero or less the
// buffer is left untouched, without even a terminator.
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int n) {
  if (!dest || n <= 0) return dest;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

LPSTR lstrcat(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  std::strcat(dest, src ? src : "");
  return dest;
}

int lstrlen(LPCSTR s) {
  return s ? static_cast<int>(std::strlen(s)) : 0;
}

int lstrcmp(LPCSTR a, LPCSTR b) {
  return std::strcmp(a ? a : "", b ? b : "");
}

// Folds ASCII letters only, whatever the locale; other bytes compare by their plain value.
static int FoldCase(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    int d = FoldCase(*p) - FoldCase(*q);
    // Testing one string for its end is enough: with no difference, both are at their zero
    // together. "a" against "B" gives 97 - 98 = -1.
    if (d != 0 || *p == 0) return d;
  }
}

namespace {

// Writes into a buffer of kWsprintfLimit bytes, dropping what does not fit.
struct Output {
  char* out;
  int length = 0;
  void Put(char c) {
    // The last byte stays free for the zero that wvsprintf writes at out[length].
    if (length < kWsprintfLimit - 1) out[length++] = c;
  }
  void Repeat(char c, int n) {
    for (; n > 0; --n) Put(c);
  }
};

struct FieldFormat {
  bool left = false;
  bool zero = false;
  bool prefix = false;
  int width = 0;
  // -1 means no precision was given, while a bare '.' gives 0. Only %s looks at it.
  int precision = -1;
};

// Pads sign and body to the field width; a body wider than the field is not cut, as Repeat ignores
// a negative count. For width 6, sign "-" and body "42" the pad is 3: "   -42" by default,
// "-00042" with `zero`, "-42   " with `left`, which wins when both are set.
void PutField(Output& o, const FieldFormat& field, const char* sign, const char* body,
              int bodyLength) {
  int signLength = static_cast<int>(std::strlen(sign));
  int pad = field.width - signLength - bodyLength;
  if (field.left) {
    for (const char* s = sign; *s; ++s) o.Put(*s);
    for (int i = 0; i < bodyLength; ++i) o.Put(body[i]);
    o.Repeat(' ', pad);
  } else if (field.zero) {
    for (const char* s = sign; *s; ++s) o.Put(*s);
    o.Repeat('0', pad);
    for (int i = 0; i < bodyLength; ++i) o.Put(body[i]);
  } else {
    o.Repeat(' ', pad);
    for (const char* s = sign; *s; ++s) o.Put(*s);
    for (int i = 0; i < bodyLength; ++i) o.Put(body[i]);
  }
}

// Digits come out lowest first and are then reversed. The do-while makes 0 give "0". No terminator
// is written, so callers must use the returned length; 32 bits need at most 10 decimal digits,
// which fits the 16-byte buffers.
int Digits(char* buf, uint32_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[16];
  int n = 0;
  do {
    tmp[n++] = digits[value % base];
    value /= base;
  } while (value);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

}  // namespace

int wvsprintf(LPSTR out, LPCSTR format, va_list args) {
  if (!out) return 0;
  Output o{out};
  for (const char* f = format ? format : ""; *f; ++f) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    const char* start = f++;
    FieldFormat field;
    // Flags may come in any order and repeat. Leading zeros are taken here, so "%08x" reaches the
    // width loop as 8.
    for (;; ++f) {
      if (*f == '-')
        field.left = true;
      else if (*f == '0')
        field.zero = true;
      else if (*f == '#')
        field.prefix = true;
      else
        break;
    }
    // Clamped at each digit, so a long run of digits cannot overflow the int.
    for (; *f >= '0' && *f <= '9'; ++f)
      field.width = std::min(field.width * 10 + (*f - '0'), kWsprintfLimit);
    if (*f == '.') {
      field.precision = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f)
        field.precision = std::min(field.precision * 10 + (*f - '0'), kWsprintfLimit);
    }
    if (*f == 'l' || *f == 'h') ++f;  // LONG and DWORD are 32 bits, as int is
    char body[16];
    switch (*f) {
      case 'd':
      case 'i': {
        int32_t v = va_arg(args, int32_t);
        // Negated as unsigned, because the lowest int32_t has no positive counterpart: -2147483648
        // gives 2147483648.
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        PutField(o, field, v < 0 ? "-" : "", body, Digits(body, magnitude, 10, false));
        break;
      }
      case 'u':
        PutField(o, field, "", body, Digits(body, va_arg(args, uint32_t), 10, false));
        break;
      case 'x':
      case 'X': {
        bool upper = *f == 'X';
        uint32_t v = va_arg(args, uint32_t);
        // The prefix travels as the sign, so zeros go after it: "%#06x" with 255 gives "0x00ff".
        // Zero gets no prefix.
        PutField(o, field, field.prefix && v ? (upper ? "0X" : "0x") : "", body,
                 Digits(body, v, 16, upper));
        break;
      }
      case 'c':
        body[0] = static_cast<char>(va_arg(args, int));
        field.zero = false;
        PutField(o, field, "", body, 1);
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        int n = 0;
        while (s[n] && (field.precision < 0 || n < field.precision) && n < kWsprintfLimit) ++n;
        // Text is padded with spaces even when the format asks for zeros. The length was cut to
        // the precision above: "%.3s" of "hello" gives "hel".
        field.zero = false;
        PutField(o, field, "", s, n);
        break;
      }
      case '%':
        o.Put('%');
        break;
      case 0:
        // A lone '%' at the end: written as it stands.
        for (const char* s = start; *s; ++s) o.Put(*s);
        // Steps back from the terminator, so that the loop's own ++f lands on it and stops instead
        // of running past the end of the format.
        --f;
        break;
      default:
        // Not a conversion: the character itself, as Windows does.
        o.Put(*f);
        break;
    }
  }
  out[o.length] = 0;
  return o.length;
}

int wsprintf(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(out, format, args);
  va_end(args);
  return n;
}
