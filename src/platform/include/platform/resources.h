// Resources as plain data: the program defines the tables and hands them over at start-up;
// the platform's LoadString, FindResource and the dialog manager look them up by type and
// integer id.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

// One entry of the string table.
struct StringResource {
  UINT id;
  const char* text;
};

// Any other resource: its type (the number of an RT_* value), its integer id and its bytes.
// For RT_DIALOG the data is the dialog manager's template record (platform/dialogs.h) and
// size is sizeof that record.
struct ResourceItem {
  WORD type;
  WORD id;
  const void* data;
  DWORD size;
};

// The help topics: one kHelpTopicsType item (id 1) whose data is an array of these records.
// A body is plain text: paragraphs separated by an empty line, "- " starting a list item, and
// links written [text](context).
constexpr WORD kHelpTopicsType = 0x7F01;
struct HelpTopic {
  DWORD context;
  const char* title;
  const char* body;
};

struct ResourceSet {
  const StringResource* strings = nullptr;
  size_t stringCount = 0;
  const ResourceItem* items = nullptr;
  size_t itemCount = 0;
};

// The program's own set, handed over by its entry before WinMain (kept by the caller).
void SetProgramResources(const ResourceSet* set);
// The set in use: one a test installed, else the program's own, else an empty one.
const ResourceSet& CurrentResources();
// For tests: look resources up in `set` (kept by the caller) from now on; null puts the
// program's own back.
void InstallResourceSet(const ResourceSet* set);

}  // namespace platform
