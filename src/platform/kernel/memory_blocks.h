// Inside the kernel: global blocks that lend out data the kernel does not own (resources).
#pragma once

#include "platform/types.h"

namespace platform::kernel {

// A movable global block over `data` (counted as an allocation); GlobalFree forgets it
// without freeing the data.
HGLOBAL BorrowedGlobal(const void* data, DWORD size);
bool IsBorrowedGlobal(HGLOBAL mem);

}  // namespace platform::kernel
