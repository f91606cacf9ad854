// The INI text engine: a file's lines kept as they are, looked up and edited in place.
// Standard library only, so that the fuzz target builds it alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

struct Line {
  std::string text;    // without its line ending
  std::string ending;  // "\n", "\r\n", or "" for a last line without one
};

struct Document {
  bool byteOrderMark = false;  // the file began with a UTF-8 byte-order mark; it is kept
  std::vector<Line> lines;
};

// Any bytes at all: NUL bytes, invalid UTF-8, lines of any length. A leading UTF-8 byte-order
// mark is not part of the first line, here or in the lookups below.
Document Parse(std::string_view bytes);
std::string Serialize(const Document& doc);

// Reading works on the file's text as it is, without building a Document.
// The value of the first `key` in a section named `section` (blanks around the value removed,
// cut at a NUL byte); nothing when there is no such key.
std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key);
std::vector<std::string> KeyNames(std::string_view text, std::string_view section);
std::vector<std::string> SectionNames(std::string_view text);

// Edits; each returns whether the document changed. A name or value that would break the
// line structure (a line break, '=' in a key, ']' in a section name) is refused by Valid*.
bool ValidSection(std::string_view section);
bool ValidKey(std::string_view key);
bool ValidValue(std::string_view value);
bool SetValue(Document& doc, std::string_view section, std::string_view key,
              std::string_view value);
bool RemoveKey(Document& doc, std::string_view section, std::string_view key);
bool RemoveSection(Document& doc, std::string_view section);

}  // namespace platform::ini
