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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// What the page's links lead to: the text of each "](...)" that holds no space.
std::vector<std::string> linkTargets(const std::string& text) {
  std::vector<std::string> targets;
  for (auto at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const auto end = text.find_first_of(") \t\r\n", at + 2);
    if (end == std::string::npos || text[end] != ')' || end == at + 2) continue;
    targets.push_back(text.substr(at + 2, end - at - 2));
  }
  return targets;
}

// The names in backquotes that are one word of a file's name: no slash, no space.
std::vector<std::string> quotedNames(const std::string& text) {
  std::vector<std::string> names;
  for (auto open = text.find('`'); open != std::string::npos;) {
    const auto close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && name.find_first_of("/ ") == std::string::npos) names.push_back(name);
    open = text.find('`', close + 1);
  }
  return names;
}

// The first date (YYYY-MM-DD of this century) standing as a word of its own, or "".
std::string firstDate(const std::string& text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto wordChar = [&](char c) {
    return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  for (std::size_t i = 0; i + 10 <= text.size(); ++i) {
    const std::string_view d(text.data() + i, 10);
    const bool shaped = d.substr(0, 2) == "20" && digit(d[2]) && digit(d[3]) && d[4] == '-' &&
                        d[5] >= '0' && d[5] <= '1' && digit(d[6]) && d[7] == '-' && d[8] >= '0' &&
                        d[8] <= '3' && digit(d[9]);
    const bool alone =
        (i == 0 || !wordChar(text[i - 1])) && (i + 10 == text.size() || !wordChar(text[i + 10]));
    if (shaped && alone) return std::string(d);
  }
  return "";
}

TEST(DocLinks, EveryRelativeLinkLeadsToAFileAndItsHeading) {
  std::vector<std::string> broken;
  for (const fs::path& page : pages()) {
    const std::string text = readFile(page);
    for (const std::string& target : linkTargets(text)) {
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
  std::string current;
  for (const std::string& line : linesOf(readFile(root / "doc" / "architecture.md"))) {
    // A folder's heading: ### `folder/`...
    if (line.rfind("### `", 0) == 0) {
      const auto close = line.find('`', 5);
      if (close != std::string::npos && close > 5 && line[close - 1] == '/') {
        current = line.substr(5, close - 5);
        sections[current];
        continue;
      }
    }
    if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) current.clear();
    if (current.empty() || line.rfind("- ", 0) != 0) continue;
    // Only the names before the colon that starts the file's job.
    const std::string names = line.substr(0, line.find(": "));
    for (const std::string& name : quotedNames(names)) sections[current].insert(name);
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
  EXPECT_EQ(firstDate(text), "") << "a date in README";
}

}  // namespace
