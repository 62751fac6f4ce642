// test_special_files.cpp - what is not a plain file of a sane size, where a
// show expects one: a folder, a 3 GiB sparse file, a FIFO, /dev/zero, an
// empty file and a file that shrinks while it is read.
//
// The same table runs twice: through the engine's file reader (each case is
// refused before anything is allocated, or read to a clean end, with one
// problem naming the file) and through the real player's -check on a small
// show whose files are replaced one at a time (the check ends within its
// time limit, exits 2 and names the file). A hang is a kill at the limit and
// fails the case; a heap overflow or an abort shows as a signal status.
#include "support/player_process.h"
#include "support/problem_collector.h"

#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSource = TEST_SOURCE_DIR;

enum class EKind { Folder, Sparse3G, Fifo, DevZero, Empty };

struct SSpecial {
    EKind kind;
    const char* name;
    const char* says; // what the problem line says ("" for an empty file: no problem at open)
};

const SSpecial kSpecials[] = {
    {EKind::Folder, "a folder", "is a folder, not a file"},
    {EKind::Sparse3G, "a 3 GiB sparse file", "more than the 1073741824 a file may have"},
    {EKind::Fifo, "a FIFO", "is a pipe, not a file"},
    {EKind::DevZero, "/dev/zero", "is a device, not a file"},
    {EKind::Empty, "an empty file", ""},
};

// Puts the special thing at path (replacing what is there).
void MakeSpecial(EKind kind, const std::string& path) {
    RemoveTree(path);
    switch (kind) {
    case EKind::Folder:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        break;
    case EKind::Sparse3G: {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, 3ll << 30), 0) << path;
        close(fd);
        break;
    }
    case EKind::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        break;
    case EKind::DevZero:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
        break;
    case EKind::Empty:
        WriteText(path, "");
        break;
    }
}

// --- the file reader ------------------------------------------------------------

class SpecialFileReader : public ::testing::Test {
protected:
    void SetUp() override { m_folder = ScratchFolder("special_reader"); }
    void TearDown() override { RemoveTree(m_folder); }
    std::string m_folder;
};

TEST_F(SpecialFileReader, EachIsRefusedAtOpenOrReadToACleanEnd) {
    for (const SSpecial& s : kSpecials) {
        SCOPED_TRACE(s.name);
        std::string path = m_folder + "/thing.mid";
        MakeSpecial(s.kind, path);
        CProblemCollector problems;
        long long liveBefore = NVorn::GetLiveBytes();
        NVorn::CFileReader reader(path.c_str());
        int size = -1;
        uint8_t* data = NVorn::ReadWholeFile(path.c_str(), &size);
        if (s.kind == EKind::Empty) {
            EXPECT_TRUE(reader.IsOpen());
            EXPECT_TRUE(reader.IsEnd());
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(size, 0);
            EXPECT_EQ(data[0], 0); // the terminator text parsers rely on
            VORN_FREE(data);
            EXPECT_EQ(problems.Text(), "");
            continue;
        }
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_FALSE(reader.WasMissing());
        EXPECT_NE(std::string(reader.GetOpenError()).find(s.says), std::string::npos) << reader.GetOpenError();
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0);
        // Refused before anything was allocated for its contents.
        EXPECT_LT(NVorn::GetLiveBytes() - liveBefore, 4096);
        // Once per open: the reader's and ReadWholeFile's.
        EXPECT_EQ(problems.CountFor(path), 2) << problems.Text();
        EXPECT_NE(problems.Text().find(s.says), std::string::npos) << problems.Text();
    }
}

TEST_F(SpecialFileReader, AMissingFileIsLeftToTheCaller) {
    CProblemCollector problems;
    NVorn::CFileReader reader((m_folder + "/nothing.here").c_str());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.WasMissing());
    EXPECT_EQ(problems.Text(), "");
}

// A file cut short after it was opened: reads come back short, the reader is
// at its end, and a loop that reads until the end (the shader splitter's)
// finishes with what there was.
TEST_F(SpecialFileReader, AFileThatShrinksWhileReadEndsTheRead) {
    std::string path = m_folder + "/shrinking.glsl";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "// line " + std::to_string(i) + "\n";
    WriteText(path, "#vertexshader\n" + text);
    NVorn::CFileReader reader(path.c_str());
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_GT(reader.GetSize(), 100000);
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    std::vector<char> vertex(COGLDevice::kMaxShaderSection), fragment(COGLDevice::kMaxShaderSection);
    SplitShaderFile(reader, path.c_str(), vertex.data(), fragment.data());
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_LT(std::string(vertex.data()).size(), 2000u);

    // ReadWholeFile's own check: the bytes it gets must be the size it measured.
    NVorn::CFileReader second(path.c_str());
    ASSERT_TRUE(second.IsOpen());
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    char buffer[1000];
    EXPECT_EQ(second.Read(buffer, sizeof buffer), 10);
    EXPECT_TRUE(second.IsEnd());
}

// --- the real player's check ------------------------------------------------------

// A small show that loads one file of every kind the player reads; its
// check is clean as made.
class SpecialFileCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_show = ScratchFolder("special_check");
        std::string d = s_show + "/data";
        std::string copy = "mkdir -p '" + d + "'/scenes '" + d + "'/objects '" + d + "'/md5 '" + d + "'/midi '" + d +
                           "'/shaders '" + d + "'/sound && cp -r '" + kSource + "/tests/shows/capture/data/testdata' '" +
                           kSource + "/tests/shows/capture/data/textures' '" + d + "'/ && cp '" + kSource +
                           "/tests/data/lws/move_x.lws' '" + d + "/scenes/s.lws' && cp '" + kSource +
                           "/tests/data/lwo/simple_cube.lwo' '" + d + "/objects/o.lwo' && cp '" + kSource +
                           "/tests/data/lwo/simple_cube.lwo' '" + d + "/objects/l.lwo' && cp '" + kSource +
                           "/fuzz/corpus/md5mesh/small.md5mesh' '" + d + "/md5/m.md5mesh' && cp '" + kSource +
                           "/fuzz/corpus/md5anim/small.md5anim' '" + d + "/md5/a.md5anim' && cp '" + kSource +
                           "/fuzz/corpus/midi/sync.mid' '" + d + "/midi/m.mid' && cp '" + kSource +
                           "/fuzz/corpus/sounddecoder/short.ogg' '" + d + "/sound/vello_soundtrack-rc5_q5.ogg'";
        ASSERT_EQ(system(copy.c_str()), 0) << copy;
        WriteText(d + "/shaders/s.glsl", "#vertexshader\nvoid main() { gl_Position = ftransform(); }\n"
                                         "#fragmentshader\nvoid main() { gl_FragColor = vec4(1.0); }\n");
        WriteText(d + "/script.txt", "palette {\n  white (1 1 1 1)\n}\n"
                                     "scene {\n  name world\n  file \"scenes/s.lws\"\n}\n"
                                     "model {\n  name cube\n  modelfile \"objects/o.lwo\"\n}\n"
                                     "md5mesh {\n  name body\n  meshfile \"md5/m.md5mesh\"\n}\n"
                                     "md5anim {\n  name walk\n  animationfile \"md5/a.md5anim\"\n}\n"
                                     "midisync {\n  name sync\n  file \"midi/m.mid\"\n}\n"
                                     "shader {\n  name lit\n  shaderfile \"shaders/s.glsl\"\n}\n"
                                     "clear {\n  color white\n}\n"
                                     "linemesh {\n  meshfile \"objects/l.lwo\"\n  color white\n}\n");
    }
    static void TearDownTestSuite() { RemoveTree(s_show); }

    // A copy of the show to spoil; the player's caches of the copy stay in it.
    std::string Copy(const std::string& name) {
        std::string folder = s_show + "_" + name;
        RemoveTree(folder);
        std::string command = "cp -r '" + s_show + "' '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        m_copies.push_back(folder);
        return folder;
    }
    void TearDown() override {
        for (const std::string& c : m_copies) RemoveTree(c);
    }

    static std::string s_show;
    std::vector<std::string> m_copies;
};
std::string SpecialFileCheck::s_show;

const double kCheckLimit = 60; // seconds: the check of this show takes well under one

TEST_F(SpecialFileCheck, TheShowAsMadeIsClean) {
    CPlayerRun run = RunPlayerIn(Copy("clean"), {"-windowed", "-check"}, kCheckLimit);
    EXPECT_EQ(run.status, 0) << LastLines(run.output);
    EXPECT_NE(run.output.find("[CHECK] clean"), std::string::npos) << LastLines(run.output);
}

// Every file the show reads, replaced by every special thing: the check ends,
// exits 2 and names the file.
TEST_F(SpecialFileCheck, EachSpecialFileWhereTheShowWantsOneIsNamedAndTheCheckFails) {
    const char* files[] = {"data/midi/m.mid",  "data/scenes/s.lws",  "data/objects/o.lwo",
                           "data/md5/m.md5mesh", "data/md5/a.md5anim", "data/shaders/s.glsl",
                           "data/objects/l.lwo", "data/sound/vello_soundtrack-rc5_q5.ogg"};
    for (const char* file : files) {
        for (const SSpecial& s : kSpecials) {
            SCOPED_TRACE(std::string(file) + " as " + s.name);
            std::string show = Copy("case");
            MakeSpecial(s.kind, show + "/" + file);
            CPlayerRun run = RunPlayerIn(show, {"-windowed", "-check"}, kCheckLimit);
            EXPECT_EQ(run.status, 2) << LastLines(run.output);
            EXPECT_NE(run.output.find(std::string(file) + ": error:"), std::string::npos) << LastLines(run.output);
            if (*s.says) {
                EXPECT_NE(run.output.find(s.says), std::string::npos) << LastLines(run.output);
            }
            EXPECT_LT(run.seconds, kCheckLimit);
            RemoveTree(show);
            m_copies.pop_back();
        }
    }
}

// The script itself: what is not a regular file is an error (exit 2, named,
// and nothing read from it); an empty script is a warning.
TEST_F(SpecialFileCheck, TheScriptAsASpecialFile) {
    for (const SSpecial& s : kSpecials) {
        SCOPED_TRACE(std::string("script as ") + s.name);
        std::string show = Copy("script");
        MakeSpecial(s.kind, show + "/data/script.txt");
        CPlayerRun run = RunPlayerIn(show, {"-windowed", "-check"}, kCheckLimit);
        if (s.kind == EKind::Empty) {
            EXPECT_NE(run.output.find("data/script.txt: warning: the script is empty"), std::string::npos)
                << LastLines(run.output);
            EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status << "\n" << LastLines(run.output);
        } else {
            EXPECT_EQ(run.status, 2) << LastLines(run.output);
            EXPECT_NE(run.output.find("data/script.txt: error: "), std::string::npos) << LastLines(run.output);
            EXPECT_NE(run.output.find(s.says), std::string::npos) << LastLines(run.output);
        }
        RemoveTree(show);
        m_copies.pop_back();
    }
}

// An empty scene whose master channel drives a picture: the scene and the
// missing value are each reported once, and the show plays to its end
// instead of stopping at its first frame.
TEST_F(SpecialFileCheck, AnEmptySceneDoesNotStopTheShow) {
    std::string show = Copy("emptyscene");
    MakeSpecial(EKind::Empty, show + "/data/scenes/s.lws");
    WriteText(show + "/data/script.txt", "palette {\n  white (1 1 1 1)\n}\n"
                                         "scene {\n  name clock\n  file \"scenes/s.lws\"\n}\n"
                                         "picture {\n  size (64 64)\n  color white\n  alphacontrol \"clock.Dawn\"\n}\n");
    CPlayerRun run =
        RunPlayerIn(show, {"-windowed", "-capture", "frames", "-fps", "4", "-to", "2"}, kCheckLimit);
    EXPECT_EQ(run.status, 0) << LastLines(run.output);
    EXPECT_NE(run.output.find("[CAPTURE] 8 frames written"), std::string::npos) << LastLines(run.output);
    EXPECT_NE(run.output.find("data/scenes/s.lws: error: empty scene file"), std::string::npos) << LastLines(run.output);
    size_t first = run.output.find("names 'clock.Dawn': scene 'clock' publishes no value 'Dawn'");
    EXPECT_NE(first, std::string::npos) << LastLines(run.output);
    EXPECT_EQ(first, run.output.rfind("names 'clock.Dawn': scene 'clock' publishes no value 'Dawn'")) << "reported more than once";
}

} // namespace
