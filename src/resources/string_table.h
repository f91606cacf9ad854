// The program's texts by id: the string table behind LoadString.
#pragma once

#include <cstddef>

#include "platform/resources.h"

namespace resources {

// Sorted by id, each id once.
extern const platform::StringResource kStringTable[];
extern const size_t kStringTableCount;

}  // namespace resources
