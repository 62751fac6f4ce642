// md5_assets.cpp - the show's skinned character: a tentacle of eight
// segments on a base, as an MD5 mesh (bind pose and skinned tube) and an
// MD5 animation (one bar of swaying, looped).
//
// Conventions of the player's reader: joint positions and orientations in
// the mesh are in model space, weight positions in their joint's space and
// divided by 5 in the file (the reader multiplies them by 5); orientations
// are written as x, y, z and completed with a negative w; triangles wind
// clockwise seen from outside (the player subtracts each corner cross
// product from the vertex normals, so that they point out).
#include "assets.h"
#include "lwo_writer.h"
#include "song.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace NShowGen {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSegments = 8;         // joints seg1..seg7 and head above the base
constexpr int kJoints = kSegments + 2; // origin, base, segments
constexpr float kSegment = 1.0f;     // joint spacing
constexpr int kRings = 33;           // vertex rings from the base to the tip
constexpr int kAround = 12;          // vertices per ring
constexpr int kFrameRate = 25;
constexpr int kFrames = 48;          // 1.92 s: one bar

// Fixed notation: the script tokenizer the MD5 readers share reads no exponents.
std::string Number(float v) {
    char text[48];
    snprintf(text, sizeof text, "%.6f", double(v));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string JointName(int j) {
    if (j == 0) return "origin";
    if (j == 1) return "base";
    if (j == kJoints - 1) return "head";
    return "seg" + std::to_string(j - 1);
}

// Height of joint j (>= 1) in the bind pose; joint 0 and 1 sit at 0.
float JointHeight(int j) { return j <= 1 ? 0.0f : (j - 1) * kSegment; }

float Radius(float y) {
    float top = kSegments * kSegment;
    return 0.75f * (1.0f - 0.85f * y / top) + 0.05f;
}

std::string BuildMesh() {
    std::string out = "MD5Version 10\ncommandline \"showgen: a tentacle of eight segments\"\n\n";
    out += "numJoints " + std::to_string(kJoints) + "\nnumMeshes 1\n\njoints {\n";
    for (int j = 0; j < kJoints; ++j)
        out += "\t\"" + JointName(j) + "\"\t" + std::to_string(j - 1) + " ( 0 " + Number(JointHeight(j)) +
               " 0 ) ( 0 0 0 )\n";
    out += "}\n\nmesh {\n\tshader \"tentacle\"\n\n";

    // Rings of vertices from the base (y = 0) to just below the tip, then the tip.
    const float top = kSegments * kSegment;
    struct CVertex {
        float u, v;
        int firstWeight, count;
    };
    struct CWeight {
        int joint;
        float bias;
        CVec3 position;
    };
    std::vector<CVertex> vertices;
    std::vector<CWeight> weights;
    auto addVertex = [&](CVec3 p, float u, float v) {
        // Between the two joints around it, blended smoothly; the base ring
        // stays on the base joint.
        float s = p.y / kSegment; // 0 .. kSegments
        int lower = std::min(int(std::floor(s)), kSegments - 1);
        float f = s - lower;
        int j0 = lower + 1, j1 = lower + 2;
        float w1 = f * f * (3 - 2 * f);
        CVertex vertex{u, v, int(weights.size()), 0};
        for (int k = 0; k < 2; ++k) {
            int joint = k ? j1 : j0;
            float bias = k ? w1 : 1 - w1;
            if (bias < 1e-4f) continue;
            CVec3 local{p.x, p.y - JointHeight(joint), p.z};
            weights.push_back({joint, bias, local * 0.2f});
            ++vertex.count;
        }
        vertices.push_back(vertex);
    };
    for (int r = 0; r < kRings; ++r) {
        float y = top * r / kRings;
        for (int i = 0; i < kAround; ++i) {
            float a = 2 * kPi * i / kAround;
            addVertex(CVec3{Radius(y) * std::cos(a), y, Radius(y) * std::sin(a)}, float(i) / kAround, 1 - y / top);
        }
    }
    int tip = int(vertices.size());
    addVertex(CVec3{0, top, 0}, 0.5f, 0);
    // Triangles clockwise seen from outside: round each ring the angle runs
    // from +x towards +z, which seen from outside is to the left.
    std::vector<int> triangles;
    for (int r = 0; r + 1 < kRings; ++r)
        for (int i = 0; i < kAround; ++i) {
            int a = r * kAround + i, b = r * kAround + (i + 1) % kAround;
            int c = a + kAround, d = b + kAround;
            triangles.insert(triangles.end(), {a, b, c, b, d, c});
        }
    for (int i = 0; i < kAround; ++i) {
        int a = (kRings - 1) * kAround + i, b = (kRings - 1) * kAround + (i + 1) % kAround;
        triangles.insert(triangles.end(), {a, b, tip});
    }

    out += "\tnumverts " + std::to_string(vertices.size()) + "\n";
    for (size_t i = 0; i < vertices.size(); ++i)
        out += "\tvert " + std::to_string(i) + " ( " + Number(vertices[i].u) + " " + Number(vertices[i].v) + " ) " +
               std::to_string(vertices[i].firstWeight) + " " + std::to_string(vertices[i].count) + "\n";
    out += "\n\tnumtris " + std::to_string(triangles.size() / 3) + "\n";
    for (size_t t = 0; t < triangles.size(); t += 3)
        out += "\ttri " + std::to_string(t / 3) + " " + std::to_string(triangles[t]) + " " +
               std::to_string(triangles[t + 1]) + " " + std::to_string(triangles[t + 2]) + "\n";
    out += "\n\tnumweights " + std::to_string(weights.size()) + "\n";
    for (size_t w = 0; w < weights.size(); ++w)
        out += "\tweight " + std::to_string(w) + " " + std::to_string(weights[w].joint) + " " +
               Number(weights[w].bias) + " ( " + Number(weights[w].position.x) + " " + Number(weights[w].position.y) +
               " " + Number(weights[w].position.z) + " )\n";
    out += "}\n";
    return out;
}

// Orientation of segment joint k (1-based) at frame f as x, y, z of a unit
// quaternion with negative w: a bend about z and a smaller one about x,
// travelling up the tentacle as a wave.
void SegmentRotation(int k, int f, float q[3]) {
    float phase = 2 * kPi * f / kFrames;
    float bendZ = 0.32f * std::sin(phase - 0.7f * k);
    float bendX = 0.2f * std::cos(phase - 0.5f * k + 0.4f);
    // q = qz * qx, then scaled so that w is negative.
    float cz = std::cos(bendZ / 2), sz = std::sin(bendZ / 2), cx = std::cos(bendX / 2), sx = std::sin(bendX / 2);
    float w = cz * cx, x = cz * sx, y = sz * sx, z = sz * cx;
    float sign = w > 0 ? -1.0f : 1.0f;
    q[0] = x * sign;
    q[1] = y * sign;
    q[2] = z * sign;
}

std::string BuildAnimation() {
    std::string out = "MD5Version 10\ncommandline \"showgen: one bar of swaying\"\n\n";
    out += "numFrames " + std::to_string(kFrames) + "\nnumJoints " + std::to_string(kJoints) +
           "\nframeRate " + std::to_string(kFrameRate) + "\nnumAnimatedComponents " +
           std::to_string(kSegments * 3) + "\n\nhierarchy {\n";
    int start = 0;
    for (int j = 0; j < kJoints; ++j) {
        int flags = j >= 2 ? 56 : 0; // orientation x, y and z animated
        out += "\t\"" + JointName(j) + "\"\t" + std::to_string(j - 1) + " " + std::to_string(flags) + " " +
               std::to_string(flags ? start : 0) + "\n";
        if (flags) start += 3;
    }
    out += "}\n\nbaseframe {\n";
    for (int j = 0; j < kJoints; ++j) {
        float y = j >= 2 ? kSegment : 0; // relative to the parent
        out += "\t( 0 " + Number(y) + " 0 ) ( 0 0 0 )\n";
    }
    out += "}\n";
    for (int f = 0; f < kFrames; ++f) {
        out += "\nframe " + std::to_string(f) + " {\n";
        for (int k = 1; k <= kSegments; ++k) {
            float q[3];
            SegmentRotation(k, f, q);
            out += "\t" + Number(q[0]) + " " + Number(q[1]) + " " + Number(q[2]) + "\n";
        }
        out += "}\n";
    }
    return out;
}

} // namespace

void AddMd5Assets(std::vector<CAsset>& assets) {
    AddText(assets, "data/md5/tentacle.md5mesh",
            "Tentacle: joints origin, base, seg1-seg7, head (1 unit apart up the y axis), a tube of 33 rings "
            "of 12 vertices tapering from radius 0.8 to 0.16, each vertex on one or two joints.",
            "MD5 mesh text (MD5Version 10), 10 joints, 1 mesh", BuildMesh);
    AddText(assets, "data/md5/tentacle.md5anim",
            "Tentacle sway: 48 frames at 25 per second (one bar), a bend wave running up the segments; "
            "loops seamlessly.",
            "MD5 animation text (MD5Version 10), 48 frames, 24 animated components", BuildAnimation);
}

} // namespace NShowGen
