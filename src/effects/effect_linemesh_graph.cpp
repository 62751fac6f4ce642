// effect_linemesh_graph.cpp - building the line-mesh graph from a
// LightWave object (welding vertices, unique edges, adjacency) and reading
// and writing its ".linemesh" cache.
// Depends on: the LightWave object reader, file streams, log, tracked memory.
#include "effects/effect_linemesh.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/ext/loader/lwo/lwo.h>
#include <vorn/func/filestream.h>
#include <vorn/func/string.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using NVorn::String;

// Empties all four arrays; the builder and the cache reader start from here, so a failed read
// leaves an empty graph rather than a partial one.
void CLineMeshGraph::Clear() {
    vertices.Clear();
    edges.Clear();
    neighbourStart.Clear();
    neighbours.Clear();
}

namespace {

// An open-addressing hash table from a 64-bit key to an int, sized once for
// a known number of entries (at most half full).
class CIntTable {
public:
    // The size is a power of two, at least twice the entries plus 16, so Find can mask instead of
    // taking a remainder and the table stays at most half full; for 100 entries it doubles 16, 32,
    // 64, 128 to 256, the first size not below 216.
    explicit CIntTable(int entries) {
        m_size = 16;
        while (m_size < entries * 2 + 16) m_size *= 2;
        m_keys = VORN_ALLOC_ARRAY(uint64_t, m_size);
        m_values = VORN_ALLOC_ARRAY(int, m_size);
        // A value of -1 marks an empty slot, so stored values must be non-negative; keys are left
        // unset because Find reads a key only where the value is not -1.
        for (int i = 0; i < m_size; ++i) m_values[i] = -1;
    }
    ~CIntTable() {
        VORN_FREE(m_keys);
        VORN_FREE(m_values);
    }
    CIntTable(const CIntTable&) = delete;
    CIntTable& operator=(const CIntTable&) = delete;

    // The slot of key: its value is -1 when the key is absent (then
    // Set(slot, key, value) inserts it).
    int Find(uint64_t key) const {
        // Mixes the key with one multiply and takes bits from above bit 32, masked to the table
        // size, as the starting slot.
        uint64_t h = key * 0x9E3779B97F4A7C15ull;
        int i = static_cast<int>((h >> 32) & static_cast<uint64_t>(m_size - 1));
        while (m_values[i] != -1 && m_keys[i] != key) i = (i + 1) & (m_size - 1);
        // Linear probing stops at the key or at the first empty slot; it always ends because the
        // table is never full.
        return i;
    }
    // -1 means the slot is empty.
    int Value(int slot) const { return m_values[slot]; }
    // The slot must come from Find for this same key, or probing for either key breaks.
    void Set(int slot, uint64_t key, int value) {
        m_keys[slot] = key;
        m_values[slot] = value;
    }

private:
    uint64_t* m_keys;
    int* m_values;
    int m_size;
};

// Finds or adds vertices, equal within the weld distance in every
// coordinate; the first earlier match wins. Points go into cells twice the
// weld distance wide, so a match lies in the point's cell or a neighbour.
class CVertexWelder {
public:
    // m_cells maps a cell key to the newest vertex in that cell, and m_next links each vertex to
    // the previous one in its cell, giving a chain per cell.
    CVertexWelder(CLineMeshGraph& graph, int expected) : m_graph(graph), m_cells(expected) {
        m_graph.vertices.Resize(expected);
        m_next.Resize(expected);
    }

    int Add(const CVector3& p) {
        int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        int best = -1;
        // Cells are twice the weld distance wide, so a point within the weld distance lies in the
        // same or an adjacent cell. For example, x = 1.99e-5 is cell 0, and x = 2.5e-5 is cell 1,
        // found through dx = +1.
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Different cells may share a key and so a chain; the distance test below
                    // rejects their vertices, so a collision only costs time.
                    int slot = m_cells.Find(Key(cx + dx, cy + dy, cz + dz));
                    // Chains run from newest to oldest; keeping the smallest index makes the
                    // earliest match win whatever the visiting order.
                    for (int v = m_cells.Value(slot); v != -1; v = m_next[v]) {
                        const CVector3& q = m_graph.vertices[v];
                        if (std::fabs(q.x - p.x) < kLineMeshWeld && std::fabs(q.y - p.y) < kLineMeshWeld &&
                            std::fabs(q.z - p.z) < kLineMeshWeld && (best < 0 || v < best))
                            best = v;
                    }
                }
        if (best >= 0) return best;
        // The new vertex's index is the count before the add, which keeps m_next aligned with the
        // vertices.
        int index = m_graph.vertices.Count();
        m_graph.vertices.Add(p);
        int slot = m_cells.Find(Key(cx, cy, cz));
        // The old head of the cell (-1 when it is empty) becomes this vertex's successor; it must
        // be read before Set overwrites it.
        m_next.Add(m_cells.Value(slot));
        m_cells.Set(slot, Key(cx, cy, cz), index);
        return index;
    }

private:
    static int64_t Cell(float v) {
        // A coordinate divided by the cell width and floored. For example, 3e-5 / 2e-5 = 1.5 gives
        // cell 1, and -1e-6 gives floor(-0.05) = -1.
        double c = std::floor(static_cast<double>(v) / (2.0 * kLineMeshWeld));
        // Far-out or invalid coordinates share the outermost cells.
        if (!(c > -1e15)) c = -1e15;
        // Clamping keeps the cast to int64 defined; the negated test above also sends NaN to the
        // lowest cell.
        if (c > 1e15) c = 1e15;
        return static_cast<int64_t>(c);
    }
    // Folds three cell coordinates into 64 bits; distinct cells can collide, which Add tolerates.
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        uint64_t h = static_cast<uint64_t>(x) * 0x100000001B3ull;
        h = (h ^ static_cast<uint64_t>(y)) * 0x100000001B3ull;
        return (h ^ static_cast<uint64_t>(z)) * 0xC2B2AE3D27D4EB4Full;
    }

    CLineMeshGraph& m_graph;
    CIntTable m_cells;
    NVorn::CDynamicArray<int> m_next; // per vertex: the next vertex of its cell
};

// Little-endian reads that stay inside the data.
class CCacheReader {
public:
    CCacheReader(const uint8_t* data, int size) : m_data(data), m_size(size) {}
    // Fails without moving when fewer than 4 bytes remain; the value is assembled low byte first,
    // whatever the host byte order.
    bool Int(int32_t& out) {
        if (m_size - m_at < 4) return false;
        const uint8_t* p = m_data + m_at;
        out = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        m_at += 4;
        return true;
    }
    bool Float(float& out) {
        int32_t bits;
        if (!Int(bits)) return false;
        // Reinterprets the 32 bits as a float without aliasing a pointer.
        memcpy(&out, &bits, 4);
        return true;
    }
    // Whether count items of the given size still fit.
    bool Fits(int32_t count, int itemBytes) const {
        // The product is taken in 64 bits, so a huge count cannot overflow into a false fit; a
        // negative count never fits.
        return count >= 0 && static_cast<int64_t>(count) * itemBytes <= m_size - m_at;
    }
    bool AtEnd() const { return m_at == m_size; }
    int Remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    int m_size;
    int m_at = 0;
};

// Appends low byte first, the mirror of CCacheReader::Int.
void PutInt(NVorn::CDynamicArray<uint8_t>& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.Add(static_cast<uint8_t>(u >> (8 * i)));
}

} // namespace

// Two passes: the first totals the corners to size the welder and the pair table, and the second
// welds corner positions and records each new edge.
void BuildLineMeshGraph(const NVorn::CLWObject& object, CLineMeshGraph& graph) {
    graph.Clear();
    int corners = 0;
    for (int l = 0; l < object.GetLayerCount(); ++l) {
        const NVorn::CLWLayer& layer = object.GetLayer(l);
        for (int p = 0; p < layer.GetPolygonCount(); ++p) corners += layer.GetPolygon(p).cornerCount;
    }
    CVertexWelder welder(graph, corners);
    CIntTable pairs(corners);
    graph.edges.Resize(corners * 2);
    for (int l = 0; l < object.GetLayerCount(); ++l) {
        const NVorn::CLWLayer& layer = object.GetLayer(l);
        for (int p = 0; p < layer.GetPolygonCount(); ++p) {
            int count = layer.GetPolygon(p).cornerCount;
            if (count < 2) continue;
            for (int j = 0; j + 1 < count; ++j) {
                const CVector3& pa = layer.GetPosition(p, j);
                const CVector3& pb = layer.GetPosition(p, j + 1);
                int a = welder.Add(CVector3(pa.x, pa.y, pa.z));
                int b = welder.Add(CVector3(pb.x, pb.y, pb.z));
                // Both corners welded to one vertex, so the edge would be a self-loop.
                if (a == b) continue;
                int lo = a < b ? a : b, hi = a < b ? b : a;
                // The ordered pair makes (a, b) and (b, a) one key. For example, a = 7 and b = 3
                // give lo = 3 and hi = 7, so the key is 3 << 32 | 7.
                uint64_t key = static_cast<uint64_t>(lo) << 32 | static_cast<uint32_t>(hi);
                int slot = pairs.Find(key);
                // A repeated edge is dropped, and the first direction seen stays in edges.
                if (pairs.Value(slot) != -1) continue;
                // The value is the edge number, which is never negative, so it cannot read as an
                // empty slot.
                pairs.Set(slot, key, graph.edges.Count() / 2);
                graph.edges.Add(a);
                graph.edges.Add(b);
            }
        }
    }
    // Adjacency needs the finished edge list.
    BuildLineMeshAdjacency(graph);
}

// Builds compressed adjacency with a counting pass, a prefix sum, then a fill pass. Every edge
// index must lie in 0..V-1.
void BuildLineMeshAdjacency(CLineMeshGraph& graph) {
    int v = graph.vertices.Count();
    graph.neighbourStart.SetCount(v + 1, 0);
    // Each endpoint is counted at its index + 1, so the prefix sum below turns the counts into
    // start offsets.
    for (int i = 0; i < graph.edges.Count(); ++i) ++graph.neighbourStart[graph.edges[i] + 1];
    // For example, with edges (0,1) and (1,2) the counts [0,1,2,1] become [0,1,3,4], and vertex
    // 1's neighbours sit at entries 1 and 2.
    for (int i = 0; i < v; ++i) graph.neighbourStart[i + 1] += graph.neighbourStart[i];
    graph.neighbours.SetCount(graph.edges.Count(), 0);
    NVorn::CDynamicArray<int32_t> fill;
    // fill is each vertex's write cursor inside its own range.
    fill.SetCount(v, 0);
    for (int i = 0; i + 1 < graph.edges.Count(); i += 2) {
        int a = graph.edges[i], b = graph.edges[i + 1];
        graph.neighbours[graph.neighbourStart[a] + fill[a]++] = b;
        graph.neighbours[graph.neighbourStart[b] + fill[b]++] = a;
    }
}

// Each stage runs only while no reason is set, so the first failure is the one reported.
bool ReadLineMeshCache(const uint8_t* data, int size, CLineMeshGraph& graph, const char** why) {
    graph.Clear();
    const char* reason = nullptr;
    CCacheReader in(data, size);
    int32_t v = 0, count = 0, lists = 0;
    // Each vertex takes 12 bytes. For example, with 96 bytes left, v = 8 fits exactly and v = 9
    // fails.
    if (!in.Int(v) || !in.Fits(v, 12)) {
        reason = "vertex count past the end";
    } else {
        graph.vertices.SetCount(v);
        // The reads below are unchecked because Fits already guaranteed their bytes.
        for (int i = 0; i < v; ++i) {
            CVector3& p = graph.vertices[i];
            in.Float(p.x);
            in.Float(p.y);
            in.Float(p.z);
        }
        if (!in.Int(count) || !in.Fits(count, 4)) reason = "edge index count past the end";
        else if (count % 2) reason = "odd edge index count";
    }
    if (!reason) {
        graph.edges.SetCount(count);
        for (int i = 0; i < count && !reason; ++i) {
            // Fits covered these reads; each index is still checked against the vertex count.
            in.Int(graph.edges[i]);
            if (graph.edges[i] < 0 || graph.edges[i] >= v) reason = "edge index out of range";
        }
    }
    if (!reason) {
        if (!in.Int(lists)) reason = "adjacency count missing";
        else if (lists != v) reason = "adjacency count differs from the vertex count";
    }
    if (!reason) {
        graph.neighbourStart.SetCount(v + 1, 0);
        graph.neighbours.Resize(in.Remaining() / 4);
        for (int i = 0; i < v && !reason; ++i) {
            int32_t n = 0;
            // A negative n fails Fits, so the offsets never decrease, and every one of its n reads
            // is guaranteed to have its bytes.
            if (!in.Int(n) || !in.Fits(n, 4)) {
                reason = "neighbour count past the end";
                break;
            }
            graph.neighbourStart[i + 1] = graph.neighbourStart[i] + n;
            for (int k = 0; k < n; ++k) {
                int32_t neighbour = 0;
                in.Int(neighbour);
                if (neighbour < 0 || neighbour >= v) {
                    reason = "neighbour index out of range";
                    break;
                }
                graph.neighbours.Add(neighbour);
            }
        }
    }
    // Trailing bytes mean the layout differs, so the cache is rejected.
    if (!reason && !in.AtEnd()) reason = "data after the adjacency";
    // Clearing again drops what was parsed before the failure; why is optional.
    if (reason) {
        graph.Clear();
        if (why) *why = reason;
        return false;
    }
    return true;
}

bool WriteLineMeshCache(const char* path, const CLineMeshGraph& graph) {
    NVorn::CDynamicArray<uint8_t> bytes;
    int v = graph.vertices.Count();
    // Exact byte size: 12 for the three counts, 12 per vertex, 4 per edge index, 4 per degree, and
    // 4 per neighbour. For example, V = 3, 4 edge indices and 4 neighbours give 12 + 36 + 16 + 12
    // + 16 = 92.
    bytes.Resize(12 + v * 12 + graph.edges.Count() * 4 + v * 4 + graph.neighbours.Count() * 4);
    PutInt(bytes, v);
    for (int i = 0; i < v; ++i) {
        const float xyz[3] = {graph.vertices[i].x, graph.vertices[i].y, graph.vertices[i].z};
        for (float f : xyz) {
            int32_t bits;
            // Float bits go out through PutInt, so they share the integer byte order the reader
            // expects.
            memcpy(&bits, &f, 4);
            PutInt(bytes, bits);
        }
    }
    PutInt(bytes, graph.edges.Count());
    for (int i = 0; i < graph.edges.Count(); ++i) PutInt(bytes, graph.edges[i]);
    // The list count is written as V, which the reader requires.
    PutInt(bytes, v);
    for (int i = 0; i < v; ++i) {
        PutInt(bytes, graph.Degree(i));
        for (int k = 0; k < graph.Degree(i); ++k) PutInt(bytes, graph.Neighbour(i, k));
    }
    String temporary = String::Formatted("%s.tmp", path);
    bool ok = false;
    {
        // The writer closes at the end of this block, before the rename.
        NVorn::CFileWriter out(temporary, 0);
        // Nothing has been written yet, so there is no temporary to remove.
        if (!out.IsOpen()) return false;
        ok = out.Write(bytes.Data(), bytes.Count()) == bytes.Count();
    }
    if (ok) ok = std::rename(temporary, path) == 0;
    // Removes a partial or unrenamed temporary.
    if (!ok) std::remove(temporary);
    return ok;
}

bool LoadLineMesh(const char* path, CLineMeshGraph& graph) {
    graph.Clear();
    String cachePath = String::Formatted("%s.linemesh", path);
    int size = 0;
    // The buffer is released with VORN_FREE below.
    uint8_t* data = NVorn::ReadWholeFile(cachePath, &size);
    if (data) {
        const char* why = nullptr;
        bool ok = ReadLineMeshCache(data, size, graph, &why);
        // The buffer is freed before either outcome, so neither path leaks it.
        VORN_FREE(data);
        if (ok) return true;
        // Falls through and rebuilds from the object, which also overwrites the cache.
        NVorn::LogF("[LINEMESH] '%s': damaged cache (%s), rebuilt from the object\n", cachePath.CStr(), why);
    }
    data = NVorn::ReadWholeFile(path, &size);
    // The graph is still empty from the Clear above.
    if (!data) return false;
    NVorn::CLWObject object;
    object.Parse(data, size, path);
    object.Process();
    BuildLineMeshGraph(object, graph);
    object.Clear();
    VORN_FREE(data);
    // A failed cache write is ignored; the built graph is still returned as a success.
    WriteLineMeshCache(cachePath, graph);
    return true;
}
