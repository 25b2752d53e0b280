// The documentation kept true: every relative link leads to a file (and a heading, where it
// names one), the code map in doc/architecture.md names every source file of its folders and
// none that is gone, and README stays a player's short page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path root{QUORBLE_SOURCE_DIR};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The pages a reader follows: README and everything in doc/.
std::vector<fs::path> pages() {
  std::vector<fs::path> result{root / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "doc")) {
    if (entry.path().extension() == ".md") result.push_back(entry.path());
  }
  std::sort(result.begin(), result.end());
  return result;
}

// A heading's anchor as the usual Markdown renderers make it: lower case, spaces to hyphens,
// other punctuation dropped.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
      anchor += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

std::set<std::string> anchorsOf(const fs::path& page) {
  std::set<std::string> anchors;
  bool inCode = false;
  for (const std::string& line : linesOf(readFile(page))) {
    if (line.rfind("```", 0) == 0) inCode = !inCode;
    if (inCode || line.empty() || line[0] != '#') continue;
    const auto text = line.find_first_not_of('#');
    if (text != std::string::npos) anchors.insert(anchorOf(line.substr(text + 1)));
  }
  return anchors;
}

TEST(DocLinks, EveryRelativeLinkLeadsToAFileAndItsHeading) {
  const std::regex link(R"(\]\(([^)\s]+)\))");
  std::vector<std::string> broken;
  for (const fs::path& page : pages()) {
    const std::string text = readFile(page);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      const auto hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path to = file.empty() ? page : page.parent_path() / file;
      const std::string where = fs::relative(page, root).string() + ": " + target;
      if (!fs::exists(to)) {
        broken.push_back(where + " (no such file)");
      } else if (hash != std::string::npos && to.extension() == ".md" &&
                 anchorsOf(to).count(target.substr(hash + 1)) == 0) {
        broken.push_back(where + " (no such heading)");
      }
    }
  }
  EXPECT_TRUE(broken.empty()) << ::testing::PrintToString(broken);
}

// The folders the code map covers, each with every file in it (not its subfolders').
std::map<std::string, std::set<std::string>> sourceFolders() {
  std::map<std::string, std::set<std::string>> folders;
  for (const char* top : {"src", "harness", "bench", "tools", "scripts"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string folder = fs::relative(entry.path().parent_path(), root).string() + "/";
      folders[folder].insert(entry.path().filename().string());
    }
  }
  return folders;
}

// The map's sections ("### `folder/`...") and the names in backquotes under each.
std::map<std::string, std::set<std::string>> mapSections() {
  std::map<std::string, std::set<std::string>> sections;
  const std::regex heading(R"(^### `([^`]+/)`)");
  const std::regex name(R"(`([^`/ ]+)`)");
  std::string current;
  for (const std::string& line : linesOf(readFile(root / "doc" / "architecture.md"))) {
    std::smatch m;
    if (std::regex_search(line, m, heading)) {
      current = m[1];
      sections[current];
      continue;
    }
    if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) current.clear();
    if (current.empty() || line.rfind("- ", 0) != 0) continue;
    // Only the names before the colon that starts the file's job.
    const std::string names = line.substr(0, line.find(": "));
    for (auto it = std::sregex_iterator(names.begin(), names.end(), name);
         it != std::sregex_iterator(); ++it) {
      sections[current].insert((*it)[1]);
    }
  }
  return sections;
}

TEST(DocMap, ArchitectureNamesEverySourceFileAndNoneThatIsGone) {
  const auto folders = sourceFolders();
  const auto sections = mapSections();
  std::vector<std::string> wrong;
  for (const auto& [folder, files] : folders) {
    const auto section = sections.find(folder);
    if (section == sections.end()) {
      wrong.push_back(folder + " has no section");
      continue;
    }
    for (const std::string& file : files) {
      if (section->second.count(file) == 0) wrong.push_back(folder + file + " is not in the map");
    }
    for (const std::string& named : section->second) {
      if (files.count(named) == 0) wrong.push_back(folder + named + " is in the map but gone");
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(Readme, IsAPlayersShortPageWithNothingDated) {
  const std::string text = readFile(root / "README.md");
  EXPECT_LE(linesOf(text).size(), 150u);
  const std::regex date(R"(\b20[0-9][0-9]-[0-1][0-9]-[0-3][0-9]\b)");
  std::smatch m;
  EXPECT_FALSE(std::regex_search(text, m, date)) << "a date in README: " << m.str();
}

}  // namespace
