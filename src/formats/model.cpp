// model.cpp - drawable meshes: vertex welding, LightWave conversion and the
// binary model file.
//
// Model file (little-endian, floats IEEE single): mesh count, then per mesh
// positions, texture coordinates, normals and indices, each as a count and
// its records, then the name as a 16-bit big-endian length and its bytes.
// Every count is checked against the bytes left before anything is
// allocated: a cache that does not add up is ignored as if absent.
#include "formats/model.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/ext/loader/lwo/lwo.h>
#include <vorn/func/filestream.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using NVorn::LogF;

namespace {

// Appending one by one would copy the whole array each time (arrays grow
// to exactly their size): grow geometrically instead.
template <class T>
void Append(NVorn::CDynamicArray<T>& a, const T& v) {
    if (a.Count() == a.Capacity()) a.Resize(a.Capacity() * 2);
    a.Add(v);
}

bool Near(float a, float b) { return std::fabs(a - b) < 1e-6f; }

struct CPointHint {
    int mesh;   // surface position, -1 for none yet
    int vertex; // index in that mesh
};

} // namespace

// --- welding -------------------------------------------------------------------

// A hash of cells of 1/1024 units over vertex positions. A vertex within
// 1e-6 of another lies in the same cell or a neighbouring one on each axis
// (cell coordinates are clamped to 32 bits: far-out vertices share edge
// cells, which stays correct, only slower). The lowest matching index over
// the candidate cells is the first match of a linear scan.
struct CMesh::CWeldIndex {
    struct CCell {
        int32_t x, y, z;
        int head; // latest vertex of the cell, -1: empty slot
    };
    static constexpr double kScale = 1024.0;

    CCell* cells = nullptr;
    int cellCapacity = 0; // power of two
    int used = 0;
    int* next = nullptr; // per vertex: the previous vertex of its cell
    int nextCapacity = 0;
    int count = 0; // vertices indexed

    ~CWeldIndex() {
        VORN_FREE(cells);
        VORN_FREE(next);
    }

    static bool Quantise(double v, int32_t* q) {
        if (!std::isfinite(v)) return false;
        double s = std::floor(v * kScale);
        if (s > 2147483647.0) s = 2147483647.0;
        if (s < -2147483648.0) s = -2147483648.0;
        *q = static_cast<int32_t>(s);
        return true;
    }
    static uint32_t Hash(int32_t x, int32_t y, int32_t z) {
        uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u;
        h ^= static_cast<uint32_t>(y) * 0x85EBCA77u;
        h ^= static_cast<uint32_t>(z) * 0xC2B2AE3Du;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        return h ^ (h >> 13);
    }
    const CCell* Find(int32_t x, int32_t y, int32_t z) const {
        if (!cells) return nullptr;
        uint32_t mask = static_cast<uint32_t>(cellCapacity - 1);
        for (uint32_t i = Hash(x, y, z) & mask;; i = (i + 1) & mask) {
            const CCell& c = cells[i];
            if (c.head < 0) return nullptr;
            if (c.x == x && c.y == y && c.z == z) return &c;
        }
    }
    void Grow(int capacity) {
        CCell* old = cells;
        int oldCapacity = cellCapacity;
        cells = static_cast<CCell*>(VORN_ALLOC(sizeof(CCell) * static_cast<size_t>(capacity)));
        for (int i = 0; i < capacity; ++i) cells[i].head = -1;
        cellCapacity = capacity;
        uint32_t mask = static_cast<uint32_t>(capacity - 1);
        for (int i = 0; i < oldCapacity; ++i) {
            if (old[i].head < 0) continue;
            uint32_t j = Hash(old[i].x, old[i].y, old[i].z) & mask;
            while (cells[j].head >= 0) j = (j + 1) & mask;
            cells[j] = old[i];
        }
        VORN_FREE(old);
    }
    void GrowNext(int capacity) {
        int* bigger = static_cast<int*>(VORN_ALLOC(sizeof(int) * static_cast<size_t>(capacity)));
        if (next) memcpy(bigger, next, sizeof(int) * static_cast<size_t>(nextCapacity));
        VORN_FREE(next);
        next = bigger;
        nextCapacity = capacity;
    }
    // Room for about n vertices without regrowing.
    void Reserve(int n) {
        int want = 1024;
        while (want < n * 2 && want < (1 << 28)) want *= 2;
        if (cellCapacity < want) Grow(want);
        if (nextCapacity < n) GrowNext(n);
    }
    void Insert(const CVector3& p, int index) {
        if (index >= nextCapacity) {
            int capacity = nextCapacity ? nextCapacity * 2 : 1024;
            if (capacity <= index) capacity = index + 1;
            GrowNext(capacity);
        }
        next[index] = -1;
        count = index + 1;
        int32_t x, y, z;
        // Positions that are not finite never match anything: not indexed.
        if (!Quantise(p.x, &x) || !Quantise(p.y, &y) || !Quantise(p.z, &z)) return;
        if ((used + 1) * 2 > cellCapacity) Grow(cellCapacity ? cellCapacity * 2 : 1024);
        uint32_t mask = static_cast<uint32_t>(cellCapacity - 1);
        uint32_t i = Hash(x, y, z) & mask;
        while (cells[i].head >= 0 && !(cells[i].x == x && cells[i].y == y && cells[i].z == z)) i = (i + 1) & mask;
        CCell& c = cells[i];
        if (c.head < 0) {
            c.x = x;
            c.y = y;
            c.z = z;
            ++used;
        }
        next[index] = c.head;
        c.head = index;
    }
};

CMesh::CMesh() : m_color(1, 1, 1, 1) {}

CMesh::~CMesh() { ReleaseWeldIndex(); }

void CMesh::ReleaseWeldIndex() {
    VORN_DELETE(m_weld);
    m_weld = nullptr;
}

// Welds against earlier vertices through the cell hash (rebuilt when the arrays changed).
int CMesh::AddVertex(const CVector3& p, const CVector3& n, const CVector2& uv) {
    int count = m_positions.Count();
    bool consistent = m_normals.Count() == count && m_texCoords.Count() == count;
    if (consistent && (!m_weld || m_weld->count != count)) {
        ReleaseWeldIndex();
        m_weld = VORN_NEW(CWeldIndex);
        m_weld->Reserve(count > m_reserve ? count : m_reserve);
        for (int i = 0; i < count; ++i) m_weld->Insert(m_positions[i], i);
    }
    int best = -1;
    if (consistent) {
        int32_t lo[3], hi[3];
        const double c[3] = {p.x, p.y, p.z};
        bool finite = true;
        for (int a = 0; a < 3; ++a) {
            finite = finite && CWeldIndex::Quantise(c[a] - 1e-6, &lo[a]) && CWeldIndex::Quantise(c[a] + 1e-6, &hi[a]);
        }
        if (finite) {
            // Cell lists run from the latest vertex down: keep the lowest match.
            for (int32_t x = lo[0];; ++x) {
                for (int32_t y = lo[1];; ++y) {
                    for (int32_t z = lo[2];; ++z) {
                        const CWeldIndex::CCell* cell = m_weld->Find(x, y, z);
                        for (int v = cell ? cell->head : -1; v >= 0; v = m_weld->next[v]) {
                            if (best >= 0 && v > best) continue;
                            const CVector3& q = m_positions[v];
                            const CVector3& m = m_normals[v];
                            const CVector2& t = m_texCoords[v];
                            if (Near(p.x, q.x) && Near(p.y, q.y) && Near(p.z, q.z) && Near(uv.x, t.x) &&
                                Near(uv.y, t.y) && Near(n.x, m.x) && Near(n.y, m.y) && Near(n.z, m.z)) {
                                best = v;
                            }
                        }
                        if (z == hi[2]) break;
                    }
                    if (y == hi[1]) break;
                }
                if (x == hi[0]) break;
            }
        }
    } else {
        // Arrays filled by other means and out of step: plain scan.
        int n3 = count;
        if (m_normals.Count() < n3) n3 = m_normals.Count();
        if (m_texCoords.Count() < n3) n3 = m_texCoords.Count();
        for (int v = 0; v < n3 && best < 0; ++v) {
            const CVector3& q = m_positions[v];
            if (Near(p.x, q.x) && Near(p.y, q.y) && Near(p.z, q.z) && Near(uv.x, m_texCoords[v].x) &&
                Near(uv.y, m_texCoords[v].y) && Near(n.x, m_normals[v].x) && Near(n.y, m_normals[v].y) &&
                Near(n.z, m_normals[v].z))
                best = v;
        }
    }
    if (best >= 0) return best;
    Append(m_positions, p);
    Append(m_normals, n);
    Append(m_texCoords, uv);
    if (consistent) m_weld->Insert(p, count);
    return count;
}

// Sizes the vertex arrays and the welding index for n vertices.
void CMesh::ReserveVertices(int n) {
    if (n <= 0) return;
    m_reserve = n;
    if (m_positions.Capacity() < n) m_positions.Resize(n);
    if (m_normals.Capacity() < n) m_normals.Resize(n);
    if (m_texCoords.Capacity() < n) m_texCoords.Resize(n);
    if (m_weld) m_weld->Reserve(n);
}

void CMesh::AddTriangle(int a, int b, int c) {
    Append(m_indices, a);
    Append(m_indices, b);
    Append(m_indices, c);
}

// --- LightWave conversion ------------------------------------------------------

// Reads, parses, processes and converts the object; the buffer is released after.
bool CModel::LoadLWO(const char* path) {
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) return false;
    NVorn::CLWObject object;
    object.Parse(data, size, path);
    object.Process();
    ConvertLWO(object);
    object.Clear();
    VORN_FREE(data);
    return true;
}

// One mesh per surface; the first layer's triangles go to the mesh of their tag.
void CModel::ConvertLWO(const NVorn::CLWObject& object) {
    int first = m_meshes.Count();
    NVorn::CDynamicArray<int> tags;
    for (int s = 0; s < object.GetSurfaceCount(); ++s) {
        const NVorn::CLWSurface& surface = object.GetSurface(s);
        CMesh* mesh = VORN_NEW(CMesh);
        mesh->m_name = surface.name;
        LogF("Material: %s (%d, %d)\n", surface.name, surface.tagIndex, surface.flags);
        m_meshes.Add(mesh);
        tags.Add(surface.tagIndex);
    }
    if (object.GetLayerCount() > 0 && tags.Count() > 0) {
        const NVorn::CLWLayer& layer = object.GetLayer(0);
        // Welded vertices are about one per point; size for that up front.
        // The vertex each point last became, per point. A vertex holding
        // exactly the corner's values is the first match (it was appended
        // only because nothing earlier matched those values), so a corner
        // equal to its point's last vertex needs no search.
        NVorn::CDynamicArray<int> triangles;
        triangles.SetCount(tags.Count(), 0);
        for (int i = 0; i < layer.GetPolygonCount(); ++i) {
            const NVorn::CLWPolygon& poly = layer.GetPolygon(i);
            if (!poly.triangle || poly.cornerCount != 3) continue;
            for (int m = 0; m < tags.Count(); ++m)
                if (tags[m] == poly.surfaceTag) {
                    ++triangles[m];
                    break;
                }
        }
        for (int m = 0; m < tags.Count(); ++m) {
            m_meshes[first + m]->m_indices.Resize(triangles[m] * 3);
            // Welded vertices are at most one per corner and about one per point.
            int corners = triangles[m] * 3;
            m_meshes[first + m]->ReserveVertices(corners < layer.GetPointCount() ? corners : layer.GetPointCount());
        }
        NVorn::CDynamicArray<CPointHint> hints;
        hints.SetCount(layer.GetPointCount(), CPointHint{-1, -1});
        for (int i = 0; i < layer.GetPolygonCount(); ++i) {
            const NVorn::CLWPolygon& poly = layer.GetPolygon(i);
            if (!poly.triangle || poly.cornerCount != 3) continue;
            int m = 0;
            while (m < tags.Count() && tags[m] != poly.surfaceTag) ++m;
            if (m == tags.Count()) continue;
            CMesh* mesh = m_meshes[first + m];
            int corner[3];
            for (int k = 0; k < 3; ++k) {
                const CVector3& p = layer.GetPosition(i, k);
                const CVector3& n = layer.GetNormal(i, k);
                const CVector2& t = layer.GetUV(i, k);
                int point = layer.GetCornerPoint(i, k);
                CPointHint* hint = point >= 0 && point < hints.Count() ? &hints[point] : nullptr;
                if (hint && hint->mesh == m) {
                    int v = hint->vertex;
                    const CVector3& q = mesh->m_positions[v];
                    const CVector3& o = mesh->m_normals[v];
                    const CVector2& u = mesh->m_texCoords[v];
                    if (q.x == p.x && q.y == p.y && q.z == p.z && o.x == n.x && o.y == n.y && o.z == n.z &&
                        u.x == t.x && u.y == t.y) {
                        corner[k] = v;
                        continue;
                    }
                }
                corner[k] = mesh->AddVertex(p, n, t);
                if (hint) *hint = CPointHint{m, corner[k]};
            }
            mesh->AddTriangle(corner[0], corner[1], corner[2]);
        }
    }
    for (int m = first; m < m_meshes.Count(); ++m) m_meshes[m]->ReleaseWeldIndex();
}

CMesh* CModel::FindMesh(const char* name) const {
    for (int i = 0; i < m_meshes.Count(); ++i)
        if (m_meshes[i]->m_name == name) return m_meshes[i];
    return nullptr;
}

// --- model file ----------------------------------------------------------------

namespace {

struct CBinReader {
    const unsigned char* p;
    const unsigned char* end;
    int Remaining() const { return static_cast<int>(end - p); }
    bool I32(int* v) {
        if (Remaining() < 4) return false;
        uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        *v = static_cast<int>(u);
        p += 4;
        return true;
    }
    // A count of records of recordSize bytes that the rest of the file holds.
    bool Count(int* n, int recordSize) { return I32(n) && *n >= 0 && *n <= Remaining() / recordSize; }
    void Floats(float* out, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            memcpy(&out[i], &u, 4);
            p += 4;
        }
    }
};

void PutI32(NVorn::CWriteStream& w, int v) {
    uint32_t u = static_cast<uint32_t>(v);
    unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    w.Write(b, 4);
}

void PutFloats(NVorn::CWriteStream& w, const float* f, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        memcpy(&u, &f[i], 4);
        PutI32(w, static_cast<int>(u));
    }
}

} // namespace

// Reads the whole file, then the records.
bool CModel::LoadBin(const char* path) {
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) return false;
    bool ok = ReadBin(data, size, path);
    VORN_FREE(data);
    return ok;
}

// Mesh records with every count checked against the bytes left; all or nothing.
bool CModel::ReadBin(const unsigned char* data, int size, const char* name) {
    Clear();
    CBinReader r{data, data + (size > 0 ? size : 0)};
    int meshes = 0;
    // The smallest mesh record: four zero counts and a zero name length.
    bool ok = r.Count(&meshes, 18);
    for (int m = 0; ok && m < meshes; ++m) {
        CMesh* mesh = VORN_NEW(CMesh);
        m_meshes.Add(mesh);
        int n = 0;
        ok = r.Count(&n, 12);
        if (!ok) break;
        mesh->m_positions.SetCount(n);
        r.Floats(&mesh->m_positions[0].x, n * 3);
        ok = r.Count(&n, 8);
        if (!ok) break;
        mesh->m_texCoords.SetCount(n);
        r.Floats(&mesh->m_texCoords[0].x, n * 2);
        ok = r.Count(&n, 12);
        if (!ok) break;
        mesh->m_normals.SetCount(n);
        r.Floats(&mesh->m_normals[0].x, n * 3);
        ok = r.Count(&n, 4);
        if (!ok) break;
        mesh->m_indices.SetCount(n);
        for (int i = 0; i < n; ++i) r.I32(&mesh->m_indices[i]);
        ok = r.Remaining() >= 2;
        if (!ok) break;
        int len = (r.p[0] << 8) | r.p[1];
        r.p += 2;
        ok = len <= r.Remaining();
        if (!ok) break;
        mesh->m_name.Assign(reinterpret_cast<const char*>(r.p), len);
        r.p += len;
    }
    if (ok && r.Remaining() != 0) ok = false;
    if (!ok) {
        LogF("[MODEL] '%s': model file is truncated or corrupt; ignored\n", name ? name : "");
        Clear();
    }
    return ok;
}

// Mesh records as laid out above; names cut to 65535 bytes.
void CModel::SaveBin(const char* path) const {
    NVorn::CFileWriter w(path, 0);
    if (!w.IsOpen()) return;
    PutI32(w, m_meshes.Count());
    for (int m = 0; m < m_meshes.Count(); ++m) {
        const CMesh* mesh = m_meshes[m];
        PutI32(w, mesh->m_positions.Count());
        PutFloats(w, &mesh->m_positions.Data()->x, mesh->m_positions.Count() * 3);
        PutI32(w, mesh->m_texCoords.Count());
        PutFloats(w, &mesh->m_texCoords.Data()->x, mesh->m_texCoords.Count() * 2);
        PutI32(w, mesh->m_normals.Count());
        PutFloats(w, &mesh->m_normals.Data()->x, mesh->m_normals.Count() * 3);
        PutI32(w, mesh->m_indices.Count());
        for (int i = 0; i < mesh->m_indices.Count(); ++i) PutI32(w, mesh->m_indices[i]);
        w.WriteString(mesh->m_name);
    }
}
