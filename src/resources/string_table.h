// The program's texts by id, as the string table behind LoadString.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources {

struct StringEntry {
  uint16_t id;
  const char* text;
};

// Sorted by id, each id once.
extern const StringEntry kStringTable[];
extern const size_t kStringTableCount;

// The text of an id, or null when the table has none.
const char* FindString(uint16_t id);

}  // namespace resources
