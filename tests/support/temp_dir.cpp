/*
 * Gives a test a directory and environment settings of its own and undoes both in the destructors,
 * with an empty path_ marking a directory already gone.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quorvel::test {

TempDir::TempDir(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/";
  pattern.append(prefix).append("-XXXXXX");
  // mkdtemp replaces the six X's inside pattern itself, so path_ can be taken only afterwards.
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make the temporary directory %s: %s\n", pattern.c_str(),
                 std::strerror(errno));
    // _Exit flushes no stdio buffers, so stdout is written out by hand first.
    std::fflush(stdout);
    std::_Exit(1);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (!keep_) Remove();
}

std::string TempDir::operator/(std::string_view name) const {
  return (std::filesystem::path(path_) / name).string();
}

void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ignored;  // a test that already failed must not fail again for this
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied, since the setenv below may invalidate getenv's pointer.
  if (const char* was = std::getenv(name)) previous_ = was;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace quorvel::test
