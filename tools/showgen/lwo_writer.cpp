// lwo_writer.cpp - the LWO2 encoder: IFF chunks, big-endian, every chunk
// and string padded to an even length.
#include "lwo_writer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace NShowGen {

namespace {

// Big-endian; only the low 16 bits of v are written, so anything above them is dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Writes the float's bit pattern most significant byte first, like every other number in the file.
void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// Copies exactly four characters, so id must hold at least four.
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// Zero-terminated, padded to even length.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    // The pad follows the buffer's total size, not the string's, so it keeps the string even only
    // when it starts at an even offset, which holds for every call here. For example, "UV" at
    // offset 6 gives 'U', 'V', 0 and one pad byte, ending at 10.
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    if (out.size() % 2) out.push_back(0);
}

// Point index: two bytes below 0xFF00, else four bytes with 0xFF on top.
void PutIndex(std::vector<uint8_t>& out, uint32_t index) {
    // 0xFF00 is 65280: index 70 becomes 00 46, and index 70000 (0x11170) becomes FF 01 11 70,
    // where the leading 0xFF marks the long form.
    if (index < 0xFF00)
        Put16(out, index);
    else
        Put32(out, 0xFF000000u | index);
}

// The size field counts the data only, not the pad byte added after odd-length data.
void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    PutId(out, id);
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

} // namespace

// Lengths at or below 1e-12 give the zero vector instead of dividing by almost nothing.
CVec3 Normalised(CVec3 v) {
    float length = std::sqrt(Dot(v, v));
    return length > 1e-12f ? v * (1.0f / length) : CVec3{};
}

int CMeshBuilder::AddSurface(const std::string& name, float r, float g, float b) {
    surfaces.push_back({name, r, g, b});
    return int(surfaces.size()) - 1;
}

// Keeps st in step with points, two floats per point, which EncodeLwo reads as st[2i] and
// st[2i+1].
int CMeshBuilder::AddPoint(CVec3 position, float s, float t) {
    points.push_back(position);
    st.push_back(s);
    st.push_back(t);
    return int(points.size()) - 1;
}

void CMeshBuilder::AddTriangle(int a, int b, int c, int surface) { triangles.push_back({a, b, c, surface}); }

// Splits along the a–c diagonal; when a, b, c, d run counter-clockwise, both halves keep that
// winding.
void CMeshBuilder::AddQuad(int a, int b, int c, int d, int surface) {
    AddTriangle(a, b, c, surface);
    AddTriangle(a, c, d, surface);
}

std::vector<uint8_t> EncodeLwo(const CMeshBuilder& mesh) {
    // All checks run before any byte is produced, so a bad mesh raises an exception instead of
    // giving a partial file.
    if (mesh.surfaces.empty()) throw std::runtime_error("an object needs at least one surface");
    for (const CMeshBuilder::CTriangle& t : mesh.triangles) {
        int n = int(mesh.points.size());
        if (t.a < 0 || t.b < 0 || t.c < 0 || t.a >= n || t.b >= n || t.c >= n || t.surface < 0 ||
            t.surface >= int(mesh.surfaces.size()))
            throw std::runtime_error("a triangle names a point or surface that does not exist");
    }
    std::vector<uint8_t> body, data;
    PutId(body, "LWO2");

    // Tags go in surface order, so surface index i is tag i in the PTAG chunk below.
    for (const CMeshBuilder::CSurface& s : mesh.surfaces) PutString(data, s.name);
    PutChunk(body, "TAGS", data);

    data.clear();
    Put16(data, 0); // layer number
    Put16(data, 0); // flags
    for (int i = 0; i < 3; ++i) PutFloat(data, 0); // pivot
    PutString(data, "");
    PutChunk(body, "LAYR", data);

    data.clear();
    for (const CVec3& p : mesh.points) {
        PutFloat(data, p.x);
        PutFloat(data, p.y);
        // z is negated into the file's left-handed space.
        PutFloat(data, -p.z);
    }
    PutChunk(body, "PNTS", data);

    data.clear();
    PutId(data, "TXUV");
    Put16(data, 2);
    PutString(data, "UV");
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        PutIndex(data, uint32_t(i));
        PutFloat(data, mesh.st[i * 2]);
        PutFloat(data, 1.0f - mesh.st[i * 2 + 1]); // LightWave's v grows upwards
    }
    PutChunk(body, "VMAP", data);

    data.clear();
    PutId(data, "FACE");
    for (const CMeshBuilder::CTriangle& t : mesh.triangles) {
        Put16(data, 3);
        PutIndex(data, uint32_t(t.a));
        // Corners are written a, c, b: the reversed order turns the builder's counter-clockwise
        // triangles into LightWave's clockwise fronts.
        PutIndex(data, uint32_t(t.c));
        PutIndex(data, uint32_t(t.b));
    }
    PutChunk(body, "POLS", data);

    data.clear();
    PutId(data, "SURF");
    // One tag per polygon, in the same order as POLS, so polygon i carries its triangle's surface
    // index as the tag number.
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        PutIndex(data, uint32_t(i));
        Put16(data, uint32_t(mesh.triangles[i].surface));
    }
    PutChunk(body, "PTAG", data);

    for (const CMeshBuilder::CSurface& s : mesh.surfaces) {
        data.clear();
        PutString(data, s.name);
        PutString(data, "");
        PutId(data, "COLR");
        // The subchunk size is 14: three 4-byte colour floats and a 2-byte envelope index.
        Put16(data, 14);
        PutFloat(data, s.r);
        PutFloat(data, s.g);
        PutFloat(data, s.b);
        Put16(data, 0); // no envelope
        PutChunk(body, "SURF", data);
    }

    std::vector<uint8_t> file;
    PutId(file, "FORM");
    // The FORM size covers the body including the LWO2 id; every chunk is even, so no pad byte
    // follows.
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace NShowGen
