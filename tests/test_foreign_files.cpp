// test_foreign_files.cpp - every reader, given a file that is not what it
// should be (empty, a few bytes, a file of another format, the MD5 mesh and
// animation swapped), says so in one problem naming the file and reports
// failure; none of them loads it as an empty success. Line meshes also
// write no cache beside a file that is not a LightWave object.
#include "support/problem_collector.h"

#include "effects/effect_linemesh.h"
#include "formats/lwscene.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"
#include "formats/midifile.h"
#include "formats/model.h"
#include "player/soundcheck.h"

#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kSource = TEST_SOURCE_DIR;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct SReader {
    const char* name;
    const char* extension;
    std::function<bool(const std::string&)> load; // true when the file loaded
};

const SReader kReaders[] = {
    {"scene", ".lws",
     [](const std::string& p) {
         NVorn::CFileReader in(p.c_str());
         CScene scene;
         return scene.Load(in);
     }},
    {"object", ".lwo",
     [](const std::string& p) {
         CModel model;
         return model.LoadLWO(p.c_str());
     }},
    {"MD5 mesh", ".md5mesh",
     [](const std::string& p) {
         CMD5Mesh mesh;
         return LoadMD5Mesh(p.c_str(), mesh);
     }},
    {"MD5 animation", ".md5anim",
     [](const std::string& p) {
         CMD5Anim anim;
         return LoadMD5Anim(p.c_str(), anim);
     }},
    {"MIDI", ".mid",
     [](const std::string& p) {
         NVorn::CDynamicArray<CMidiNote> notes;
         return LoadMidiFile(p.c_str(), notes);
     }},
    {"line mesh", ".lwo",
     [](const std::string& p) {
         CLineMeshGraph graph;
         return LoadLineMesh(p.c_str(), graph);
     }},
    {"sound", ".ogg", [](const std::string& p) { return CheckSoundtrack(p.c_str()); }},
};

struct SContent {
    const char* name;
    std::string bytes;
};

class ForeignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::string(testing::TempDir()) + "foreign_" + std::to_string(getpid());
        mkdir(m_folder.c_str(), 0755);
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_folder + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string m_folder;
};

TEST_F(ForeignFiles, EveryReaderNamesAFileThatIsNotWhatItShouldBeAndFails) {
    const SContent contents[] = {
        {"empty", ""},
        {"seven bytes", "MD5Vers"},
        {"a PNG picture", ReadBytes(kSource + "/tests/data/png/basn2c08.png")},
        {"a text", "Dear author,\nthis is a letter.\n"},
        {"a WAV sound", ReadBytes(kSource + "/fuzz/corpus/sounddecoder/pcm16_mono.wav")},
    };
    for (const SReader& reader : kReaders) {
        for (const SContent& content : contents) {
            // A WAV is the sound reader's own format.
            if (std::string(reader.name) == "sound" && std::string(content.name) == "a WAV sound") continue;
            SCOPED_TRACE(std::string(reader.name) + " given " + content.name);
            std::string path = Write(std::string("file") + reader.extension, content.bytes);
            CProblemCollector problems;
            EXPECT_FALSE(reader.load(path));
            EXPECT_EQ(problems.CountFor(path), 1) << problems.Text();
            EXPECT_FALSE(Exists(path + ".linemesh"));
            remove(path.c_str());
        }
    }
}

// The two MD5 files swapped: each reader refuses the other's file.
TEST_F(ForeignFiles, SwappedMD5MeshAndAnimationAreRefused) {
    std::string mesh = ReadBytes(kSource + "/fuzz/corpus/md5mesh/small.md5mesh");
    std::string anim = ReadBytes(kSource + "/fuzz/corpus/md5anim/small.md5anim");
    ASSERT_FALSE(mesh.empty());
    ASSERT_FALSE(anim.empty());
    {
        CProblemCollector problems;
        std::string path = Write("swapped.md5mesh", anim);
        CMD5Mesh m;
        EXPECT_FALSE(LoadMD5Mesh(path.c_str(), m));
        EXPECT_EQ(m.m_joints.Count() + m.m_vertices.Count(), 0);
        EXPECT_EQ(problems.CountFor(path), 1) << problems.Text();
    }
    {
        CProblemCollector problems;
        std::string path = Write("swapped.md5anim", mesh);
        CMD5Anim a;
        EXPECT_FALSE(LoadMD5Anim(path.c_str(), a));
        EXPECT_EQ(a.GetFrameCount(), 0);
        EXPECT_EQ(problems.CountFor(path), 1) << problems.Text();
    }
    // The right way round both load, with nothing reported.
    CProblemCollector problems;
    CMD5Mesh m;
    CMD5Anim a;
    EXPECT_TRUE(LoadMD5Mesh(Write("right.md5mesh", mesh).c_str(), m));
    EXPECT_TRUE(LoadMD5Anim(Write("right.md5anim", anim).c_str(), a));
    EXPECT_EQ(problems.Text(), "");
}

// The real files of every kind load without a problem: the checks above
// refuse the foreign, not the unusual.
TEST_F(ForeignFiles, RealFilesLoadWithoutAProblem) {
    const std::pair<int, std::string> files[] = {
        {0, kSource + "/tests/data/lws/move_x.lws"},
        {1, kSource + "/tests/data/lwo/simple_cube.lwo"},
        {4, kSource + "/fuzz/corpus/midi/sync.mid"},
        {5, Write("cube.lwo", ReadBytes(kSource + "/tests/data/lwo/simple_cube.lwo"))},
        {6, kSource + "/fuzz/corpus/sounddecoder/short.ogg"},
        {6, kSource + "/fuzz/corpus/sounddecoder/pcm16_mono.wav"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.second);
        CProblemCollector problems;
        EXPECT_TRUE(kReaders[f.first].load(f.second));
        EXPECT_EQ(problems.Text(), "");
    }
    // The line mesh's cache sits beside its object.
    EXPECT_TRUE(Exists(m_folder + "/cube.lwo.linemesh"));
}

} // namespace
