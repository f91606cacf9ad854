// Local and global memory blocks over the C heap, and the fault-injection switch.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "internal/fault_injection.h"
#include "kernel/memory_blocks.h"
#include "platform/kernel.h"

namespace platform {

namespace {
// The creation number that is to fail, counted from 1; 0 turns the failing off.
std::atomic<uint32_t> failAt{0};
std::atomic<uint32_t> counted{0};
}  // namespace

// Counting starts afresh, so with n = 3 the next two creations succeed, the third fails and later
// ones succeed again.
void FailNthResourceCreation(uint32_t n) {
  counted = 0;
  failAt = n;
}

uint32_t ResourceCreationCount() {
  return counted;
}

namespace internal {

bool CountResourceCreation() {
  // The number comes from the atomic increment itself, so threads creating at the same time get
  // different numbers and only one of them meets failAt.
  uint32_t number = ++counted;
  return failAt == 0 || number != failAt;
}

}  // namespace internal

namespace kernel {

namespace {

struct Block {
  void* data = nullptr;
  // The size asked for, which may be 0 although the data then holds one byte.
  size_t size = 0;
  UINT flags = 0;
  // Counted for movable blocks only; fixed ones stay at 0.
  int locks = 0;
  bool used = false;
  bool borrowed = false;  // a loaded resource: the data is not ours to free
  // Survives the freeing of the block, so that the slot's next user gets a different handle.
  uint32_t generation = 0;
};

// A handle is the slot number (1-based, low 20 bits) with the slot's generation above it, so
// a handle that was freed does not name the block that reuses its slot.
constexpr uint32_t kSlotBits = 20;
// Slot 5 in generation 2 gives the handle 0x00200005.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

// The methods take no lock themselves; callers hold `lock` around them and while using a Block
// pointer. Such a pointer is good only until the next Add, which may move the vector.
struct Heap {
  std::mutex lock;
  std::vector<Block> blocks;
  std::vector<uint32_t> freeSlots;

  Block* Find(uint32_t handle) {
    uint32_t slot = handle & kSlotMask;
    // Slot 0 is never given out, so a zero handle finds nothing.
    if (slot == 0 || slot > blocks.size()) return nullptr;
    Block& b = blocks[slot - 1];
    if (!b.used || b.generation != (handle >> kSlotBits)) return nullptr;
    return &b;
  }

  uint32_t Add(void* data, size_t size, UINT flags, bool borrowed) {
    uint32_t slot;
    if (!freeSlots.empty()) {
      slot = freeSlots.back();
      freeSlots.pop_back();
    } else {
      if (blocks.size() >= kSlotMask) return 0;
      blocks.emplace_back();
      slot = static_cast<uint32_t>(blocks.size());
    }
    Block& b = blocks[slot - 1];
    // The 12 bits run from 1 to 4095 and then back to 1. A new slot starts at 0 and so gets
    // generation 1.
    b.generation = (b.generation + 1) & ((1u << (32 - kSlotBits)) - 1);
    if (b.generation == 0) b.generation = 1;
    b.data = data;
    b.size = size;
    b.flags = flags;
    b.locks = 0;
    b.used = true;
    b.borrowed = borrowed;
    return (b.generation << kSlotBits) | slot;
  }

  // The lock count is not consulted, so a locked block is freed as well and pointers to its data
  // die with it.
  bool Remove(uint32_t handle) {
    Block* b = Find(handle);
    if (!b) return false;
    if (!b->borrowed) std::free(b->data);
    b->data = nullptr;
    b->used = false;
    freeSlots.push_back(handle & kSlotMask);
    return true;
  }
};

// Each heap numbers its own slots, so the same handle value may name one block here and another in
// the global heap.
Heap& LocalHeap() {
  static Heap heap;
  return heap;
}
Heap& GlobalHeap() {
  static Heap heap;
  return heap;
}

uint32_t Alloc(Heap& heap, UINT flags, size_t bytes) {
  if (!internal::CountResourceCreation()) return 0;
  // malloc(0) may return null, which would look like a failure, so an empty block gets one byte.
  size_t size = bytes ? bytes : 1;
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
  if (!data) return 0;
  std::lock_guard guard(heap.lock);
  uint32_t handle = heap.Add(data, bytes, flags & ~GMEM_ZEROINIT, false);
  // With no slot left nothing owns the data, so it is released here.
  if (!handle) std::free(data);
  return handle;
}

uint32_t ReAlloc(Heap& heap, uint32_t handle, size_t bytes, UINT flags, UINT modifyFlag) {
  std::unique_lock guard(heap.lock);
  Block* b = heap.Find(handle);
  // Borrowed data did not come from the C heap, so realloc must not touch it.
  if (!b || b->borrowed) return 0;
  // Only the movable flag changes; size and data stay, and this does not count as a creation.
  if (flags & modifyFlag) {
    b->flags = (b->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
    return handle;
  }
  guard.unlock();
  if (!internal::CountResourceCreation()) return 0;
  guard.lock();
  // The lock was let go while counting, and another thread may have freed the block or moved the
  // table, so the old pointer cannot be used.
  b = heap.Find(handle);
  if (!b) return 0;
  size_t size = bytes ? bytes : 1;
  // On failure the old data and the handle stay valid. On success the data may have moved, so
  // pointers from an earlier Lock must be fetched again.
  void* data = std::realloc(b->data, size);
  if (!data) return 0;
  // Only the growth is cleared: from 10 to 16 bytes, the six from offset 10. This needs the old
  // b->size, so it comes before the update.
  if ((flags & GMEM_ZEROINIT) && bytes > b->size)
    std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
  b->data = data;
  b->size = bytes;
  return handle;
}

// The mutex guards the table, not the data, which the caller uses after it is released.
void* Lock(Heap& heap, uint32_t handle) {
  std::lock_guard guard(heap.lock);
  Block* b = heap.Find(handle);
  if (!b) return nullptr;
  if (b->flags & GMEM_MOVEABLE) ++b->locks;
  return b->data;
}

// TRUE means locks remain. FALSE covers the last unlock, a fixed block and an unknown handle
// alike.
BOOL Unlock(Heap& heap, uint32_t handle) {
  std::lock_guard guard(heap.lock);
  Block* b = heap.Find(handle);
  if (!b) return FALSE;
  if (b->locks > 0) --b->locks;
  return b->locks > 0;
}

// 0 stands for an unknown handle as well as for an empty block.
size_t Size(Heap& heap, uint32_t handle) {
  std::lock_guard guard(heap.lock);
  Block* b = heap.Find(handle);
  return b ? b->size : 0;
}

}  // namespace

// The data must outlive the handle, since only its address is stored. GlobalLock hands it out
// without const, though the caller may have passed read-only memory.
HGLOBAL BorrowedGlobal(const void* data, DWORD size) {
  if (!internal::CountResourceCreation()) return 0;
  Heap& heap = GlobalHeap();
  std::lock_guard guard(heap.lock);
  return HGLOBAL(heap.Add(const_cast<void*>(data), size, GMEM_MOVEABLE, true));
}

bool IsBorrowedGlobal(HGLOBAL mem) {
  Heap& heap = GlobalHeap();
  std::lock_guard guard(heap.lock);
  Block* b = heap.Find(mem.value);
  return b && b->borrowed;
}

}  // namespace kernel
}  // namespace platform

using namespace platform::kernel;

// Alloc tests the GMEM_ flags for local blocks too, so LMEM_ZEROINIT and LMEM_MOVEABLE must have
// the same values as their global counterparts.
HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  return HLOCAL(Alloc(LocalHeap(), flags, bytes));
}

HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags) {
  return HLOCAL(ReAlloc(LocalHeap(), mem.value, bytes, flags, LMEM_MODIFY));
}

void* LocalLock(HLOCAL mem) {
  return Lock(LocalHeap(), mem.value);
}
BOOL LocalUnlock(HLOCAL mem) {
  return Unlock(LocalHeap(), mem.value);
}
// A null handle means success; a handle that names no block is returned as it came.
HLOCAL LocalFree(HLOCAL mem) {
  std::lock_guard guard(LocalHeap().lock);
  return LocalHeap().Remove(mem.value) ? HLOCAL() : mem;
}
UINT LocalSize(HLOCAL mem) {
  return static_cast<UINT>(Size(LocalHeap(), mem.value));
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  return HGLOBAL(Alloc(GlobalHeap(), flags, bytes));
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
  return HGLOBAL(ReAlloc(GlobalHeap(), mem.value, bytes, flags, GMEM_MODIFY));
}

void* GlobalLock(HGLOBAL mem) {
  return Lock(GlobalHeap(), mem.value);
}
BOOL GlobalUnlock(HGLOBAL mem) {
  return Unlock(GlobalHeap(), mem.value);
}
// Reports like LocalFree. For a borrowed block only the slot is given up.
HGLOBAL GlobalFree(HGLOBAL mem) {
  std::lock_guard guard(GlobalHeap().lock);
  return GlobalHeap().Remove(mem.value) ? HGLOBAL() : mem;
}
DWORD GlobalSize(HGLOBAL mem) {
  return static_cast<DWORD>(Size(GlobalHeap(), mem.value));
}
