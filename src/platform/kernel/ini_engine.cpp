/*
 * Reads and edits INI text line by line, leaving whatever it does not understand as it was.
 * Lookups scan the raw text and stop as soon as they can, while edits work on a Document made by
 * Parse and turned back into bytes by Serialize. Both ways classify a line through SectionOf and
 * KeyOf, so an edit lands on the same line a lookup would read. Names compare without regard to
 * ASCII case, and sections of the same name are read as one. The edits do not check their
 * arguments, so the Valid* tests belong before SetValue.
 */
#include "kernel/ini_engine.h"

#include <algorithm>

namespace platform::ini {

namespace {

// Only space and tab count; a stray carriage return or NUL stays part of the text.
bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// The result still points into the caller's bytes, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
  // substr clamps to the text's length, so input shorter than the mark simply compares unequal.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  return text;
}

// ASCII only and independent of the locale; the bytes of UTF-8 letters pass through and must match
// exactly.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

// A section header "[name]": the trimmed name, else nothing.
std::optional<std::string_view> SectionOf(std::string_view text) {
  // Text after the first ']' is ignored, so "[ Fonts ] x" names "Fonts". "[]" is a section with an
  // empty name, and "[Fonts" without a bracket is no header.
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

bool Comment(std::string_view text) {
  std::string_view t = Trim(text);
  return !t.empty() && t.front() == ';';
}

// A key line "key = value": the trimmed key and where the value starts.
struct KeyLine {
  std::string_view key;
  size_t valueAt = 0;
};

// The first '=' divides the line: "a = b=c" has the key "a" and valueAt 3, leaving "b=c" as the
// value. valueAt counts in the untrimmed line, so SetValue can cut the line there.
std::optional<KeyLine> KeyOf(std::string_view text) {
  // Needed before looking for '=', since "; a=1" and "[a=1]" contain one too.
  if (Comment(text) || SectionOf(text)) return std::nullopt;
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(text.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, eq + 1};
}

std::string ValueOf(std::string_view text, size_t valueAt) {
  // valueAt may equal the line's length, as in "a=", which gives an empty value.
  std::string_view v = text.substr(valueAt);
  size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  return std::string(Trim(v));
}

// Calls `visit(line)` for every line of the text, its ending removed, until it returns false.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  text = WithoutByteOrderMark(text);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A carriage return is dropped only in front of a line feed. On a last line without one it
    // stays in the text, just as in Parse.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line)) return;
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
}

// Calls `visit(line, key)` for every key line of every section named `section` in the text.
template <class Visit>
void ForEachKeyIn(std::string_view text, std::string_view section, Visit visit) {
  // Keys above the first header belong to no section and are never visited.
  bool inside = false;
  ForEachLine(text, [&](std::string_view line) {
    if (auto name = SectionOf(line)) {
      inside = SameName(*name, section);
      return true;
    }
    if (!inside) return true;
    if (auto k = KeyOf(line)) return visit(line, *k);
    return true;
  });
}

// Calls `visit(index, key)` for every key line of every section named `section`, until it
// returns false.
template <class Visit>
void ForEachKey(const Document& doc, std::string_view section, Visit visit) {
  // The Document counterpart of ForEachKeyIn, with the same rules. `visit` must not add or remove
  // lines, because the loop holds indexes and a reference into them; callers note the index and
  // edit afterwards.
  bool inside = false;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const std::string& text = doc.lines[i].text;
    if (auto name = SectionOf(text)) {
      inside = SameName(*name, section);
      continue;
    }
    if (!inside) continue;
    if (auto k = KeyOf(text))
      if (!visit(i, *k)) return;
  }
}

// The ending new lines take: the file's own (its first line's), else LF.
std::string EndingOf(const Document& doc) {
  for (const Line& line : doc.lines)
    if (!line.ending.empty()) return line.ending;
  return "\n";
}

// Needed before anything is appended: without it "a=1" and a new "b=2" would be written as
// "a=1b=2".
void EndLastLine(Document& doc, const std::string& ending) {
  if (!doc.lines.empty() && doc.lines.back().ending.empty()) doc.lines.back().ending = ending;
}

}  // namespace

// Nothing is rejected or tidied, so serializing an unedited Document gives back the same bytes. A
// line feed at the very end ends the last line and starts no empty one.
Document Parse(std::string_view bytes) {
  Document doc;
  std::string_view rest = WithoutByteOrderMark(bytes);
  doc.byteOrderMark = rest.size() != bytes.size();
  bytes = rest;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t nl = bytes.find('\n', at);
    Line line;
    if (nl == std::string_view::npos) {
      line.text.assign(bytes.substr(at));
      at = bytes.size();
    } else {
      size_t end = nl;
      // The end > at test covers an empty line, where the byte before belongs to the previous line
      // or, at the start of the text, does not exist.
      if (end > at && bytes[end - 1] == '\r') {
        --end;
        line.ending = "\r\n";
      } else {
        line.ending = "\n";
      }
      line.text.assign(bytes.substr(at, end - at));
      at = nl + 1;
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out;
  size_t total = 0;
  for (const Line& line : doc.lines) total += line.text.size() + line.ending.size();
  if (doc.byteOrderMark) out += kByteOrderMark;
  out.reserve(out.size() + total);
  for (const Line& line : doc.lines) {
    out += line.text;
    out += line.ending;
  }
  return out;
}

// The first match wins, also across repeated sections. A key with nothing after '=' gives an empty
// string, which differs from no result.
std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key) {
  key = Trim(key);
  section = Trim(section);
  std::optional<std::string> found;
  ForEachKeyIn(text, section, [&](std::string_view line, const KeyLine& k) {
    if (!SameName(k.key, key)) return true;
    found = ValueOf(line, k.valueAt);
    return false;
  });
  return found;
}

namespace {
void AddName(std::vector<std::string>& names, std::string_view name) {
  // Names differing only in case count as one; the first spelling and the order of appearance are
  // kept.
  bool seen = std::any_of(names.begin(), names.end(),
                          [&](const std::string& n) { return SameName(n, name); });
  if (!seen) names.emplace_back(name);
}
}  // namespace

std::vector<std::string> KeyNames(std::string_view text, std::string_view section) {
  std::vector<std::string> names;
  ForEachKeyIn(text, Trim(section), [&](std::string_view, const KeyLine& k) {
    AddName(names, k.key);
    return true;
  });
  return names;
}

std::vector<std::string> SectionNames(std::string_view text) {
  std::vector<std::string> names;
  ForEachLine(text, [&](std::string_view line) {
    if (auto name = SectionOf(line)) AddName(names, *name);
    return true;
  });
  return names;
}

// A '[' is allowed because SectionOf reads up to the first ']'. An empty name passes as well.
bool ValidSection(std::string_view section) {
  return section.find_first_of("]\r\n") == std::string_view::npos;
}

// A leading ';' or '[' would make the written line read back as a comment or a header, and a '='
// would end the key too early.
bool ValidKey(std::string_view key) {
  std::string_view k = Trim(key);
  return !k.empty() && k.front() != ';' && k.front() != '[' &&
         k.find_first_of("=\r\n") == std::string_view::npos;
}

bool ValidValue(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos;
}

// Changes the first match, the one Find returns; otherwise adds the key to the first section of
// that name, or adds a new section at the end.
bool SetValue(Document& doc, std::string_view section, std::string_view key,
              std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  std::optional<size_t> existing;
  ForEachKey(doc, section, [&](size_t i, const KeyLine& k) {
    if (!SameName(k.key, key)) return true;
    existing = i;
    return false;
  });
  if (existing) {
    // The key keeps its spelling and the spacing around '='; only the value changes.
    std::string& text = doc.lines[*existing].text;
    // KeyOf cannot come back empty here, since ForEachKey has just accepted this very line.
    size_t valueAt = KeyOf(text)->valueAt;
    std::string updated = text.substr(0, valueAt);
    // Blanks after '=' shrink to one space and trailing ones go: "Size =  10" set to 12 becomes
    // "Size = 12", while "Size=10" becomes "Size=12".
    if (valueAt < text.size() && Blank(text[valueAt])) updated += ' ';
    updated += value;
    if (updated == text) return false;
    text = std::move(updated);
    return true;
  }

  std::string ending = EndingOf(doc);
  Line line{std::string(key) + "=" + std::string(value), ending};
  // After the last line that is not blank in the first section of that name.
  std::optional<size_t> header, lastFilled;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    auto name = SectionOf(doc.lines[i].text);
    if (name) {
      if (header) break;
      // Starting lastFilled at the header puts the first key of an empty section right below it.
      // With "[A]", "x=1", "", "[B]" the new key goes in at index 2, so the blank line still
      // separates the sections.
      if (SameName(*name, section)) header = lastFilled = i;
      continue;
    }
    if (header && !Trim(doc.lines[i].text).empty()) lastFilled = i;
  }
  if (header) {
    size_t at = *lastFilled + 1;
    if (at == doc.lines.size()) EndLastLine(doc, ending);
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
  }
  EndLastLine(doc, ending);
  // One blank line sets the new section apart, unless the text is empty or already ends in one.
  if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back({"", ending});
  doc.lines.push_back({"[" + std::string(section) + "]", ending});
  doc.lines.push_back(std::move(line));
  return true;
}

// Every duplicate goes, in all sections of that name; a leftover one would otherwise become the
// value Find returns.
bool RemoveKey(Document& doc, std::string_view section, std::string_view key) {
  key = Trim(key);
  std::vector<size_t> doomed;
  ForEachKey(doc, Trim(section), [&](size_t i, const KeyLine& k) {
    if (SameName(k.key, key)) doomed.push_back(i);
    return true;
  });
  // Erasing from the back keeps the remaining indexes right: with 2 and 5 doomed, removing 2 first
  // would shift 5 to 4.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*it));
  return !doomed.empty();
}

// A section reaches from its header to the next header, so its comments and blank lines go with
// it. Repeated sections of the same name are removed too.
bool RemoveSection(Document& doc, std::string_view section) {
  section = Trim(section);
  std::vector<Line> kept;
  kept.reserve(doc.lines.size());
  bool inside = false, changed = false;
  for (Line& line : doc.lines) {
    if (auto name = SectionOf(line.text)) inside = SameName(*name, section);
    if (inside) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  // The kept lines were moved out of the old vector, so it has to be replaced even when nothing
  // was removed.
  doc.lines = std::move(kept);
  return changed;
}

}  // namespace platform::ini
