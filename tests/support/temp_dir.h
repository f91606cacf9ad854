// A temporary directory for one test, removed with everything in it when the object goes,
// whether the test passed or failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::test {

class TempDir {
 public:
  // Makes $TMPDIR/PREFIX-XXXXXX (/tmp without $TMPDIR). A test that cannot have one ends at
  // once, saying why.
  explicit TempDir(std::string_view prefix = "quorvel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A name inside it.
  std::string operator/(std::string_view name) const;
  // Removes it now; nothing is left to remove afterwards.
  void Remove();
  // Leaves it in place, to be looked at after the test.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// Sets an environment variable (or unsets it, given null) while it lives, then puts back what
// was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points $TMPDIR at a directory while it lives, so that the temporary directories of later
// tests in the same process are made where they belong.
class ScopedTmpdir : public ScopedEnv {
 public:
  explicit ScopedTmpdir(const std::string& dir) : ScopedEnv("TMPDIR", dir.c_str()) {}
};

}  // namespace quorvel::test
