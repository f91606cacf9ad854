// Resources the program handed over: the string table and typed items by type and id.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "kernel/memory_blocks.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace platform {

namespace {
// The fallback when neither pointer below is set, so CurrentResources can return a reference and
// its callers need no null test.
const ResourceSet kNoResources;
std::atomic<const ResourceSet*> program{nullptr};
// Wins over `program` while it is not null. Both pointers are borrowed, so a set has to outlive
// its time here.
std::atomic<const ResourceSet*> installed{nullptr};
}  // namespace

void SetProgramResources(const ResourceSet* set) {
  program = set;
}

const ResourceSet& CurrentResources() {
  if (const ResourceSet* set = installed) return *set;
  if (const ResourceSet* set = program) return *set;
  return kNoResources;
}

// Null takes the installed set away again, and lookups fall back to the program's own. An HRSRC is
// only a position, so one found before a switch names whatever item has that place in the new set.
void InstallResourceSet(const ResourceSet* set) {
  installed = set;
}

}  // namespace platform

using platform::CurrentResources;

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  buffer[0] = 0;
  const platform::ResourceSet& set = CurrentResources();
  for (size_t i = 0; i < set.stringCount; ++i) {
    // An entry without text does not end the search; a later one with the same id can still
    // answer.
    if (set.strings[i].id != id || !set.strings[i].text) continue;
    lstrcpyn(buffer, set.strings[i].text, bufferSize);
    return lstrlen(buffer);
  }
  return 0;
}

// An HRSRC is the item's place in the set, plus one.
HRSRC FindResource(HINSTANCE, LPCSTR name, LPCSTR type) {
  // Only integer ids are looked up; a name or type given as a string finds nothing.
  if (!IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) return 0;
  auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  auto kind = static_cast<WORD>(reinterpret_cast<uintptr_t>(type));
  const platform::ResourceSet& set = CurrentResources();
  for (size_t i = 0; i < set.itemCount; ++i)
    if (set.items[i].type == kind && set.items[i].id == id)
      return HRSRC(static_cast<uint32_t>(i + 1));
  return 0;
}

static const platform::ResourceItem* ItemOf(HRSRC resource) {
  const platform::ResourceSet& set = CurrentResources();
  // The upper bound is inclusive because values start at one: with 3 items, value 3 is valid and
  // gives items[2].
  if (!resource || resource.value > set.itemCount) return nullptr;
  return &set.items[resource.value - 1];
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
  const platform::ResourceItem* item = ItemOf(resource);
  if (!item) return 0;
  return platform::kernel::BorrowedGlobal(item->data, item->size);
}

void* LockResource(HGLOBAL loaded) {
  if (!platform::kernel::IsBorrowedGlobal(loaded)) return nullptr;
  return GlobalLock(loaded);
}

BOOL FreeResource(HGLOBAL loaded) {
  if (!platform::kernel::IsBorrowedGlobal(loaded)) return TRUE;
  // GlobalFree returns null on success and the handle on failure, so TRUE here means the block was
  // not freed.
  return GlobalFree(loaded) ? TRUE : FALSE;
}

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
  const platform::ResourceItem* item = ItemOf(resource);
  return item ? item->size : 0;
}
