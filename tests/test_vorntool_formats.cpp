// vorntool scene, lwo, model, md5mesh and md5anim on the real files in
// tests/data, as an author runs them: standard output and exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct CRun {
    int status;
    std::string out;
};

// Runs vorntool through the shell with stderr thrown away, reads all of stdout, and gives the exit
// code, or -1 when popen fails or the process is ended by a signal.
CRun Tool(const std::string& args) {
    std::string cmd = VORNTOOL_BIN " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    CRun r{-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Splits on newlines; a last line with no newline still counts.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The text must be followed by a newline, so "objects 20" does not match "objects 200"; it may
// still match the end of a longer line.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

const std::string kData = TEST_DATA_DIR;

} // namespace

TEST(VorntoolFormats, SceneReport) {
    CRun r = Tool("scene " + kData + "/lws/QuickDraw_v2.2.lws 0.5");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "objects 20"));
    EXPECT_TRUE(Has(r.out, "cameras 1"));
    EXPECT_TRUE(Has(r.out, "masters 0"));
    int objects = 0;
    for (const std::string& l : Lines(r.out)) {
        if (l.rfind("object ", 0) != 0) continue;
        ++objects;
        // Everything after "world" on an object line must be exactly 16 finite numbers, one full
        // 4x4 matrix.
        std::istringstream in(l.substr(l.find("world") + 5));
        int numbers = 0;
        for (double d; in >> d; ++numbers) EXPECT_TRUE(std::isfinite(d)) << l;
        EXPECT_EQ(numbers, 16) << l;
    }
    EXPECT_EQ(objects, 20);
    EXPECT_NE(r.out.find("camera 0 \"Camera\" view "), std::string::npos);
    EXPECT_NE(r.out.find("camera 0 \"Camera\" position "), std::string::npos);
    // A missing argument and a missing file both exit with status 1.
    EXPECT_EQ(Tool("scene").status, 1);
    EXPECT_EQ(Tool("scene /no/such.lws 1").status, 1);
}

TEST(VorntoolFormats, LwoAndModelReports) {
    CRun lwo = Tool("lwo " + kData + "/lwo/rifle.lwo");
    ASSERT_EQ(lwo.status, 0);
    EXPECT_TRUE(Has(lwo.out, "layers 1"));
    EXPECT_TRUE(Has(lwo.out, "layer 0 points 337 polygons 572"));
    EXPECT_TRUE(Has(lwo.out, "layer 0 corners 3 polygons 572"));
    EXPECT_TRUE(Has(lwo.out, "surfaces 1"));
    CRun uv = Tool("lwo " + kData + "/lwo/uvtest.lwo");
    EXPECT_TRUE(Has(uv.out, "surface 1 \"surface10\" tag 1 uvmap \"uvtest\""));
    CRun model = Tool("model " + kData + "/lwo/rifle.lwo");
    ASSERT_EQ(model.status, 0);
    EXPECT_TRUE(Has(model.out, "meshes 1"));
    EXPECT_NE(model.out.find("triangles 572\n"), std::string::npos);
    EXPECT_EQ(Tool("model /no/such.lwo").status, 1);
}

TEST(VorntoolFormats, MD5Reports) {
    CRun mesh = Tool("md5mesh " + kData + "/md5/Bob.md5mesh");
    ASSERT_EQ(mesh.status, 0);
    EXPECT_TRUE(Has(mesh.out, "joints 33"));
    EXPECT_TRUE(Has(mesh.out, "vertices 135"));
    EXPECT_TRUE(Has(mesh.out, "weights 135"));
    EXPECT_TRUE(Has(mesh.out, "triangles 106"));
    EXPECT_TRUE(Has(mesh.out, "joint 0 \"origin\" parent -1"));
    EXPECT_TRUE(Has(mesh.out, "joint 2 \"sword\" parent 1"));
    CRun bad = Tool("md5mesh " + kData + "/md5/InvalidBoneIndex.md5mesh");
    EXPECT_EQ(bad.status, 1);
    CRun anim = Tool("md5anim " + kData + "/md5/Bob.md5anim 1.3");
    ASSERT_EQ(anim.status, 0);
    EXPECT_TRUE(Has(anim.out, "frames 140"));
    EXPECT_TRUE(Has(anim.out, "rate 24"));
    // 140 frames at 24 per second last 140 / 24 = 5.83333 s.
    EXPECT_TRUE(Has(anim.out, "duration 5.83333"));
    int joints = 0;
    for (const std::string& l : Lines(anim.out)) joints += l.rfind("joint ", 0) == 0;
    EXPECT_EQ(joints, 33);
    // Loop mode: one duration later is the same pose.
    CRun later = Tool("md5anim " + kData + "/md5/Bob.md5anim 7.13333");
    // Keeps the last "joint 5 " line of the output, or an empty string if there is none.
    auto poses = [](const std::string& out) {
        std::string s;
        for (const std::string& l : Lines(out))
            if (l.rfind("joint 5 ", 0) == 0) s = l;
        return s;
    };
    std::istringstream a(poses(anim.out).substr(poses(anim.out).find("position") + 8));
    std::istringstream b(poses(later.out).substr(poses(later.out).find("position") + 8));
    std::string word;
    // Eight numbers from each output are compared; before the fourth, one word is skipped in both
    // streams so the two stay aligned.
    for (int i = 0; i < 8; ++i) {
        double x, y;
        if (i == 3) {
            a >> word;
            b >> word;
        }
        a >> x;
        b >> y;
        EXPECT_NEAR(x, y, 1e-3) << i;
    }
}
