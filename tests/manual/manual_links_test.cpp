// The help manual as it ships in the program directory: every topic the program opens is
// there, and every relative link, anchor, style sheet and image of every page resolves inside
// the manual folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/help_topics.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes (binary mode, so no newline translation). A file that cannot
// be opened yields an empty string, which then has no title and no anchors.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A target counts as external when it starts with a URL scheme, meaning a letter, then letters,
// digits, "+", "." or "-", then a colon, as in "https:" or "mailto:". A target that starts with
// "//" also counts. External targets are skipped and never looked for on disk.
bool IsExternal(const std::string& target) {
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
  return std::regex_search(target, scheme) || target.starts_with("//");
}

// A plain substring search for id="x" or name="x", with exactly that spacing and double quotes.
// For example, anchor "top" is found in `<h2 id="top">`, but not in id='top'.
bool HasAnchor(const std::string& page_text, const std::string& anchor) {
  return page_text.find("id=\"" + anchor + "\"") != std::string::npos ||
         page_text.find("name=\"" + anchor + "\"") != std::string::npos;
}

// Every broken reference of the manual under `root`, one readable line each.
std::vector<std::string> BrokenReferences(const fs::path& root) {
  std::vector<std::string> broken;
  // The root is normalized once, in the same way each resolved target is, so the two can be
  // compared component by component below.
  const fs::path base = fs::weakly_canonical(root);
  // Captures the double-quoted value of every href or src attribute, with blanks allowed around
  // "=". Single-quoted and unquoted values are not matched, so they go unchecked.
  static const std::regex reference(R"re((?:href|src)\s*=\s*"([^"]*)")re");
  // Only .htm and .html pages are parsed for references. Any file under the root, of any type, can
  // still be a target.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path page = entry.path();
    if (page.extension() != ".htm" && page.extension() != ".html") continue;
    const std::string text = ReadText(page);
    const std::string where = fs::relative(page, root).string();
    // A page with no literal "<title>" is reported, and its links are still checked.
    if (text.find("<title>") == std::string::npos) broken.push_back(where + ": no <title>");
    for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
      const std::string target = (*it)[1];
      // An empty href or src is reported on its own and not resolved.
      if (target.empty()) {
        broken.push_back(where + ": empty link");
        continue;
      }
      if (IsExternal(target)) continue;
      // Splits at the first "#". "outside.htm#nowhere" gives file "outside.htm" and anchor
      // "nowhere". "#top" gives an empty file, which resolves to the page itself. With no "#",
      // substr(0, npos) keeps the whole target and the anchor stays empty.
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
      fs::path resolved = file.empty() ? page : page.parent_path() / file;
      resolved = fs::weakly_canonical(resolved);
      // The target is inside the manual only when every component of the base is a prefix of the
      // resolved path. For example, base /t/manual against /t/elsewhere.htm (from
      // "../elsewhere.htm") differs at "manual", so stop is not base.end().
      const auto [stop, rest] = std::mismatch(base.begin(), base.end(), resolved.begin());
      (void)rest;
      // The checks run in order: outside the folder, then missing file, then missing anchor. Each
      // target therefore gives at most one report line.
      if (stop != base.end()) {
        broken.push_back(where + ": " + target + " leaves the manual folder");
      } else if (!fs::is_regular_file(resolved)) {
        broken.push_back(where + ": " + target + " does not exist");
      } else if (!anchor.empty() && !HasAnchor(ReadText(resolved), anchor)) {
        broken.push_back(where + ": " + target + " has no such anchor");
      }
    }
  }
  return broken;
}

// Each line ends with "\n". The result serves as a failure message and as the text searched for
// expected parts.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The copy of the manual in the build's program directory, which is the one the program opens.
const fs::path kShippedManual = fs::path(VANTREL_PROGRAM_DIR) / "manual";

TEST(Manual, EveryTopicTheProgramOpensShipsInTheProgramDirectory) {
  ASSERT_TRUE(fs::is_directory(kShippedManual)) << kShippedManual;
  // A duplicate topic would make the set smaller than the list.
  std::set<std::string_view> unique(help::kAllTopics.begin(), help::kAllTopics.end());
  EXPECT_EQ(unique.size(), help::kAllTopics.size());
  for (std::string_view topic : help::kAllTopics) {
    const fs::path page = kShippedManual / topic;
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    // The stylesheet link must appear exactly as href="style.css".
    EXPECT_NE(ReadText(page).find("href=\"style.css\""), std::string::npos) << page;
  }
}

TEST(Manual, EveryLinkAndImageResolves) {
  ASSERT_TRUE(fs::is_directory(kShippedManual)) << kShippedManual;
  const auto broken = BrokenReferences(kShippedManual);
  EXPECT_TRUE(broken.empty()) << Joined(broken);
  // The shipped copy is the source folder, not a stale subset of it.
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(VANTREL_SOURCE_DIR) / "manual")) {
    // Directories are skipped. Each regular file of the source manual must exist at the same
    // relative path in the shipped copy; extra shipped files are not reported.
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), fs::path(VANTREL_SOURCE_DIR) / "manual");
    EXPECT_TRUE(fs::is_regular_file(kShippedManual / rel)) << rel;
  }
}

// The checker itself finds each kind of fault in a small manual.
TEST(Manual, CheckerReportsEachKindOfBrokenReference) {
  // Builds a temporary folder holding the manual plus elsewhere.htm one level above it, so that a
  // "../" link resolves outside the root.
  test::TempDir dir;
  const fs::path root = dir / "manual";
  fs::create_directories(root / "images");
  std::ofstream(root / "images/shot.png") << "png";
  std::ofstream(root / "style.css") << "body {}";
  std::ofstream(root / "outside.htm") << "<title>x</title>";
  std::ofstream(dir / "elsewhere.htm") << "<title>x</title>";
  // This page holds five working references (style.css, outside.htm, #top, the https link,
  // images/shot.png) and five broken ones. bare.htm adds a sixth fault, a missing title.
  std::ofstream(root / "index.htm")
      << "<title>t</title><link rel=\"stylesheet\" href=\"style.css\">"
         "<a href=\"outside.htm\">ok</a><a href=\"#top\">ok</a><h2 id=\"top\">x</h2>"
         "<a href=\"https://example.com/\">external</a><img src=\"images/shot.png\">"
         "<a href=\"gone.htm\">1</a><img src=\"images/missing.png\">"
         "<a href=\"outside.htm#nowhere\">2</a><a href=\"../elsewhere.htm\">3</a>"
         "<a href=\"\">4</a>";
  std::ofstream(root / "bare.htm") << "<p>no title</p>";
  const auto broken = BrokenReferences(root);
  const std::vector<std::string> expected_parts = {"gone.htm does not exist",
                                                   "images/missing.png does not exist",
                                                   "outside.htm#nowhere has no such anchor",
                                                   "../elsewhere.htm leaves the manual folder",
                                                   "index.htm: empty link",
                                                   "bare.htm: no <title>"};
  // The count check proves that none of the working references is reported.
  EXPECT_EQ(broken.size(), expected_parts.size()) << Joined(broken);
  for (const auto& part : expected_parts) {
    EXPECT_NE(Joined(broken).find(part), std::string::npos) << part << "\n" << Joined(broken);
  }
}

}  // namespace
}  // namespace vnt
