// Scratch texts handed out in rotation, and the string-table and space helpers over them.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int kTextBufferSize = 256;
inline constexpr int kTextRingBuffers = 10;

struct TextRingRecord {
  char* block = nullptr;  // kTextRingBuffers * kTextBufferSize bytes, zero-filled
  uint16_t offset = 0;    // byte offset of the buffer handed out last
};

extern TextRingRecord TextRing;

// 1, or 0 after AbortOnLowResources.
int AllocateTextRing();
// A 256-byte buffer; it is handed out again ten requests later.
char* NextTextBuffer();
// The string with this id in a ring buffer; empty for 0 or a missing string.
char* StringTableText(int id);
// A file dialog's filter from the string table: its last character separates the texts, and
// each occurrence becomes a NUL.
char* StringTableFilter(int id);
// Removes every space (code 32) in place and returns the same text.
char* StripSpaces(char* text);

// Frees the ring (a fresh session in the same process); the program itself never frees it.
void ResetTextRing();
