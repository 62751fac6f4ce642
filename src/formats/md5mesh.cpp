// md5mesh.cpp - the MD5 mesh text reader and the binary mesh file.
#include "formats/md5mesh.h"

#include "script/container.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/filestream.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using NVorn::ELogLevel;
using NVorn::ESeverity;
using NVorn::LogAt;
using NVorn::LogF;
using NVorn::LogFAt;
using NVorn::LogProblem;
using NVorn::Raise;

namespace {

// An int from an int or float value (floats truncated toward zero, clamped
// to the int range); any other kind raises "Variant type error".
int IntValue(const CVariant& v) {
    // Ints pass through unchanged; floats are truncated toward zero and clamped, so 3.9 gives 3,
    // -3.9 gives -3, 3e9 gives 2147483647, -3e9 gives the int minimum, and a NaN (the only value
    // unequal to itself) gives 0.
    if (v.GetKind() == CVariant::kInt) return v.ToInt();
    if (v.GetKind() == CVariant::kFloat) {
        float f = v.ToFloat();
        if (!(f > -2147483648.0f)) return f != f ? 0 : -2147483647 - 1;
        if (f >= 2147483647.0f) return 2147483647;
        return static_cast<int>(f);
    }
    Raise("Variant type error");
}

// Accepts both numeric kinds, so an integer written without a decimal point still reads as a
// float; strings and other kinds raise.
float FloatValue(const CVariant& v) {
    if (v.GetKind() == CVariant::kInt || v.GetKind() == CVariant::kFloat) return v.ToFloat();
    Raise("Variant type error");
}

// A unit quaternion stored as x, y, z: w = -sqrt(1 - x² - y² - z²), or 0
// when the radicand is negative.
CVector4 CompleteQuaternion(const CVector3& v) {
    // Example: x = 0.6, y = 0, z = 0 gives r = 0.64 and w = -0.8; components whose squares sum
    // past 1 give w = 0 instead of a NaN.
    float r = 1.0f - v.x * v.x - v.y * v.y - v.z * v.z;
    return CVector4(v.x, v.y, v.z, r < 0.0f ? 0.0f : -std::sqrt(r));
}

// The line-by-line state machine of the mesh format, fed with the nodes of
// the parsed file in document order. A closing "}" returns to the top level.
struct CMeshReader {
    // Top reads the count and block keywords, Joints reads joint lines, and Mesh reads counts and
    // vert, tri and weight lines; Walk sets the state back to Top after each block.
    enum { Top = 0, Joints = 1, Mesh = 2 };
    CMD5Mesh& mesh;
    // Upper bound on every count; ParseMD5Mesh passes the file size in bytes, since each counted
    // item needs at least one byte of text.
    int sizeLimit;
    int state = Top;
    int jointCounter = 0;

    void Line(CContainer& node) {
        int n = node.GetValueCount();
        // Nodes without a leading string key, such as a stray number, are skipped rather than
        // raised.
        if (n == 0 || node.GetValue(0).GetKind() != CVariant::kString) return;
        const NVorn::String& key = node.GetValue(0).GetText();
        if (state == Top) {
            if (key == "numJoints") {
                if (n < 2) Raise("Missing argument after numJoints");
                int count = IntValue(node.GetValue(1));
                // The array is sized here, so joint lines are accepted only after a numJoints
                // line, and at most that many.
                if (count < 0 || count > sizeLimit || count > kMaxMD5Joints) Raise("Wrong number of joints");
                mesh.m_joints.SetCount(count);
            } else if (key == "joints") {
                state = Joints;
            } else if (key == "mesh") {
                state = Mesh;
            }
        } else if (state == Joints) {
            // A joint line holds a name, a parent index, a position and the x, y, z of its
            // orientation, so exactly four values.
            if (n != 4) Raise("Wrong number of variants for joint");
            // jointCounter runs across the whole file, so a second joints block continues filling
            // where the first stopped.
            if (jointCounter >= mesh.m_joints.Count()) Raise("Wrong number of joints");
            CMD5Joint& j = mesh.m_joints[jointCounter++];
            j.name = key;
            j.parent = IntValue(node.GetValue(1));
            j.position = node.GetValue(2).ToVector3();
            j.orientation = CompleteQuaternion(node.GetValue(3).ToVector3());
        } else {
            // Only the first character is tested, so any key starting with 'v', 't' or 'w' is read
            // as a vert, tri or weight line; the count keys start with 'n' and never collide.
            char c = key.IsEmpty() ? 0 : key[0];
            if (c == 'v') {
                if (n != 5) Raise("Wrong number of variants for vert");
                int index = IntValue(node.GetValue(1));
                // The index must fall below the latest numverts count, so a vert line before
                // numverts raises, since the array is still empty.
                if (index < 0 || index >= mesh.m_vertices.Count()) Raise("Wrong number of verts");
                CMD5Vertex& v = mesh.m_vertices[index];
                v.uv = node.GetValue(2).ToVector2();
                v.firstWeight = IntValue(node.GetValue(3));
                v.weightCount = IntValue(node.GetValue(4));
            } else if (c == 't') {
                if (n != 5) Raise("Wrong number of variants for tri");
                int index = IntValue(node.GetValue(1));
                if (index < 0 || index >= mesh.m_indices.Count() / 3) Raise("Wrong number of tris");
                // Triangle index i fills slots 3i to 3i+2; vertex indices are only range-checked
                // later, in FindBadReference.
                for (int k = 0; k < 3; ++k) mesh.m_indices[index * 3 + k] = IntValue(node.GetValue(2 + k));
            } else if (c == 'w') {
                if (n != 5) Raise("Wrong number of variants for weight");
                int index = IntValue(node.GetValue(1));
                if (index < 0 || index >= mesh.m_weights.Count()) Raise("Wrong number of weights");
                CMD5Weight& w = mesh.m_weights[index];
                w.joint = IntValue(node.GetValue(2));
                w.bias = FloatValue(node.GetValue(3));
                w.position = node.GetValue(4).ToVector3() * 5.0f;
            } else if (key == "numverts") {
                if (n < 2) Raise("Missing argument after numverts");
                int count = IntValue(node.GetValue(1));
                if (count < 0 || count > sizeLimit) Raise("Wrong number of verts");
                // SetCount resizes the shared arrays, so each mesh block's counts replace the
                // previous block's data rather than appending to it.
                mesh.m_vertices.SetCount(count);
            } else if (key == "numtris") {
                if (n < 2) Raise("Missing argument after numtris");
                int count = IntValue(node.GetValue(1));
                // Every triangle takes a line of the file: a larger count is corrupt.
                if (count < 0 || count > sizeLimit / 3) Raise("Wrong number of tris");
                // Because count is at most sizeLimit / 3, count * 3 cannot overflow int.
                mesh.m_indices.SetCount(count * 3);
            } else if (key == "numweights") {
                if (n < 2) Raise("Missing argument after numweights");
                int count = IntValue(node.GetValue(1));
                if (count < 0 || count > sizeLimit) Raise("Wrong number of weights");
                mesh.m_weights.SetCount(count);
            }
        }
    }

    // Recurses into the children of any node that has them, so nested blocks are read in document
    // order with the state left by their opening line.
    void Walk(CContainer& parent) {
        for (int i = 0; i < parent.GetChildCount(); ++i) {
            CContainer& node = *parent.GetChild(i);
            int before = state;
            Line(node);
            // A node with lines opened a block: its lines, then the closing
            // "}" back to the top level. A block keyword whose block holds no
            // lines leaves the node alone: that block was empty.
            if (node.GetChildCount() > 0) {
                Walk(node);
                state = Top;
            } else if (before == Top && state != Top) {
                // Example: a bare "joints" node with no children moves the state to Joints, and
                // this resets it, so the next sibling is still read at the top level.
                state = Top;
            }
        }
    }
};

} // namespace

void CMD5Mesh::Clear() {
    m_joints.Clear();
    m_vertices.Clear();
    m_weights.Clear();
    m_indices.Clear();
}

// Checks the references between joints, triangles, vertices and weights.
const char* CMD5Mesh::FindBadReference() const {
    // Returns the first failed check's message, or null when every reference is in range.
    int joints = m_joints.Count();
    for (int i = 0; i < joints; ++i)
        if (m_joints[i].parent < -1 || m_joints[i].parent >= joints) return "Bad parent index in joint";
    for (int i = 0; i < m_indices.Count(); ++i)
        if (m_indices[i] < 0 || m_indices[i] >= m_vertices.Count()) return "Bad vertex index in tri";
    for (int i = 0; i < m_vertices.Count(); ++i) {
        const CMD5Vertex& v = m_vertices[i];
        // The comparison is written as a subtraction so that firstWeight + weightCount cannot
        // overflow; example: 10 weights, firstWeight 8, weightCount 3 fails because 3 > 10 - 8.
        if (v.firstWeight < 0 || v.weightCount < 0 || v.weightCount > m_weights.Count() - v.firstWeight)
            return "Bad weight range in vert";
    }
    for (int i = 0; i < m_weights.Count(); ++i)
        if (m_weights[i].joint < 0 || m_weights[i].joint >= joints) return "Bad joint index in weight";
    return nullptr;
}

// Runs the line state machine over the tree, then checks the references.
void ReadMD5Mesh(CContainer& root, CMD5Mesh& mesh, int sizeLimit) {
    // Raises on bad input, leaving the mesh partly filled; ParseMD5Mesh catches the error and
    // clears the mesh.
    mesh.Clear();
    CMeshReader reader{mesh, sizeLimit};
    reader.Walk(root);
    if (const char* bad = mesh.FindBadReference()) Raise(bad);
}

// Parses the text with the container tokenizer and reads it; errors end the load.
bool ParseMD5Mesh(const unsigned char* data, int size, const char* name, CMD5Mesh& mesh) {
    mesh.Clear();
    try {
        NVorn::CMemoryReader reader(data, size);
        CContainer root;
        root.Parse(reader, name);
        // Any CError from the tokenizer, the state machine or the reference check lands in the
        // catch below, so the caller only sees false.
        ReadMD5Mesh(root, mesh, size);
    } catch (const NVorn::CError& e) {
        LogProblem(NVorn::ESeverity::Error, name ? name : "", 0, 0, "[ANIMMODEL] '%s': %s\n", name ? name : "", e.Text());
        mesh.Clear();
        return false;
    }
    return true;
}

// Empty and foreign files name themselves: each kind has a block the other
// lacks (a mesh its "joints", an animation its "baseframe"), so foreign and
// swapped files are told apart before the parse. The "MD5Version" line is
// not required: hand-written files often leave it out.
namespace {
// Matches the keyword only at the start of the file or of a line, followed by the end of the data,
// a space, a tab or '{'; example: "joints {" matches, "jointsX" and "  joints" do not.
bool HasBlock(const unsigned char* data, int size, const char* keyword) {
    int n = static_cast<int>(strlen(keyword));
    for (int i = 0; i + n <= size; ++i) {
        if (i > 0 && data[i - 1] != '\n') continue;
        if (memcmp(data + i, keyword, static_cast<size_t>(n)) != 0) continue;
        if (i + n == size || data[i + n] == ' ' || data[i + n] == '\t' || data[i + n] == '{') return true;
    }
    return false;
}
} // namespace

bool IsMD5Text(const unsigned char* data, int size, const char* path, const char* kind) {
    int i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    // A file of only spaces, tabs, carriage returns and newlines counts as empty.
    if (i == size) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "empty MD5 %s file", kind);
        return false;
    }
    bool mesh = strcmp(kind, "mesh") == 0;
    const char* block = mesh ? "joints" : "baseframe";
    if (!HasBlock(data, size, block)) {
        // The second HasBlock looks for the other kind's block, so the message can add that a mesh
        // was given an animation or the reverse.
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "not an MD5 %s: it has no \"%s\" block%s", kind, block,
                             HasBlock(data, size, mesh ? "baseframe" : "joints")
                                 ? (mesh ? " (it is an animation)" : " (it is a mesh)")
                                 : "");
        return false;
    }
    return true;
}

// Reads the whole file, parses it and logs the elapsed milliseconds.
bool LoadMD5Mesh(const char* path, CMD5Mesh& mesh) {
    mesh.Clear();
    uint64_t start = NVorn::GetCounter();
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) return false;
    // The buffer is freed whether or not either check succeeds; a failed IsMD5Text skips the
    // parse.
    bool ok = IsMD5Text(data, size, path, "mesh") && ParseMD5Mesh(data, size, path, mesh);
    VORN_FREE(data);
    // An animation read as a mesh (the two swapped) gives no joints.
    if (ok && mesh.m_joints.Count() == 0) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "not an MD5 mesh: it holds no joints");
        mesh.Clear();
        ok = false;
    }
    if (ok) {
        int64_t ticksPerMs = NVorn::GetFrequency() / 1000;
        // Clamped to 1 so that a timer frequency below 1000 ticks per second does not lead to a
        // division by zero.
        if (ticksPerMs <= 0) ticksPerMs = 1;
        LogF("MD5Load: %d ms\n", static_cast<int>(static_cast<int64_t>(NVorn::GetCounter() - start) / ticksPerMs));
    }
    return ok;
}

// --- binary mesh file --------------------------------------------------------

namespace {

const uint32_t kMeshMagic = 0x4D44354Du; // "M5DM"
const int kJointRecord = 40, kVertexRecord = 16, kWeightRecord = 20;

// Writes the least significant byte first, so the file has the same byte order on every host.
void Put32(NVorn::CWriteStream& w, uint32_t u) {
    unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    w.Write(b, 4);
}
void PutF(NVorn::CWriteStream& w, float f) {
    uint32_t u;
    // Copies the float's bit pattern into the integer, so the value is stored exactly.
    memcpy(&u, &f, 4);
    Put32(w, u);
}
// Inverse of Put32: assembles a little-endian word from four bytes at any alignment.
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
float GetF(const unsigned char* p) {
    uint32_t u = Get32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

} // namespace

// Header, then joint, vertex, weight and index records.
void WriteBinaryMesh(const CMD5Mesh& mesh, NVorn::CWriteStream& w) {
    // The 24-byte header: magic, version 1, then joint, vertex, weight and index counts, matching
    // the header ReadBinaryMesh parses.
    Put32(w, kMeshMagic);
    Put32(w, 1);
    Put32(w, static_cast<uint32_t>(mesh.m_joints.Count()));
    Put32(w, static_cast<uint32_t>(mesh.m_vertices.Count()));
    Put32(w, static_cast<uint32_t>(mesh.m_weights.Count()));
    Put32(w, static_cast<uint32_t>(mesh.m_indices.Count()));
    // Each joint record is ten 4-byte words, the 40 bytes of kJointRecord: two name words, parent,
    // position x, y, z and orientation x, y, z, w.
    for (const CMD5Joint& j : mesh.m_joints) {
        // The name slot holds no name: a reader ignores these eight bytes.
        Put32(w, 0);
        Put32(w, static_cast<uint32_t>(j.name.Length() + 1));
        Put32(w, static_cast<uint32_t>(j.parent));
        PutF(w, j.position.x);
        PutF(w, j.position.y);
        PutF(w, j.position.z);
        PutF(w, j.orientation.x);
        PutF(w, j.orientation.y);
        PutF(w, j.orientation.z);
        PutF(w, j.orientation.w);
    }
    // Vertex records are 16 bytes and weight records 20, matching kVertexRecord and kWeightRecord.
    for (const CMD5Vertex& v : mesh.m_vertices) {
        PutF(w, v.uv.x);
        PutF(w, v.uv.y);
        Put32(w, static_cast<uint32_t>(v.firstWeight));
        Put32(w, static_cast<uint32_t>(v.weightCount));
    }
    for (const CMD5Weight& x : mesh.m_weights) {
        Put32(w, static_cast<uint32_t>(x.joint));
        PutF(w, x.bias);
        PutF(w, x.position.x);
        PutF(w, x.position.y);
        PutF(w, x.position.z);
    }
    for (int i : mesh.m_indices) Put32(w, static_cast<uint32_t>(i));
}

// Checks magic and version, then the counts against the bytes left, then the references.
EBinaryMeshResult ReadBinaryMesh(CMD5Mesh& mesh, NVorn::CStream& stream, const char* name) {
    mesh.Clear();
    unsigned char header[24];
    int got = stream.Read(header, 24);
    // Fewer than 8 bytes, another magic or another version means the stream is some other format,
    // which is returned without a log line; a header cut off after that point is reported as
    // corrupt.
    if (got < 8 || Get32(header) != kMeshMagic || Get32(header + 4) != 1) return BinaryMeshWrongFormat;
    bool ok = got == 24;
    int nj = 0, nv = 0, nw = 0, ni = 0;
    if (ok) {
        // Counts above INT_MAX turn negative in the cast and are rejected below, for example
        // 0xFFFFFFFF becomes -1.
        nj = static_cast<int>(Get32(header + 8));
        nv = static_cast<int>(Get32(header + 12));
        nw = static_cast<int>(Get32(header + 16));
        ni = static_cast<int>(Get32(header + 20));
        // Computed in 64 bits so that large counts cannot wrap around before they are compared
        // with the bytes left in the stream.
        int64_t need = int64_t(nj) * kJointRecord + int64_t(nv) * kVertexRecord + int64_t(nw) * kWeightRecord + int64_t(ni) * 4;
        int size = stream.GetSize(), pos = stream.GetPosition();
        // When the stream reports no size or position, the records may take at most 2^30 bytes.
        int64_t left = size >= 0 && pos >= 0 ? int64_t(size) - pos : int64_t(1) << 30;
        ok = nj >= 0 && nv >= 0 && nw >= 0 && ni >= 0 && nj <= kMaxMD5Joints && need <= left;
    }
    unsigned char* data = nullptr;
    if (ok) {
        int bytes = nj * kJointRecord + nv * kVertexRecord + nw * kWeightRecord + ni * 4;
        // Always asks for at least one byte, so a mesh whose counts are all zero still gets a
        // buffer to read zero bytes into.
        data = static_cast<unsigned char*>(VORN_ALLOC(bytes > 0 ? bytes : 1));
        ok = stream.Read(data, bytes) == bytes;
    }
    if (ok) {
        const unsigned char* p = data;
        mesh.m_joints.SetCount(nj);
        for (CMD5Joint& j : mesh.m_joints) {
            // The first eight bytes of each joint record are skipped, and joint names are left
            // empty.
            j.parent = static_cast<int>(Get32(p + 8));
            j.position = CVector3(GetF(p + 12), GetF(p + 16), GetF(p + 20));
            j.orientation = CVector4(GetF(p + 24), GetF(p + 28), GetF(p + 32), GetF(p + 36));
            p += kJointRecord;
        }
        mesh.m_vertices.SetCount(nv);
        for (CMD5Vertex& v : mesh.m_vertices) {
            v.uv = CVector2(GetF(p), GetF(p + 4));
            v.firstWeight = static_cast<int>(Get32(p + 8));
            v.weightCount = static_cast<int>(Get32(p + 12));
            p += kVertexRecord;
        }
        mesh.m_weights.SetCount(nw);
        for (CMD5Weight& x : mesh.m_weights) {
            x.joint = static_cast<int>(Get32(p));
            x.bias = GetF(p + 4);
            x.position = CVector3(GetF(p + 8), GetF(p + 12), GetF(p + 16));
            p += kWeightRecord;
        }
        mesh.m_indices.SetCount(ni);
        for (int& i : mesh.m_indices) {
            i = static_cast<int>(Get32(p));
            p += 4;
        }
        // A file whose counts fit but whose indices point outside their arrays is treated as
        // corrupt, just as text files are.
        ok = mesh.FindBadReference() == nullptr;
    }
    VORN_FREE(data);
    if (!ok) {
        // Unlike the wrong-format case, this is logged as a warning, and the mesh is cleared so
        // that the caller never sees partial data.
        LogProblem(NVorn::ESeverity::Warning, name ? name : "", 0, 0, "[ANIMMODEL] '%s': binary mesh file is truncated or corrupt; ignored\n", name ? name : "");
        mesh.Clear();
        return BinaryMeshCorrupt;
    }
    return BinaryMeshRead;
}
