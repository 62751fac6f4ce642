// test_tool_writes.cpp - inspectors never write into what they inspect, and
// say in one line when a file is not what they read:
//   - "vorntool timeline" on a show leaves its folder as it was (the player
//     alone writes caches), where the player's own check writes them;
//   - a line mesh pointed at a picture writes no cache beside it;
//   - "vorntool inflate" names the damaged file and leaves no output file;
//   - "vorntool lwo/model/scene/md5mesh/md5anim" exit 1 on an empty or
//     foreign file with one "error:" line naming it.
#include "support/player_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Root of the source tree, set at build time. Test data is copied or read from paths under it.
const std::string kSource = TEST_SOURCE_DIR;

// `status` is the tool's exit code, or -1 when it did not exit normally.
struct SToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell from inside `folder`, so relative paths in `args` resolve there.
// Output goes to files one level above `folder`, so they never appear in its listing. Callers
// quote paths inside `args` themselves.
SToolRun Tool(const std::string& folder, const std::string& args) {
    std::string outFile = folder + "/../tool.out", errFile = folder + "/../tool.err";
    std::string command = "cd '" + folder + "' && '" VORNTOOL_BIN "' " + args + " >'" + outFile + "' 2>'" + errFile + "'";
    int status = system(command.c_str());
    SToolRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadWholeText(outFile);
    r.err = ReadWholeText(errFile);
    return r;
}

// Every path under folder (relative), files and folders.
std::set<std::string> Listing(const std::string& folder, const std::string& prefix = "") {
    // `prefix` is the path relative to `folder` and each subfolder is listed recursively. A file
    // at data/md5/m.bin yields "data", "data/md5" and "data/md5/m.bin". A folder that cannot be
    // opened adds nothing.
    std::set<std::string> names;
    if (DIR* dir = opendir((folder + "/" + prefix).c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            names.insert(path);
            if (e->d_type == DT_DIR) {
                std::set<std::string> inner = Listing(folder, path);
                names.insert(inner.begin(), inner.end());
            }
        }
        closedir(dir);
    }
    return names;
}

// Counts newline characters, so a message ending in a newline counts as 1 line and one without
// counts as 0.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class ToolWrites : public ::testing::Test {
protected:
    // Each test gets a fresh show: copied test data and textures, a cube LWO, a JPEG under the
    // name space.jpg, and an md5mesh. TearDown deletes the whole scratch tree.
    void SetUp() override {
        m_root = ScratchFolder("tool_writes");
        m_show = m_root + "/show";
        std::string d = m_show + "/data";
        std::string copy = "mkdir -p '" + d + "/objects' '" + d + "/md5' '" + d + "/robot' && cp -r '" + kSource +
                           "/tests/shows/capture/data/testdata' '" + kSource + "/tests/shows/capture/data/textures' '" +
                           d + "/' && cp '" + kSource + "/tests/data/lwo/simple_cube.lwo' '" + d +
                           "/objects/o.lwo' && cp '" + kSource + "/tests/data/jpeg/peacock.default.jpeg' '" + d +
                           "/textures/space.jpg' && cp '" + kSource + "/fuzz/corpus/md5mesh/small.md5mesh' '" + d +
                           "/md5/m.md5mesh'";
        ASSERT_EQ(system(copy.c_str()), 0) << copy;
        // Both the model and the first linemesh use the LWO. The md5mesh names m.bin as its binary
        // cache. The second linemesh points at the JPEG, so that a cache written beside a picture
        // would show.
        WriteText(d + "/script.txt", "palette {\n  white (1 1 1 1)\n}\n"
                                     "model {\n  name cube\n  modelfile \"objects/o.lwo\"\n}\n"
                                     "md5mesh {\n  name body\n  meshfile \"md5/m.md5mesh\"\n  binarymeshfile \"md5/m.bin\"\n}\n"
                                     "linemesh {\n  meshfile \"objects/o.lwo\"\n  color white\n}\n"
                                     "linemesh {\n  meshfile \"textures/space.jpg\"\n  color white\n}\n");
    }
    void TearDown() override { RemoveTree(m_root); }
    std::string m_root, m_show;
};

TEST_F(ToolWrites, TheTimelineInspectorLeavesTheShowAsItWas) {
    // Nothing may be added or removed anywhere under the show while the timeline is inspected.
    std::set<std::string> before = Listing(m_show);
    SToolRun r = Tool(m_show, "timeline data/script.txt");
    EXPECT_NE(r.out.find("model \"cube\""), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Listing(m_show), before) << r.err;

    // The player's check is what writes the caches, and only beside the
    // files of their kind: none beside the picture.
    CPlayerRun run = RunPlayerIn(m_show, {"-windowed", "-check"}, 60);
    std::set<std::string> after = Listing(m_show);
    EXPECT_EQ(after.count("data/objects/o.lwo.bin"), 1u) << LastLines(run.output);
    EXPECT_EQ(after.count("data/objects/o.lwo.linemesh"), 1u) << LastLines(run.output);
    EXPECT_EQ(after.count("data/md5/m.bin"), 1u) << LastLines(run.output);
    EXPECT_EQ(after.count("data/textures/space.jpg.linemesh"), 0u);
    // The check exits with 2 and reports the picture as not a LightWave object, yet the caches for
    // the valid files are still written.
    EXPECT_EQ(run.status, 2) << LastLines(run.output);
    EXPECT_NE(run.output.find("data/textures/space.jpg: error: not a LightWave object"), std::string::npos)
        << LastLines(run.output);
}

TEST_F(ToolWrites, InflateNamesTheDamagedFileAndLeavesNoOutput) {
    // A gzip file, a raw deflate stream, a folder and a missing path. Each must exit 1 with one
    // line naming the input.
    const std::string cases[] = {kSource + "/tests/data/deflate/romeo.txt.gz",
                                 kSource + "/tests/data/deflate/distance-code-31.deflate", m_show + "/data",
                                 m_root + "/missing.z"};
    for (const std::string& in : cases) {
        SCOPED_TRACE(in);
        std::string out = m_root + "/out.bin";
        // Removed first, so the later stat sees only a file this run left behind.
        remove(out.c_str());
        // Raw streams are recognised by name and need the -raw option.
        bool raw = in.find(".deflate") != std::string::npos;
        SToolRun r = Tool(m_show, std::string("inflate ") + (raw ? "-raw " : "") + "'" + in + "' '" + out + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.out), 1) << r.out;
        EXPECT_NE(r.out.find("error:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(in), std::string::npos) << r.out;
        struct stat info;
        EXPECT_NE(stat(out.c_str(), &info), 0) << "an output file was left";
    }
}

TEST_F(ToolWrites, InspectorsFailInOneLineOnEmptyAndForeignFiles) {
    WriteText(m_root + "/empty.bin", "");
    const std::string foreign = kSource + "/tests/data/png/basn2c08.png";
    const std::string files[] = {m_root + "/empty.bin", foreign};
    // "%s" is replaced by the quoted file path. scene and md5anim also take a trailing 0.
    const char* commands[] = {"lwo %s", "model %s", "scene %s 0", "md5mesh %s", "md5anim %s 0"};
    for (const char* command : commands) {
        for (const std::string& file : files) {
            std::string args = command;
            args.replace(args.find("%s"), 2, "'" + file + "'");
            SCOPED_TRACE(args);
            SToolRun r = Tool(m_show, args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(Lines(r.out), 1) << r.out;
            // An rfind at position 0 checks that the output starts with "error: ".
            EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
        }
    }
}

} // namespace
