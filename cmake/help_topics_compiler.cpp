// Turns the help text of src/resources (one topic per "# CONTEXT Title" heading) into the
// C++ table of help topics that the resource set hands to the help viewer.
//
//   help_topics_compiler INPUT.txt OUTPUT.cpp
//
// Lines before the first heading are notes for the writer. In a topic, the lines of a
// paragraph are joined; an empty line ends a paragraph; a line starting with "- " is a list
// item. Links are [text](CONTEXT). A repeated context or a link to a context without a topic
// fails the build, so the help never sends a reader nowhere.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Topic {
  unsigned long context = 0;
  std::string title;
  std::vector<std::string> paragraphs;
  int line = 0;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n\"\n     \"";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: help_topics_compiler INPUT.txt OUTPUT.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::vector<Topic> topics;
  std::string line;
  bool inParagraph = false;
  int number = 0;
  const std::regex heading(R"(^#\s+(\d+)\s+(.+)$)");
  bool failed = false;
  auto fail = [&](int at, const std::string& what) {
    std::cerr << argv[1] << ":" << at << ": " << what << "\n";
    failed = true;
  };
  while (std::getline(in, line)) {
    ++number;
    std::string text = Trim(line);
    std::smatch m;
    if (!text.empty() && text[0] == '#') {
      if (!std::regex_match(text, m, heading)) {
        fail(number, "a heading is \"# CONTEXT Title\"");
        continue;
      }
      Topic t;
      t.context = std::stoul(m[1]);
      t.title = Trim(m[2]);
      t.line = number;
      topics.push_back(t);
      inParagraph = false;
      continue;
    }
    if (topics.empty()) continue;  // the writer's notes
    auto& paragraphs = topics.back().paragraphs;
    if (text.empty()) {
      inParagraph = false;
    } else if (text.rfind("- ", 0) == 0 || !inParagraph) {
      paragraphs.push_back(text);
      inParagraph = true;
    } else {
      paragraphs.back() += " " + text;
    }
  }

  std::set<unsigned long> contexts;
  for (const Topic& t : topics) {
    if (!contexts.insert(t.context).second)
      fail(t.line, "topic " + std::to_string(t.context) + " is there twice");
    if (t.paragraphs.empty()) fail(t.line, "topic " + std::to_string(t.context) + " is empty");
  }
  const std::regex link(R"(\[([^\]]+)\]\(([^)]*)\))");
  for (const Topic& t : topics)
    for (const std::string& p : t.paragraphs)
      for (std::sregex_iterator i(p.begin(), p.end(), link), end; i != end; ++i) {
        std::string target = (*i)[2];
        if (target.empty() || target.find_first_not_of("0123456789") != std::string::npos ||
            !contexts.count(std::stoul(target)))
          fail(t.line, "topic " + std::to_string(t.context) + " links to \"" + target +
                           "\", which is no topic");
      }
  if (failed) return 1;

  std::ostringstream out;
  out << "// Made by help_topics_compiler from "
      << std::filesystem::path(argv[1]).filename().string() << "; edit that file instead.\n"
      << "#include \"resources/help_topics.h\"\n\nnamespace resources {\n\n"
      << "const platform::HelpTopic kHelpTopics[] = {\n";
  for (const Topic& t : topics) {
    std::string body;
    for (const std::string& p : t.paragraphs) body += (body.empty() ? "" : "\n") + p;
    out << "    {" << t.context << ", " << Quoted(t.title) << ",\n     " << Quoted(body)
        << "},\n";
  }
  out << "};\n\nconst size_t kHelpTopicCount = " << topics.size() << ";\n\n}  // namespace resources\n";
  std::ofstream file(argv[2]);
  file << out.str();
  if (!file) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
