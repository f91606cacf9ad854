// The help text's compiler: a table for good text, a failed build for a repeated context, a
// link that leads nowhere or a heading without its context.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Holds one run's outcome. The status starts at -1, which is neither the 0 of good text nor the 1
// of a fault.
struct Compiled {
  int status = -1;
  std::string table;   // the C++ written
  std::string errors;  // what it said
};

class HelpCompiler : public testing::Test {
 protected:
  quorvel::test::TempDir folder{"help-compiler"};
  const fs::path dir = folder.path();
  Compiled Compile(const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // command below reads it.
    std::ofstream(dir / "in.txt") << text;
    std::string command = std::string(QUORVEL_HELP_COMPILER) + " " + (dir / "in.txt").string() +
                          " " + (dir / "out.cpp").string() + " 2>" + (dir / "err.txt").string();
    Compiled c;
    // std::system returns a wait status, not the exit code: an exit with 1 comes back as 256 on
    // Linux, and WEXITSTATUS makes it 1 again.
    c.status = WEXITSTATUS(std::system(command.c_str()));
    auto read = [](const fs::path& p) {
      std::ifstream in(p);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    // A file that can't be opened reads as empty text, so a run that wrote no table still returns
    // normally.
    c.table = read(dir / "out.cpp");
    c.errors = read(dir / "err.txt");
    return c;
  }
};

TEST_F(HelpCompiler, JoinsAParagraphsLinesAndKeepsListItemsApart) {
  Compiled c = Compile(
      "Notes for the writer.\n"
      "# 0 Contents\n\nSee [the clock](5).\n\n"
      "# 5 The \"clock\"\nFirst line\nsecond line.\n\n- one\n- two \\ three\n");
  ASSERT_EQ(c.status, 0) << c.errors;
  // The table is C++ source, so a quote in a title must appear there with its backslash; this
  // literal escapes both once more.
  EXPECT_NE(c.table.find("{5, \"The \\\"clock\\\"\""), std::string::npos) << c.table;
  EXPECT_NE(c.table.find("\"First line second line.\\n\""), std::string::npos) << c.table;
  EXPECT_NE(c.table.find("\"- one\\n\""), std::string::npos) << c.table;
  // The topic's last line carries no \n, unlike the item before it.
  EXPECT_NE(c.table.find("\"- two \\\\ three\""), std::string::npos) << c.table;
  EXPECT_NE(c.table.find("kHelpTopicCount = 2;"), std::string::npos);
  EXPECT_EQ(c.table.find("Notes for the writer"), std::string::npos);
}

struct Fault {
  const char* text;
  const char* said;
};

// The base is already a test fixture, so only the parameter interface is added.
class HelpCompilerFaults : public HelpCompiler, public testing::WithParamInterface<Fault> {};

TEST_P(HelpCompilerFaults, FailTheBuildWithTheLine) {
  Compiled c = Compile(GetParam().text);
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.errors.find(GetParam().said), std::string::npos) << c.errors;
}

INSTANTIATE_TEST_SUITE_P(
    HelpCompiler, HelpCompilerFaults,
    testing::Values(Fault{"# 1 A\ntext\n# 1 B\nmore\n", "in.txt:3: topic 1 is there twice"},
                    Fault{"# 1 A\nsee [b](2)\n", "links to \"2\", which is no topic"},
                    Fault{"# 1 A\nsee [b](x)\n", "links to \"x\""},
                    Fault{"# A title\ntext\n", "in.txt:1: a heading is"},
                    Fault{"# 1 A\n", "topic 1 is empty"}));

}  // namespace
