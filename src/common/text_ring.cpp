// Ten scratch buffers in rotation: returned texts need no allocation and no freeing.
#include "common/text_ring.h"

#include "common/app_state.h"
#include "common/low_resources.h"
#include "platform/kernel.h"

// Serves short-lived texts from one block: NextTextBuffer steps through it and the string helpers
// fill the buffer it returns, so a caller must copy a text it needs for longer. AllocateTextRing
// has to succeed before the first request.
TextRingRecord TextRing;

namespace {
constexpr int kRingBytes = kTextRingBuffers * kTextBufferSize;
HLOCAL ringMemory;
}  // namespace

int AllocateTextRing() {
  ringMemory = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kRingBytes);
  if (!ringMemory) return AbortOnLowResources();
  TextRing.block = static_cast<char*>(LocalLock(ringMemory));
  TextRing.offset = 0;
  return 1;
}

char* NextTextBuffer() {
  // The first request after allocation gets offset 256; from 2304 the step reaches 2560 and wraps
  // to 0.
  TextRing.offset = static_cast<uint16_t>(TextRing.offset + kTextBufferSize);
  if (TextRing.offset >= kRingBytes) TextRing.offset = 0;
  return TextRing.block + TextRing.offset;
}

char* StringTableText(int id) {
  char* buffer = NextTextBuffer();
  if (id == 0 ||
      LoadString(AppState.instance, static_cast<UINT>(id), buffer, kTextBufferSize) == 0) {
    buffer[0] = '\0';
  }
  return buffer;
}

char* StringTableFilter(int id) {
  char* filter = StringTableText(id);
  const int length = lstrlen(filter);
  // Read before the loop, which overwrites this last character too; with the terminator it forms
  // the double NUL that ends a filter.
  const char bar = length ? filter[length - 1] : 0;
  for (int i = 0; i < length; ++i) {
    if (filter[i] == bar) filter[i] = 0;
  }
  return filter;
}

char* StripSpaces(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in != ' ') *out++ = *in;
  }
  *out = '\0';
  return text;
}

void ResetTextRing() {
  if (ringMemory) LocalFree(ringMemory);
  ringMemory = HLOCAL();
  TextRing = TextRingRecord{};
}
