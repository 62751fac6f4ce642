// The show generator's whole output: it writes exactly the files it lists,
// among them every file the player loads by fixed name, never the script;
// a second run writes the same bytes; and the generated files that are
// committed under show/ (those show/.gitignore does not exclude) are what
// the generator writes today.
#include "support/showgen_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace showgen_test;

namespace {

// Every regular file under root, as paths relative to it.
void ListFiles(const std::string& root, const std::string& relative, std::set<std::string>& out) {
    DIR* dir = opendir((root + "/" + relative).c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        if (stat((root + "/" + path).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            ListFiles(root, path, out);
        else
            out.insert(path);
    }
    closedir(dir);
}

class ShowTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string first = RunGenerator("tree", "");
        static const std::string second = RunGenerator("tree_again", "");
        s_first = first;
        s_second = second;
    }
    void SetUp() override {
        ASSERT_FALSE(s_first.empty()) << "the generator failed; see build/showgen_out/tree/log.txt";
        ASSERT_FALSE(s_second.empty()) << "the generator failed; see build/showgen_out/tree_again/log.txt";
    }
    static std::string s_first, s_second;
};
std::string ShowTree::s_first, ShowTree::s_second;

TEST_F(ShowTree, WritesExactlyTheListedFilesAndTheAssetList) {
    std::vector<std::string> listed = ListedAssets();
    std::set<std::string> expected(listed.begin(), listed.end());
    EXPECT_EQ(expected.size(), listed.size()) << "a path is listed twice";
    expected.insert("ASSETS.md");
    std::set<std::string> written;
    ListFiles(s_first + "/show", "", written);
    EXPECT_EQ(written, expected);
    for (const std::string& path : listed) EXPECT_GT(ReadBytes(s_first + "/show/" + path).size(), 0u) << path;

    // The player's fixed-name assets are among them; the script is not.
    for (const char* fixed :
         {"data/textures/smallfont.tga", "data/testdata/posx.tga", "data/testdata/negx.tga", "data/testdata/posy.tga",
          "data/testdata/negy.tga", "data/testdata/posz.tga", "data/testdata/negz.tga", "data/textures/fade.tga",
          "data/textures/noise.tga", "data/textures/screen5.tga", "data/shaders/bloom.glsl",
          "data/shaders/bloom_pre.glsl", "data/shaders/meta3d.glsl", "data/sound/vello_soundtrack-rc5_q5.ogg"})
        EXPECT_EQ(expected.count(fixed), 1u) << fixed;
    EXPECT_EQ(expected.count("data/script.txt"), 0u);

    std::vector<uint8_t> doc = ReadBytes(s_first + "/show/ASSETS.md");
    std::string text(doc.begin(), doc.end());
    for (const std::string& path : listed) EXPECT_NE(text.find("`" + path + "`"), std::string::npos) << path;
}

TEST_F(ShowTree, SecondRunWritesTheSameBytes) {
    std::set<std::string> files;
    ListFiles(s_first + "/show", "", files);
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files)
        EXPECT_TRUE(ReadBytes(s_first + "/show/" + path) == ReadBytes(s_second + "/show/" + path)) << path;
}

// Paths (relative to show/) that show/.gitignore names, one per line with a
// leading slash; comments and patterns are skipped.
std::set<std::string> IgnoredPaths() {
    std::set<std::string> ignored;
    std::vector<uint8_t> bytes = ReadBytes(TEST_SOURCE_DIR "/show/.gitignore");
    std::string text(bytes.begin(), bytes.end()), line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (line.size() > 1 && line[0] == '/') ignored.insert(line.substr(1));
            line.clear();
        } else {
            line += text[i];
        }
    }
    return ignored;
}

// The asset list with the byte counts of files not committed blanked out:
// those depend on floating-point results of the machine's maths library and
// encoders, which may differ in the last bit between processors.
std::string ListWithoutUncommittedSizes(const std::vector<uint8_t>& bytes, const std::set<std::string>& ignored) {
    std::string text(bytes.begin(), bytes.end()), out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        for (const std::string& path : ignored) {
            std::string head = "| `" + path + "` | ";
            if (line.rfind(head, 0) == 0) {
                size_t next = line.find(" | ", head.size());
                if (next != std::string::npos) line = head + "-" + line.substr(next);
            }
        }
        out += line + "\n";
    }
    return out;
}

TEST_F(ShowTree, CommittedFilesAreWhatTheGeneratorWrites) {
    std::set<std::string> ignored = IgnoredPaths();
    ASSERT_TRUE(ignored.count("data/sound/vello_soundtrack-rc5_q5.ogg")) << "show/.gitignore not found or incomplete";
    std::set<std::string> generated;
    ListFiles(s_first + "/show", "", generated);
    int committed = 0;
    for (const std::string& path : generated) {
        if (ignored.count(path)) continue;
        ++committed;
        std::string repo = std::string(TEST_SOURCE_DIR) + "/show/" + path;
        ASSERT_TRUE(Exists(repo)) << path << " is neither committed nor listed in show/.gitignore";
        std::vector<uint8_t> committedBytes = ReadBytes(repo), generatedBytes = ReadBytes(s_first + "/show/" + path);
        if (path == "ASSETS.md") {
            std::string a = ListWithoutUncommittedSizes(committedBytes, ignored);
            std::string b = ListWithoutUncommittedSizes(generatedBytes, ignored);
            size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
            size_t line = a.rfind('\n', at), lineEnd = a.find('\n', at);
            line = line == std::string::npos ? 0 : line + 1;
            EXPECT_TRUE(a == b) << "show/ASSETS.md is out of date (run scripts/generate-show and commit it); first "
                               "difference in the committed line:\n"
                            << a.substr(line, lineEnd - line);
        } else {
            EXPECT_TRUE(committedBytes == generatedBytes)
                << "show/" << path << " differs from the generator's output: run scripts/generate-show and commit it";
        }
    }
    EXPECT_GT(committed, 0);
    // Everything the ignore list names is generated (no stale entries),
    // apart from the generator's own stamp.
    for (const std::string& path : ignored) {
        if (path != ".showgen-stamp") {
            EXPECT_EQ(generated.count(path), 1u) << path;
        }
    }
}

} // namespace
