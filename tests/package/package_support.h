// Helpers of the install and package tests: shell commands with their output, temporary
// folders that go away with the test, whole files.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace packagetest {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;     // the exit code, -1 when the command did not end by itself
  std::string output;  // what it wrote to stdout (add 2>&1 for stderr too)
};

inline Outcome Shell(const std::string& command) {
  Outcome out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.output.append(buffer, n);
  const int st = pclose(pipe);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using quorvel::test::TempDir;

}  // namespace packagetest
