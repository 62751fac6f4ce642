// test_md5.cpp - MD5 meshes and animations: the readers' rules and errors,
// the binary mesh file as a cache, sampling, blending and the hierarchy
// walk; the real Bob and BoarMan files in tests/data/md5.
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"
#include "script/container.h"
#include "support/capture_sink.h"

#include <vorn/func/filestream.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes the text under testing::TempDir() in binary mode, so line endings stay untranslated, and
// returns the path. Calling it again with the same name overwrites the earlier file.
std::string WriteTemp(const char* name, const std::string& text) {
    std::string path = std::string(testing::TempDir()) + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// Two joints, the arm a child of the root one unit along X, and one mesh of three vertices, one
// triangle and four weights. Each vert line gives its index, (u v), first weight and weight count,
// so vertex 1 uses weights 1 and 2 and vertex 2 uses weight 3 alone. Joint orientations hold three
// quaternion components, and the reader completes w.
const char* kMesh = R"(MD5Version 10
numJoints 2
numMeshes 1
joints {
	"root"	-1 ( 0 0 0 ) ( 0 0 0 )
	"arm"	0 ( 1 0 0 ) ( 0 0 0.70710678 )
}
mesh {
	shader "skin.tga"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 2
	vert 2 ( 0 1 ) 3 1
	numtris 1
	tri 0 0 1 2
	numweights 4
	weight 0 0 1 ( 1 2 3 )
	weight 1 0 0.5 ( 0 0 0 )
	weight 2 1 0.5 ( 0 0 0 )
	weight 3 1 1 ( 0 1 0 )
}
)";

// LoadMD5Mesh takes a path, so the text goes through a file in the temporary directory.
bool LoadText(const std::string& text, CMD5Mesh& mesh, const char* name = "fixture.md5mesh") {
    return LoadMD5Mesh(WriteTemp(name, text).c_str(), mesh);
}

// Replaces the first occurrence only. If from is absent, the test fails and the string comes back
// unchanged, so a stale edit cannot pass unnoticed.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// An animation of two joints: joint 1's position x is the frame number.
std::string Anim(int frames, int rate, int components = 3, const char* extraFrame = nullptr) {
    // The hierarchy and base frame make joint 1 the animated one, with base position (9, 8, 7).
    // Each frame holds one line of three numbers, matching the default three animated components.
    // extraFrame is appended exactly as given, after the numbered frames.
    std::string s = "MD5Version 10\nnumFrames " + std::to_string(frames) + "\nnumJoints 2\nframeRate " +
                    std::to_string(rate) + "\nnumAnimatedComponents " + std::to_string(components) +
                    "\nhierarchy {\n\t\"root\" -1 0 0\n\t\"arm\" 0 7 0\n}\nbaseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 9 8 7 ) ( 0 0 0 )\n}\n";
    for (int f = 0; f < frames; ++f) s += "frame " + std::to_string(f) + " {\n\t" + std::to_string(f) + " 0 0\n}\n";
    if (extraFrame) s += extraFrame;
    return s;
}

// Same route as LoadText: LoadMD5Anim reads a path, so the text is written to a temporary file
// first.
bool ReadAnimText(const std::string& text, CMD5Anim& anim, const char* name = "fixture.md5anim") {
    return LoadMD5Anim(WriteTemp(name, text).c_str(), anim);
}

bool Finite(const CMatrix4& m) {
    for (float f : m.m)
        if (!std::isfinite(f)) return false;
    return true;
}

} // namespace

// --- mesh reader ---------------------------------------------------------------

TEST(MD5Mesh, ReadsJointsVerticesWeightsAndTriangles) {
    CCaptureSink sink;
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadText(kMesh, mesh));
    // A successful load logs a line beginning "MD5Load: ".
    EXPECT_TRUE(sink.Contains("MD5Load: "));
    ASSERT_EQ(mesh.m_joints.Count(), 2);
    EXPECT_STREQ(mesh.m_joints[1].name, "arm");
    EXPECT_EQ(mesh.m_joints[1].parent, 0);
    // ( 0 0 0 ) completes to (0, 0, 0, -1).
    EXPECT_FLOAT_EQ(mesh.m_joints[0].orientation.w, -1);
    // The three components (0, 0, 0.70710678) complete to w = −sqrt(1 − 0.5) ≈ −0.70710678.
    EXPECT_NEAR(mesh.m_joints[1].orientation.w, -0.70710678f, 1e-6f);
    ASSERT_EQ(mesh.m_vertices.Count(), 3);
    EXPECT_FLOAT_EQ(mesh.m_vertices[2].uv.y, 1);
    // Vertex 1 reads weights 1 and 2.
    EXPECT_EQ(mesh.m_vertices[1].firstWeight, 1);
    EXPECT_EQ(mesh.m_vertices[1].weightCount, 2);
    ASSERT_EQ(mesh.m_weights.Count(), 4);
    // ( 1 2 3 ) is stored as (5, 10, 15).
    EXPECT_FLOAT_EQ(mesh.m_weights[0].position.x, 5);
    EXPECT_FLOAT_EQ(mesh.m_weights[0].position.y, 10);
    EXPECT_FLOAT_EQ(mesh.m_weights[0].position.z, 15);
    EXPECT_FLOAT_EQ(mesh.m_weights[1].bias, 0.5f);
    // Indices are flat, three per triangle.
    ASSERT_EQ(mesh.m_indices.Count(), 3);
    EXPECT_EQ(mesh.m_indices[2], 2);
}

TEST(MD5Mesh, ReaderErrorsEndTheLoadWithTheMessageAndFileName) {
    // Each case edits kMesh to break one rule and names the message expected. For example, "vert 2
    // ( 0 1 ) 3 2" asks for weights 3 and 4 when only 0 to 3 exist, and "numtris 2" with the one
    // tri line renumbered to 2 reports a count mismatch.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {Replace(Replace(kMesh, "numtris 1", "numtris 2"), "tri 0 0 1 2", "tri 2 0 1 2"), "Wrong number of tris"},
        {Replace(kMesh, "\t\"arm\"	0 ( 1 0 0 ) ( 0 0 0.70710678 )\n", "\t\"arm\"	0 ( 1 0 0 ) ( 0 0 0.70710678 )\n\t\"x\" 0 ( 0 0 0 ) ( 0 0 0 )\n"), "Wrong number of joints"},
        {Replace(kMesh, "\"root\"	-1 ( 0 0 0 ) ( 0 0 0 )", "\"root\" -1 ( 0 0 0 )"), "Wrong number of variants for joint"},
        {Replace(kMesh, "vert 2 ( 0 1 ) 3 1", "vert 3 ( 0 1 ) 3 1"), "Wrong number of verts"},
        {Replace(kMesh, "vert 2 ( 0 1 ) 3 1", "vert 2 ( 0 1 ) 3"), "Wrong number of variants for vert"},
        {Replace(kMesh, "tri 0 0 1 2", "tri 0 0 1"), "Wrong number of variants for tri"},
        {Replace(kMesh, "weight 3 1 1 ( 0 1 0 )", "weight 4 1 1 ( 0 1 0 )"), "Wrong number of weights"},
        {Replace(kMesh, "weight 3 1 1 ( 0 1 0 )", "weight 3 1 1"), "Wrong number of variants for weight"},
        {Replace(kMesh, "numJoints 2", "numJoints"), "Missing argument after numJoints"},
        {Replace(kMesh, "numverts 3", "numverts"), "Missing argument after numverts"},
        {Replace(kMesh, "numtris 1", "numtris"), "Missing argument after numtris"},
        {Replace(kMesh, "numweights 4", "numweights"), "Missing argument after numweights"},
        {Replace(kMesh, "numverts 3", "numverts \"three\""), "Variant type error"},
        {Replace(kMesh, "tri 0 0 1 2", "tri 0 0 1 7"), "Bad vertex index in tri"},
        {Replace(kMesh, "vert 2 ( 0 1 ) 3 1", "vert 2 ( 0 1 ) 3 2"), "Bad weight range in vert"},
        {Replace(kMesh, "weight 3 1 1", "weight 3 9 1"), "Bad joint index in weight"},
        {Replace(kMesh, "\"arm\"	0", "\"arm\"	5"), "Bad parent index in joint"},
        {Replace(kMesh, "numverts 3", "numverts 2000000000"), "Wrong number of verts"},
        {Replace(kMesh, "shader \"skin.tga\"", "shader ?"), "error"},
    };
    for (const Case& c : cases) {
        CCaptureSink sink;
        CMD5Mesh mesh;
        EXPECT_FALSE(LoadText(c.text, mesh, "bad.md5mesh")) << c.message;
        // The message must end the logged line, right after the file name and ": ".
        EXPECT_TRUE(sink.Contains(std::string("bad.md5mesh': ") + c.message + "\n")) << c.message << "\n" << sink.Text();
        // A failed load leaves all four arrays empty; nothing read before the error is kept.
        EXPECT_EQ(mesh.m_joints.Count() + mesh.m_vertices.Count() + mesh.m_weights.Count() + mesh.m_indices.Count(), 0);
    }
    // A missing file leaves the mesh empty and logs nothing.
    CCaptureSink sink;
    CMD5Mesh mesh;
    EXPECT_FALSE(LoadMD5Mesh("no/such/file.md5mesh", mesh));
    EXPECT_EQ(sink.Text(), "");
}

TEST(MD5Mesh, OnlyTheLastMeshBlockIsKept) {
    // The appended block has one vertex, no triangles and one weight.
    std::string text = std::string(kMesh) + "mesh {\n\tnumverts 1\n\tvert 0 ( 0.5 0.5 ) 0 1\n\tnumtris 0\n\tnumweights 1\n\tweight 0 1 1 ( 0 0 0 )\n}\n";
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadText(text, mesh));
    // Vertex, weight and index counts come from the second block alone.
    EXPECT_EQ(mesh.m_vertices.Count(), 1);
    EXPECT_EQ(mesh.m_weights.Count(), 1);
    EXPECT_EQ(mesh.m_indices.Count(), 0);
}

TEST(MD5MeshFiles, RealMeshesLoadWithTheirDeclaredCounts) {
    struct Case {
        const char* file;
        int joints, verts, tris, weights;
    } cases[] = {{"Bob.md5mesh", 33, 135, 106, 135}, {"BoarMan.md5mesh", 1, 1552, 2812, 1552}};
    for (const Case& c : cases) {
        CMD5Mesh mesh;
        ASSERT_TRUE(LoadMD5Mesh((std::string(TEST_DATA_DIR) + "/md5/" + c.file).c_str(), mesh)) << c.file;
        EXPECT_EQ(mesh.m_joints.Count(), c.joints) << c.file;
        EXPECT_EQ(mesh.m_vertices.Count(), c.verts) << c.file;
        EXPECT_EQ(mesh.GetTriangleCount(), c.tris) << c.file;
        EXPECT_EQ(mesh.m_weights.Count(), c.weights) << c.file;
        // A null result means the reference check found no out-of-range index.
        EXPECT_EQ(mesh.FindBadReference(), nullptr);
    }
    CMD5Mesh bob;
    ASSERT_TRUE(LoadMD5Mesh(TEST_DATA_DIR "/md5/Bob.md5mesh", bob));
    // Bob's first joint is the root "origin", and joint 2 hangs from joint 1.
    EXPECT_STREQ(bob.m_joints[0].name, "origin");
    EXPECT_EQ(bob.m_joints[0].parent, -1);
    EXPECT_EQ(bob.m_joints[2].parent, 1);
}

TEST(MD5MeshFiles, CraftedInvalidMeshesAreRefused) {
    const char* files[] = {"InvalidBoneIndex.md5mesh", "OverflowingTriangleIndex.md5mesh", "OverflowingWeightIndex.md5mesh"};
    for (const char* f : files) {
        CCaptureSink sink;
        CMD5Mesh mesh;
        EXPECT_FALSE(LoadMD5Mesh((std::string(TEST_DATA_DIR) + "/md5/" + f).c_str(), mesh)) << f;
        // The log line starts with the tag and the quoted path, whatever message follows.
        EXPECT_TRUE(sink.Contains(std::string("[ANIMMODEL] '") + TEST_DATA_DIR + "/md5/" + f + "': ")) << f << sink.Text();
        EXPECT_EQ(mesh.m_vertices.Count(), 0) << f;
    }
}

// --- binary mesh file ----------------------------------------------------------

TEST(BinaryMesh, RoundTripVersionAndCorruption) {
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadMD5Mesh(TEST_DATA_DIR "/md5/Bob.md5mesh", mesh));
    NVorn::CGrowingMemoryWriter w;
    WriteBinaryMesh(mesh, w);
    // A 24-byte header, then 40 bytes per joint, 16 per vertex, 20 per weight and 12 per triangle:
    // 24 + 1320 + 2160 + 2700 + 1272 = 7476 bytes for Bob.
    ASSERT_EQ(w.GetSize(), 24 + 33 * 40 + 135 * 16 + 135 * 20 + 106 * 3 * 4);
    std::vector<uint8_t> good(w.GetData(), w.GetData() + w.GetSize());
    EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "M5DM");

    CMD5Mesh back;
    NVorn::CMemoryReader r(good.data(), int(good.size()));
    ASSERT_EQ(ReadBinaryMesh(back, r, "bob.bin"), BinaryMeshRead);
    ASSERT_EQ(back.m_joints.Count(), 33);
    EXPECT_STREQ(back.m_joints[3].name, ""); // names are not stored
    EXPECT_EQ(back.m_joints[3].parent, mesh.m_joints[3].parent);
    EXPECT_EQ(back.m_joints[3].orientation.w, mesh.m_joints[3].orientation.w);
    EXPECT_EQ(back.m_weights[7].position.y, mesh.m_weights[7].position.y);
    EXPECT_EQ(back.m_vertices[9].firstWeight, mesh.m_vertices[9].firstWeight);
    for (int i = 0; i < mesh.m_indices.Count(); ++i) ASSERT_EQ(back.m_indices[i], mesh.m_indices[i]);

    // Each case copies the good bytes and then spoils them. Byte 4 changes the version and byte 0
    // the magic. The truncated copy drops the last five bytes. Byte 14 becomes 0x7F for an
    // oversized count, and the byte at size − 4 becomes 0xEE for an out-of-range index.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        EBinaryMeshResult result;
    } cases[] = {{"version 2", good, BinaryMeshWrongFormat},
                 {"magic", good, BinaryMeshWrongFormat},
                 {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5), BinaryMeshCorrupt},
                 {"huge count", good, BinaryMeshCorrupt},
                 {"bad index", good, BinaryMeshCorrupt}};
    cases[0].bytes[4] = 2;
    cases[1].bytes[0] = 'X';
    cases[3].bytes[14] = 0x7F;
    cases[4].bytes[good.size() - 4] = 0xEE;
    for (Case& c : cases) {
        CCaptureSink sink;
        CMD5Mesh m;
        NVorn::CMemoryReader in(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(ReadBinaryMesh(m, in, "bob.bin"), c.result) << c.what;
        // Neither failure leaves vertices or joints behind.
        EXPECT_EQ(m.m_vertices.Count() + m.m_joints.Count(), 0) << c.what;
        // A wrong version or magic is refused without a log line; a corrupt file logs exactly one
        // line naming the file.
        if (c.result == BinaryMeshCorrupt) {
            EXPECT_EQ(sink.Text(), "[ANIMMODEL] 'bob.bin': binary mesh file is truncated or corrupt; ignored\n") << c.what;
        } else {
            EXPECT_EQ(sink.Text(), "") << c.what;
        }
    }
    // An empty mesh (a missing text file) writes a file of zero counts that reads back empty.
    CMD5Mesh empty;
    NVorn::CGrowingMemoryWriter e;
    WriteBinaryMesh(empty, e);
    NVorn::CMemoryReader er(e.GetData(), e.GetSize());
    // back still holds Bob's 33 joints before this read, so zero joints afterwards shows that a
    // read replaces earlier contents.
    EXPECT_EQ(ReadBinaryMesh(back, er), BinaryMeshRead);
    EXPECT_EQ(back.m_joints.Count(), 0);
}

// --- animations ------------------------------------------------------------------

TEST(MD5Anim, FrameLookupLoopAndOnce) {
    CMD5Anim anim;
    // Ten frames at 10 frames per second give a duration of 1 s, and the play mode defaults to
    // loop.
    ASSERT_TRUE(ReadAnimText(Anim(10, 10), anim));
    EXPECT_EQ(anim.GetFrameCount(), 10);
    EXPECT_FLOAT_EQ(anim.m_duration, 1.0f);
    EXPECT_EQ(anim.m_playMode, CMD5Anim::ModeLoop);
    // The root has no position slot; the arm reads its position from slot 0 and has no orientation
    // slot.
    EXPECT_EQ(anim.m_positionSlots[0], -1);
    EXPECT_EQ(anim.m_positionSlots[1], 0);
    EXPECT_EQ(anim.m_orientationSlots[1], -1);
    EXPECT_EQ(anim.FindJoint("arm"), 1);
    // Joint lookup is case-sensitive.
    EXPECT_EQ(anim.FindJoint("Arm"), -1);
    CVector3 p;
    CVector4 q;
    // 1.25 maps to 0.25: rows 2 and 3, blend 0.5.
    EXPECT_NEAR(anim.MapTime(1.25f), 0.25f, 1e-6f);
    // At 10 frames per second, 0.25 s is frame 2.5, so x = 2 + 0.5 × (3 − 2) = 2.5.
    anim.SamplePose(anim.MapTime(1.25f), 1, false, p, q);
    EXPECT_NEAR(p.x, 2.5f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, 0);
    // 0.95: rows 9 and 0, blend 0.5.
    anim.SamplePose(anim.MapTime(0.95f), 1, false, p, q);
    // 0.95 s is frame 9.5, so x = 9 + 0.5 × (0 − 9) = 4.5: looping blends the last frame back into
    // the first.
    EXPECT_NEAR(p.x, 4.5f, 1e-4f);
    // Unanimated components come from the base frame.
    anim.SamplePose(0.3f, 0, false, p, q);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(q.w, -1);

    // In once mode, a time past the duration stays on the last frame.
    anim.m_playMode = CMD5Anim::ModeOnce;
    anim.SamplePose(anim.MapTime(5.0f), 1, false, p, q);
    EXPECT_FLOAT_EQ(p.x, 9); // the last frame, unblended
    // 0.99 s is frame 9.9: a blend of 0.9 from 9 toward 0 gives 0.9.
    anim.SamplePose(anim.MapTime(0.99f), 1, false, p, q);
    EXPECT_NEAR(p.x, 9 + (0 - 9) * 0.9f, 1e-3f); // from the last frame toward frame 0
    // An unknown play mode maps time 0.5 to 0.
    anim.m_playMode = 7;
    EXPECT_FLOAT_EQ(anim.MapTime(0.5f), 0);

    CVector3 lp;
    CVector4 lq;
    ASSERT_TRUE(anim.GetLastFramePose(1, lp, lq));
    EXPECT_FLOAT_EQ(lp.x, 9);
    ASSERT_TRUE(anim.GetLastFramePose(0, lp, lq)); // not animated: the base pose
    EXPECT_FLOAT_EQ(lq.w, -1);
    // Joint 2 is past the end and −1 is negative; both return false.
    EXPECT_FALSE(anim.GetLastFramePose(2, lp, lq));
    EXPECT_FALSE(anim.GetLastFramePose(-1, lp, lq));
}

TEST(MD5Anim, NoAnimatedComponentsMeansTheBasePose) {
    CMD5Anim anim;
    // With zero animated components, the frame lines are ignored and every sample is the base
    // position (9, 8, 7).
    ASSERT_TRUE(ReadAnimText(Anim(4, 2, 0), anim));
    CVector3 p;
    CVector4 q;
    for (float t : {0.0f, 0.7f, 1.9f}) {
        anim.SamplePose(anim.MapTime(t), 1, false, p, q);
        EXPECT_FLOAT_EQ(p.x, 9);
        EXPECT_FLOAT_EQ(p.z, 7);
    }
}

TEST(MD5Anim, MissingKeysAndMismatchesAreRefused) {
    // Removing frameRate or the base frame's first line fails the load without logging. A short
    // hierarchy, a mismatched numFrames, a zero frameRate and a quoted count fail with a log line.
    // An out-of-range frame 7 and an empty frame 1 are logged, but the load succeeds.
    struct Case {
        std::string text;
        bool ok;
        const char* log; // null: nothing logged
    } cases[] = {
        {Replace(Anim(2, 2), "frameRate 2\n", ""), false, nullptr},
        {Replace(Anim(2, 2), "baseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n", "baseframe {\n"), false, nullptr},
        {Replace(Anim(2, 2), "\t\"arm\" 0 7 0\n", ""), false, "hierarchy holds fewer lines than numJoints"},
        {Replace(Anim(2, 2), "numFrames 2", "numFrames 2000000"), false, "numFrames does not match the file"},
        {Replace(Anim(2, 2), "frameRate 2", "frameRate 0"), false, "frameRate must be positive"},
        {Anim(2, 2, 3, "frame 7 {\n\t1 2 3\n}\n"), true, "frame index out of range; frame skipped"},
        {Replace(Anim(2, 2), "frame 1 {\n\t1 0 0\n}", "frame 1 {\n}"), true, "frame holds fewer lines than animated joints"},
        {Replace(Anim(2, 2), "numFrames 2", "numFrames \"two\""), false, "Variant type error"},
    };
    for (const Case& c : cases) {
        CCaptureSink sink;
        CMD5Anim anim;
        EXPECT_EQ(ReadAnimText(c.text, anim, "a.md5anim"), c.ok) << c.text;
        if (c.log) {
            // The log line carries the full temporary path.
            EXPECT_TRUE(sink.Contains(std::string("[ANIMMODEL] '") + testing::TempDir() + "a.md5anim': " + c.log + "\n")) << sink.Text();
        } else {
            EXPECT_EQ(sink.Text(), "");
        }
        if (!c.ok) {
            // A failed load leaves no frames.
            EXPECT_EQ(anim.GetFrameCount(), 0);
        }
    }
    // A frame that lost its line keeps the base pose.
    CMD5Anim anim;
    ASSERT_TRUE(ReadAnimText(Replace(Anim(2, 2), "frame 1 {\n\t1 0 0\n}", "frame 1 {\n}"), anim));
    CVector3 p;
    CVector4 q;
    ASSERT_TRUE(anim.GetLastFramePose(1, p, q));
    // Frame 1, the last frame, lost its line, so joint 1 reads the base x of 9 instead of 1.
    EXPECT_FLOAT_EQ(p.x, 9);
}

TEST(MD5AnimFiles, BobAnimation) {
    CMD5Anim anim;
    ASSERT_TRUE(LoadMD5Anim(TEST_DATA_DIR "/md5/Bob.md5anim", anim));
    // 140 frames at 24 per second last 140/24 ≈ 5.833 s. The 198 components are six per joint for
    // 33 joints, and each joint's slots equal its index.
    EXPECT_EQ(anim.GetFrameCount(), 140);
    EXPECT_EQ(anim.GetJointCount(), 33);
    EXPECT_EQ(anim.m_frameRate, 24);
    EXPECT_EQ(anim.m_animatedComponents, 198);
    EXPECT_NEAR(anim.m_duration, 140.0f / 24, 1e-5f);
    for (int j = 0; j < 33; ++j) {
        EXPECT_EQ(anim.m_positionSlots[j], j);
        EXPECT_EQ(anim.m_orientationSlots[j], j);
    }
    // Orientations are unit quaternions.
    for (const CVector4& q : anim.m_frames[17].orientations)
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4f);

    CMD5Mesh mesh;
    ASSERT_TRUE(LoadMD5Mesh(TEST_DATA_DIR "/md5/Bob.md5mesh", mesh));
    CSkeleton skeleton;
    // Build takes the joint hierarchy from the mesh; Init sizes the instance for that skeleton.
    skeleton.Build(mesh);
    CSkeletonInstance inst;
    inst.Init(skeleton);
    // Layer 0 plays the whole body. Layer 1 replays the same animation at 1.7 times the time, on
    // the subtree from "spine", at half weight.
    CAnimLayer layers[2];
    layers[0].anim = &anim;
    layers[1].anim = &anim;
    layers[1].weight = 0.5f;
    layers[1].startJoint = anim.FindJoint("spine");
    // Times run from −1 to nearly 12 s, before the start and past two durations, under a
    // translated root.
    for (float t = -1; t < 12; t += 0.73f) {
        layers[0].time = t;
        layers[1].time = t * 1.7f;
        skeleton.Update(inst, layers, 2, CMatrix4::Translation(1, 2, 3));
        for (int j = 0; j < inst.GetJointCount(); ++j) {
            ASSERT_TRUE(Finite(inst.m_world[j])) << t;
            ASSERT_TRUE(Finite(inst.m_skin[j])) << t;
        }
    }
    // The hierarchy walk: joint 0 sits at root * local(0); every child at parent * local.
    layers[0].time = 0.5f;
    // A single layer and an identity root.
    skeleton.Update(inst, layers, 1, CMatrix4());
    for (int j = 1; j < inst.GetJointCount(); ++j) {
        int parent = skeleton.GetJoint(j).parent;
        CMatrix4 expect = inst.m_world[parent] * inst.m_local[j];
        for (int k = 0; k < 16; ++k) ASSERT_NEAR(inst.m_world[j][k], expect[k], 1e-3f) << j;
    }
}

// --- skeleton ----------------------------------------------------------------------

TEST(Skeleton, ChildListsWorldAndSkinningMatrices) {
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadText(kMesh, mesh));
    // A third joint "tip" under the root, added after loading, so the root gets two children.
    CMD5Joint extra;
    extra.name = "tip";
    extra.parent = 0;
    mesh.m_joints.Add(extra);
    CSkeleton s;
    s.Build(mesh);
    ASSERT_EQ(s.GetJointCount(), 3);
    EXPECT_EQ(s.GetJoint(0).childCount, 2);
    // Children are listed in joint order: 1, then 2.
    EXPECT_EQ(s.GetChild(0, 0), 1);
    EXPECT_EQ(s.GetChild(0, 1), 2);
    EXPECT_EQ(s.GetJoint(1).childCount, 0);

    CMD5Anim anim;
    ASSERT_TRUE(ReadAnimText(Anim(10, 10), anim));
    CSkeletonInstance inst;
    inst.Init(s);
    CAnimLayer layer;
    layer.anim = &anim;
    layer.time = 0.3f;
    // Layer time 0.3 s at 10 frames per second is frame 3.
    CMatrix4 root = CMatrix4::Translation(0, 0, 5);
    // No layers: nothing changes.
    s.Update(inst, &layer, 0, root);
    // Entry 14, the Z translation, stays 0 instead of the root's 5, so the root matrix passed in
    // is not stored.
    EXPECT_FLOAT_EQ(inst.m_rootMatrix[14], 0);
    s.Update(inst, &layer, 1, root);
    // Joint 1 at (3, 0, 0) (frame 3, all three components animated) under
    // joint 0 at the origin, both rotated by the quaternion (0, 0, 0, -1)
    // (the identity rotation), under the root's translation.
    CVector3 p1 = inst.m_world[1].GetTranslation();
    EXPECT_NEAR(p1.x, 3, 1e-4f);
    EXPECT_NEAR(p1.y, 0, 1e-4f);
    EXPECT_NEAR(p1.z, 5, 1e-4f);
    // Joint 2 is not in the animation: the bind pose.
    EXPECT_NEAR(inst.m_world[2].GetTranslation().z, 5, 1e-4f);
    // Skin = world * rotation of the conjugate bind orientation.
    CMatrix4 expect = inst.m_world[1] * QuatToMatrix(QuatConjugate(mesh.m_joints[1].orientation));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(inst.m_skin[1][k], expect[k], 1e-5f);
    // The keep-root flag holds joint 0 at its base position.
    inst.m_flags = CSkeletonInstance::FlagKeepRoot;
    s.Update(inst, &layer, 1, CMatrix4());
    EXPECT_FLOAT_EQ(inst.m_positions[0].x, 0);

    // A second layer from joint 1 moves only joint 1's subtree, by its weight.
    CMD5Anim other;
    ASSERT_TRUE(ReadAnimText(Anim(10, 10), other));
    // Every frame of the second animation sets slot 0, joint 1's position, to (100, 0, 0).
    for (auto& f : other.m_frames) f.positions[0] = CVector3(100, 0, 0);
    CAnimLayer layers[2] = {layer, layer};
    layers[1].anim = &other;
    layers[1].weight = 0.25f;
    layers[1].startJoint = 1;
    s.Update(inst, layers, 2, CMatrix4());
    // The layer weight blends the two: 3 + (100 − 3) × 0.25 = 27.25. Joint 0, outside the subtree,
    // keeps x 0.
    EXPECT_NEAR(inst.m_positions[1].x, 3 + (100 - 3) * 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ(inst.m_positions[0].x, 0);
}

TEST(Skeleton, SlerpAndLoopingParents) {
    // a is the identity and b a quarter turn about Z; halfway gives an eighth turn, with
    // components sin(π/8) and cos(π/8).
    CVector4 a(0, 0, 0, 1), b(0, 0, 0.70710678f, 0.70710678f);
    CVector4 h = QuatSlerp(a, b, 0.5f);
    EXPECT_NEAR(h.z, std::sin(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(h.w, std::cos(3.14159265f / 8), 1e-5f);
    // The shorter arc: -b is the same rotation.
    CVector4 nb(-b.x, -b.y, -b.z, -b.w);
    CVector4 h2 = QuatSlerp(a, nb, 0.5f);
    // −b flipped to b's sign gives the same halfway z.
    EXPECT_NEAR(h2.z, h.z, 1e-6f);
    // Nearly equal quaternions interpolate linearly.
    CVector4 l = QuatSlerp(a, a, 0.3f);
    EXPECT_NEAR(l.w, 1, 1e-6f);
    // QuatToMatrix of 90 degrees about Z turns X into Y.
    CVector3 y = QuatToMatrix(b).TransformPoint(CVector3(1, 0, 0));
    EXPECT_NEAR(y.x, 0, 1e-6f);
    EXPECT_NEAR(y.y, 1, 1e-6f);

    // Parents that form a loop: the walk still ends.
    CMD5Mesh mesh;
    // SetCount(3) makes three joints, and the parents 0→2, 1→0, 2→1 close a loop with no root.
    mesh.m_joints.SetCount(3);
    mesh.m_joints[0].parent = 2;
    mesh.m_joints[1].parent = 0;
    mesh.m_joints[2].parent = 1;
    CSkeleton s;
    s.Build(mesh);
    CMD5Anim anim;
    ASSERT_TRUE(ReadAnimText(Anim(2, 2), anim));
    CSkeletonInstance inst;
    CAnimLayer layer;
    layer.anim = &anim;
    // Update runs without Init, yet the instance ends with three joints, so Update sizes the
    // instance itself.
    s.Update(inst, &layer, 1, CMatrix4());
    EXPECT_EQ(inst.GetJointCount(), 3);
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(Finite(inst.m_world[j]));
}
